// Every write and removal of a `tavro_` key in local storage is mirrored into the settings store file,
// and local storage is refilled from that file at start for the keys it lacks. Local storage stays
// authoritative for the running page. A failed mirror write breaks nothing, but it is kept: a caller
// that must know whether its change reached the disk (a full disk refuses it there, while local
// storage still takes it in memory) asks `whenStored()`.
export const SETTINGS_STORE = 'tavro-settings.json';
export const SETTINGS_PREFIX = 'tavro_';

function isSetting(key) {
  return typeof key === 'string' && key.startsWith(SETTINGS_PREFIX);
}

// Opens the store at most once; every later use shares the first promise.
export function onceOnly(open) {
  let opened = null;
  return () => (opened ??= open());
}

function failureText(error) {
  if (typeof error === 'string') return error;
  return String(error?.message ?? error ?? 'unknown error');
}

export function installSettingsMirror({ storagePrototype, localStorage, store }) {
  const rawSetItem = storagePrototype.setItem;
  const rawRemoveItem = storagePrototype.removeItem;
  // The outcome of the newest mirror write. Each save writes the whole store, so once the newest
  // one has reached the disk every earlier change has too.
  let latest = Promise.resolve({ ok: true });

  // Issued without waiting, in the order of the writes; the store applies them in that order.
  function mirror(change) {
    latest = store()
      .then((handle) => Promise.all([change(handle), handle.save()]))
      .then(
        () => ({ ok: true }),
        (error) => ({ ok: false, error: failureText(error) }),
      );
  }

  storagePrototype.setItem = function setItem(key, value) {
    const result = rawSetItem.call(this, key, value); // a refused write throws here and mirrors nothing
    if (this === localStorage && isSetting(key)) {
      const text = String(value);
      mirror((handle) => handle.set(key, text));
    }
    return result;
  };
  storagePrototype.removeItem = function removeItem(key) {
    const result = rawRemoveItem.call(this, key);
    if (this === localStorage && isSetting(key)) mirror((handle) => handle.delete(key));
    return result;
  };
  // { ok } or { ok: false, error } of every mirror write issued so far; never rejects.
  const whenStored = () => latest;
  return { rawSetItem, rawRemoveItem, whenStored };
}

export async function preloadSettings({ store, localStorage, rawSetItem, log = console }) {
  try {
    const handle = await store();
    for (const [key, value] of await handle.entries()) {
      if (!key || !isSetting(key) || localStorage.getItem(key) !== null) continue;
      rawSetItem.call(localStorage, key, typeof value === 'string' ? value : JSON.stringify(value));
    }
  } catch (error) {
    log.error('preloadSettings failed:', error);
  }
}
