// The interface's own waits (the save prompt's countdown, debounces, start-up delays) in
// milliseconds as the program runs them. Release runs keep them as written. A test run can shorten
// them: the host, from its environment (TAVRO_TEST_TIME_SCALE), defines the read-only
// `window.__TAVRO_TEST_TIME_SCALE__` before any page script runs, so nothing in the page can set or
// change it; a factor above 0 and at most 1 multiplies every such wait.

export const TIME_SCALE_GLOBAL = '__TAVRO_TEST_TIME_SCALE__';

/** The factor the host published, or 1 when there is none or it is not usable. */
export function timeScale(target = globalThis) {
  const value = target?.[TIME_SCALE_GLOBAL];
  return typeof value === 'number' && Number.isFinite(value) && value > 0 && value <= 1 ? value : 1;
}

/** `ms` as this run waits it: whole milliseconds, never below 0. */
export function scaledMs(ms, target = globalThis) {
  const scale = timeScale(target);
  return scale === 1 ? ms : Math.max(0, Math.round(ms * scale));
}
