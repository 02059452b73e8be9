// Warming the PDF text workers while the window is idle after start-up. The engine's code runs many
// times slower on a thread the first time each part of it is used, and each thread pays that for
// itself: one worker warms up while start-up goes on, the others once start-up is over, and only
// while nothing has been opened (the first open's own pages warm them as well). The page's own
// thread is not warmed ahead: its cold steps (a single engine call of up to a second) would hold
// the window just after start-up.

// An idle moment is waited for at most this long.
const IDLE_WAIT_MS = 200;

/** The next moment the page is idle (or a zero-delay timer where idle callbacks do not exist). */
export function idleMoment({ idle = globalThis.requestIdleCallback } = {}) {
  return new Promise((resolve) => {
    if (typeof idle === 'function') idle(() => resolve(), { timeout: IDLE_WAIT_MS });
    else setTimeout(resolve, 0);
  });
}

/**
 * Once `afterStartup` resolves and the page is idle, unless `opened()` is true by then: has every
 * worker of `pool` not yet warmed warm up. Resolves when done; never rejects.
 */
export async function warmPdfWhenIdle({ pool, afterStartup, opened, pause = idleMoment }) {
  try {
    await afterStartup;
    await pause();
    if (!opened()) pool?.warm();
  } catch (err) {
    console.warn('the PDF text workers could not warm up:', err);
  }
}
