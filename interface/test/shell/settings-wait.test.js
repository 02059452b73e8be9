import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitForSettings, bridgePresent, BRIDGE_POLL_LIMIT, BRIDGE_PUBLISHED_EVENT } from '../../app/shell/settings-wait.js';
import { BRIDGE_PUBLISHED_EVENT as ANNOUNCED_EVENT } from '../../src/bridge/index.js';

// A sleep that only counts: `onSleep(n)` runs after the n-th wait, so a test can publish the bridge
// "later" without real time passing.
function countingSleep(onSleep = () => {}) {
  const calls = [];
  const sleep = async (ms) => {
    calls.push(ms);
    onSleep(calls.length);
  };
  return { sleep, calls };
}

const preloaded = () => ({ preloadSettings: Promise.resolve() });

const cases = [
  {
    name: 'bridge absent: no wait at all',
    win: () => ({}),
    expect: 'no-bridge',
    sleeps: 0,
  },
  {
    name: 'bridge already published: no poll, the preload is awaited',
    win: () => ({ __TAVRO_INTERNALS__: {}, TavroNative: preloaded() }),
    expect: 'preloaded',
    sleeps: 0,
  },
  {
    name: 'bridge published after 7 looks',
    win: () => ({ __TAVRO_INTERNALS__: {} }),
    publishAfter: 7,
    native: preloaded,
    expect: 'preloaded',
    sleeps: 7,
  },
  {
    name: 'preloadSettings rejects: start-up goes on',
    win: () => ({ __TAVRO_INTERNALS__: {} }),
    publishAfter: 2,
    native: () => ({ preloadSettings: Promise.reject(new Error('store unreadable')) }),
    expect: 'preloaded',
    sleeps: 2,
  },
  {
    name: 'bridge found on the very last allowed look',
    win: () => ({ __TAVRO_INTERNALS__: {} }),
    publishAfter: BRIDGE_POLL_LIMIT,
    native: preloaded,
    expect: 'preloaded',
    sleeps: BRIDGE_POLL_LIMIT,
  },
  {
    name: 'bridge never found: gives up after 200 further looks',
    win: () => ({ __TAVRO_INTERNALS__: {} }),
    expect: 'not-found',
    sleeps: BRIDGE_POLL_LIMIT,
  },
];

for (const c of cases) {
  test(`settings wait — ${c.name}`, async () => {
    const win = c.win();
    const { sleep, calls } = countingSleep((n) => {
      if (n === c.publishAfter) win.TavroNative = c.native();
    });
    const outcome = await waitForSettings({ win, sleep });
    assert.equal(outcome, c.expect);
    assert.equal(calls.length, c.sleeps);
    assert.ok(calls.every((ms) => ms === 50), 'every look is 50 ms after the last');
  });
}

test('settings wait — does not go on before the preload settles', async () => {
  let settle;
  const win = { __TAVRO_INTERNALS__: {}, TavroNative: { preloadSettings: new Promise((r) => (settle = r)) } };
  let done = false;
  const waiting = waitForSettings({ win, sleep: async () => {} }).then(() => (done = true));
  await new Promise((r) => setImmediate(r));
  assert.equal(done, false, 'still waiting for the preload');
  settle();
  await waiting;
  assert.equal(done, true);
});

test('settings wait — real timers: a bridge published 120 ms late is found within one more look', async () => {
  // Counted in looks, not in milliseconds, so a loaded machine's late timers change nothing.
  let bridge;
  let looksAfterPublishing = 0;
  const win = { __TAVRO_INTERNALS__: {} };
  Object.defineProperty(win, 'TavroNative', {
    get() {
      if (bridge) looksAfterPublishing += 1;
      return bridge;
    },
  });
  setTimeout(() => (bridge = { preloadSettings: Promise.resolve() }), 120);
  const started = Date.now();
  assert.equal(await waitForSettings({ win }), 'preloaded');
  assert.ok(Date.now() - started >= 100, 'the wait lasted until the bridge was published');
  // One look finds it; the preload is then read through the same property.
  assert.ok(looksAfterPublishing <= 2, `looked ${looksAfterPublishing} times after publishing`);
});

test('settings wait — the bridge announcing itself ends the wait without the next look', async () => {
  assert.equal(ANNOUNCED_EVENT, BRIDGE_PUBLISHED_EVENT, 'the entry module fires the event the wait listens for');
  const win = Object.assign(new EventTarget(), { __TAVRO_INTERNALS__: {} });
  // Looks a minute apart: only the event can end this wait within the test.
  const waiting = waitForSettings({ win, interval: 60000 });
  await new Promise((r) => setTimeout(r, 20));
  win.TavroNative = { preloadSettings: Promise.resolve() };
  const started = Date.now();
  win.dispatchEvent(new Event(BRIDGE_PUBLISHED_EVENT));
  assert.equal(await waiting, 'preloaded');
  assert.ok(Date.now() - started < 1000);
});

test('bridge-present test looks for the injected internal object only', () => {
  assert.equal(bridgePresent({ __TAVRO_INTERNALS__: {} }), true);
  assert.equal(bridgePresent({ TavroNative: {} }), false);
  assert.equal(bridgePresent(undefined), false);
});
