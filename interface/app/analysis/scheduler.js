// Cooperative yielding for long work on the page's single script thread.

// Most yields go through a message channel: a chain of zero-delay timers is held to 4 ms a step by
// the browser after a few links, which a run of many short slices would pay each time. A message is
// a task of its own, so input runs in between; at least once a frame the yield is a timer, so that
// timers and repaints are never left waiting behind a chain of messages, whatever the engine's
// order of task sources.
const TIMER_YIELD_EVERY_MS = 16;
let lastTimerYield = -Infinity;
let channel = null;
const waiting = [];

function messageYield() {
  if (!channel) {
    channel = new MessageChannel();
    channel.port1.onmessage = () => {
      const resume = waiting.shift();
      // Node keeps a process alive for a listening port; only a pending yield is reason to.
      if (waiting.length === 0) channel.port1.unref?.();
      resume?.();
    };
  }
  return new Promise((resolve) => {
    waiting.push(resolve);
    channel.port1.ref?.();
    channel.port2.postMessage(null);
  });
}

/** Gives the thread back for one task, so the page can repaint and handle input. */
export function yieldToEventLoop() {
  const now = performance.now();
  if (typeof MessageChannel === 'function' && now - lastTimerYield < TIMER_YIELD_EVERY_MS) return messageYield();
  lastTimerYield = now;
  return new Promise((resolve) => setTimeout(resolve, 0));
}

/** Resolves after `ms` milliseconds (at once for 0 or less). */
export function sleep(ms) {
  return ms > 0 ? new Promise((resolve) => setTimeout(resolve, ms)) : Promise.resolve();
}

/**
 * A yield point helper: `yieldNow` always gives the thread back; `yieldIfDue` only when the work
 * since the last yield has run for `sliceMs`, so loops over many small items stay cheap while no
 * stretch of work holds the thread for long.
 * @param {() => Promise<void>} yieldFn
 * @param {number} sliceMs
 * @param {() => number} now
 */
export function createYielder(yieldFn, sliceMs, now) {
  let sliceStart = now();
  const yieldNow = async () => {
    await yieldFn();
    sliceStart = now();
  };
  const yieldIfDue = async () => {
    if (now() - sliceStart >= sliceMs) await yieldNow();
  };
  return { yieldNow, yieldIfDue };
}
