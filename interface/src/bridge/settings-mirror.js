// Every write and removal of a `tavro_` key in local storage is mirrored into the settings store file,
// and local storage is refilled from that file at start for the keys it lacks. Local storage stays
// authoritative for the running page; every failure of the mirror is silent.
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

export function installSettingsMirror({ storagePrototype, localStorage, store }) {
  const rawSetItem = storagePrototype.setItem;
  const rawRemoveItem = storagePrototype.removeItem;

  storagePrototype.setItem = function setItem(key, value) {
    const result = rawSetItem.call(this, key, value); // a refused write throws here and mirrors nothing
    if (this === localStorage && isSetting(key)) {
      const text = String(value);
      // Issued without waiting, in the order of the writes; the store applies them in that order.
      store()
        .then((handle) => Promise.all([handle.set(key, text), handle.save()]))
        .catch(() => {});
    }
    return result;
  };
  storagePrototype.removeItem = function removeItem(key) {
    const result = rawRemoveItem.call(this, key);
    if (this === localStorage && isSetting(key)) {
      store()
        .then((handle) => Promise.all([handle.delete(key), handle.save()]))
        .catch(() => {});
    }
    return result;
  };
  return { rawSetItem, rawRemoveItem };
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
