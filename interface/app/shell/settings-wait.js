// The wait for the settings preload of the native bridge. Nothing may read a `tavro_` setting
// before it ends: when local storage has been lost, the bridge refills it from the settings store
// file, and an early read (or an early default write, which the bridge would mirror) would replace
// the saved values with empty defaults.

export const BRIDGE_POLL_INTERVAL_MS = 50;
export const BRIDGE_POLL_LIMIT = 200;
/** Fired on the window by the entry module once `TavroNative` and its preload are published. */
export const BRIDGE_PUBLISHED_EVENT = 'tavro-bridge-published';

/** The desktop shell injects its internal object before any page script runs. */
export function bridgePresent(win = globalThis.window) {
  return Boolean(win && win.__TAVRO_INTERNALS__);
}

// Each wait between two looks ends early when the bridge announces itself, so the look that finds it
// comes at once rather than up to 50 ms later.
function sleepUntilPublished(win) {
  return (ms) =>
    new Promise((resolve) => {
      const wake = () => {
        clearTimeout(timer);
        win?.removeEventListener?.(BRIDGE_PUBLISHED_EVENT, wake);
        resolve();
      };
      const timer = setTimeout(wake, ms);
      win?.addEventListener?.(BRIDGE_PUBLISHED_EVENT, wake);
    });
}

/**
 * Resolves once the settings are in local storage, or once waiting no longer helps:
 * "no-bridge" (not inside the desktop shell; no wait), "preloaded" (the preload settled, a
 * rejection counting as settled) or "not-found" (the bridge was never published after 200 further
 * looks, 50 ms apart). Never rejects.
 */
export async function waitForSettings({
  win = globalThis.window,
  sleep = sleepUntilPublished(win),
  interval = BRIDGE_POLL_INTERVAL_MS,
  limit = BRIDGE_POLL_LIMIT,
} = {}) {
  if (!bridgePresent(win)) return 'no-bridge';
  let looks = 0;
  while (!win.TavroNative) {
    if (looks >= limit) return 'not-found';
    await sleep(interval);
    looks += 1;
  }
  try {
    await win.TavroNative.preloadSettings;
  } catch {
    // A failed preload leaves local storage as it was; start-up goes on all the same.
  }
  return 'preloaded';
}
