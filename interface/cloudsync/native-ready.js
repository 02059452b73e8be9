// The bridge appears once the entry module has loaded the PDF engine: look for it every 50 ms, at
// most 200 times, then wait for the settings preload. Never rejects.
export const BRIDGE_CHECKS = 200;
export const BRIDGE_CHECK_MS = 50;

export async function whenNativeReady(target, wait = (ms) => new Promise((r) => setTimeout(r, ms))) {
  for (let check = 0; check < BRIDGE_CHECKS; check += 1) {
    if (target.TavroNative && target.TavroNative.Store) break;
    await wait(BRIDGE_CHECK_MS);
  }
  try {
    await (target.TavroNative && target.TavroNative.preloadSettings);
  } catch {
    // the settings stay as they are; sync reads only its own store
  }
}
