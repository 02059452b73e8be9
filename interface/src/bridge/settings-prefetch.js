// The settings store file is asked for as soon as the entry module starts to run, while the PDF
// engine and the document libraries still keep the page busy for a few hundred milliseconds: the
// host opens and reads the file meanwhile, and the preload, which runs only once the bridge is
// published, finds the answer waiting instead of making its first round trip to the host then.
// Nothing else changes: the file is opened once, and local storage is filled at the same step.
import { SETTINGS_STORE } from './settings-mirror.js';

/** Starts opening the settings store file when the desktop shell is there; null otherwise. */
export function requestSettingsStore(target) {
  const internals = target?.__TAVRO_INTERNALS__;
  if (!internals) return null;
  const answer = Promise.resolve().then(() => internals.service('store', 'load', { path: SETTINGS_STORE }));
  // The preload reports a failed open; until it asks, a refusal is no unhandled rejection.
  answer.catch(() => {});
  return answer;
}

/**
 * The one opener of the settings store for the mirror and the preload: the early request's handle
 * when there was one (a failed early open fails the same way a late one would), else a fresh load.
 */
export function settingsStoreOpener(native, early = null) {
  let opened = null;
  return () =>
    (opened ??= early ? early.then((path) => new native.Store(path)) : native.Store.load(SETTINGS_STORE));
}

/** The request made when the entry module is evaluated, for `publishBridge`. */
export const earlySettingsStore = typeof window === 'object' ? requestSettingsStore(window) : null;
