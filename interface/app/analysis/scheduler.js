// Cooperative yielding for long work on the page's single script thread.

/** Gives the thread back through a zero-delay timer, so the page can repaint and handle input. */
export function yieldToEventLoop() {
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
