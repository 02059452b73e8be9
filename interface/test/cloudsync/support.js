// Fakes for the cloud-sync tests: a clock with timers, the bridge (commands, event, opener, store
// file and keyring) and the sync panel.
export function fakeClock(start = 1_700_000_000_000) {
  let now = start;
  let next = 1;
  const timers = new Map();
  return {
    now: () => now,
    setTimer(fn, ms) {
      const id = next++;
      timers.set(id, { at: now + ms, fn });
      return id;
    },
    clearTimer(id) {
      timers.delete(id);
    },
    pending: () => timers.size,
    // Moves the clock forward, firing every timer that comes due, in order.
    advance(ms) {
      const until = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= until).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = until;
    },
  };
}

export function fakeNative({ keyring = new Map(), storeData = new Map(), keyringDown = false, tokenAnswer } = {}) {
  const handlers = new Set();
  const opened = [];
  const tokenRequests = [];
  const storeLog = [];
  let port = 40000;
  const native = {
    opened,
    tokenRequests,
    keyring,
    storeData,
    storeLog,
    handlers,
    async invoke(command, args) {
      if (command === 'oauth_loopback_start') return ++port;
      if (command === 'oauth_token_request') {
        tokenRequests.push(args);
        return tokenAnswer(args);
      }
      throw new Error(`unexpected command ${command}`);
    },
    async listen(event, handler) {
      if (event !== 'oauth-code') throw new Error(`unexpected event ${event}`);
      handlers.add(handler);
      return () => handlers.delete(handler);
    },
    deliver(payload) {
      for (const handler of [...handlers]) handler({ event: 'oauth-code', payload });
    },
    async openUrl(url) {
      opened.push(url);
    },
    Secrets: {
      async get(name) {
        if (keyringDown) throw 'The desktop keyring is not available: no Secret Service';
        return keyring.has(name) ? keyring.get(name) : null;
      },
      async set(name, value) {
        if (keyringDown) throw 'The desktop keyring is not available: no Secret Service';
        keyring.set(name, value);
      },
      async delete(name) {
        if (keyringDown) throw 'The desktop keyring is not available: no Secret Service';
        keyring.delete(name);
      },
    },
    Store: {
      async load(path) {
        storeLog.push(['load', path]);
        return {
          get: async (key) => (storeData.has(key) ? structuredClone(storeData.get(key)) : undefined),
          set: async (key, value) => (storeLog.push(['set', key]), storeData.set(key, structuredClone(value))),
          delete: async (key) => (storeLog.push(['delete', key]), storeData.delete(key)),
          save: async () => storeLog.push(['save']),
        };
      },
    },
  };
  return native;
}

export function fakePanel() {
  const statuses = [];
  const renders = [];
  return {
    statuses,
    renders,
    last: () => statuses[statuses.length - 1],
    render: (view) => renders.push(view),
    setStatus: (text, isError = false) => statuses.push({ text, isError }),
    fmtTime: (ms) => (ms ? `@${ms}` : ''),
  };
}

export const silentLog = { error() {}, warn() {} };
