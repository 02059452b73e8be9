// Guarded access to the settings in local storage. Every read and write can throw (storage
// disabled, quota full); a setting that cannot be stored still applies for the running page, so
// failures here are swallowed and reported as "nothing read" or "not written".

function localStorageOrNull() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored text, or null when it is absent or cannot be read. */
export function readSetting(key, storage = localStorageOrNull()) {
  try {
    return storage ? storage.getItem(key) : null;
  } catch {
    return null;
  }
}

/** Stores `value` as text; returns whether the write went through. */
export function writeSetting(key, value, storage = localStorageOrNull()) {
  try {
    if (!storage) return false;
    storage.setItem(key, String(value));
    return true;
  } catch {
    return false;
  }
}
