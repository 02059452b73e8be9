// Every write and removal of a `tavro_` key in local storage is mirrored into the settings store file,
// and local storage is refilled from that file at start for the keys it lacks. Local storage stays
// authoritative for the running page. A failed mirror write breaks nothing, but it is kept: a caller
// that must know whether its change reached the disk (a full disk refuses it there, while local
// storage still takes it in memory) asks `whenStored()`.
export const SETTINGS_STORE = 'tavro-settings.json';
export const SETTINGS_PREFIX = 'tavro_';
// Every mirrored save carries a mark one above the one before, kept in local storage (unmirrored)
// and in the file with the values it saves. Local storage takes writes in memory even when its own
// copy on disk cannot be written (a full disk); a file whose mark is above local storage's at start
// holds writes that local storage lost, and its values win then.
export const SAVE_MARK_KEY = 'tavro_settings_mark';

function markIn(value) {
  const mark = Number(value);
  return Number.isSafeInteger(mark) && mark > 0 ? mark : 0;
}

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
  let mark = markIn(localStorage.getItem(SAVE_MARK_KEY));
  // Keys the page wrote or removed in this run: the preload never puts an older value over them.
  const touched = new Set();
  // Keys written since the last save that reached the file, and whether one of those saves failed.
  // A disk that refuses the file refuses local storage's own copy too, silently, and local storage
  // ignores a write of the value it already holds (as a retry writes): once the file takes a save
  // again, those keys are written into local storage afresh so that its copy on disk has them.
  const unsure = new Set();
  let failedSince = false;

  // Local storage's mark stays behind while saves fail, so that until its copy has been written
  // afresh the file's mark is the newer one.
  function storeAgainInLocalStorage() {
    try {
      for (const key of unsure) {
        const value = localStorage.getItem(key);
        if (value === null) {
          rawSetItem.call(localStorage, key, '');
          rawRemoveItem.call(localStorage, key);
        } else {
          rawRemoveItem.call(localStorage, key);
          rawSetItem.call(localStorage, key, value);
        }
      }
      rawSetItem.call(localStorage, SAVE_MARK_KEY, String(mark));
    } catch {
      // refused again: the file's newer mark makes it win at the next start
    }
    unsure.clear();
    failedSince = false;
  }

  // Issued without waiting, in the order of the writes; the store applies them in that order.
  function mirror(key, change) {
    touched.add(key);
    unsure.add(key);
    mark += 1;
    const saved = mark;
    latest = store()
      .then((handle) => Promise.all([change(handle), handle.set(SAVE_MARK_KEY, saved), handle.save()]))
      .then(
        () => {
          if (saved === mark) {
            if (failedSince) storeAgainInLocalStorage();
            else unsure.clear();
          }
          return { ok: true };
        },
        (error) => {
          failedSince = true;
          return { ok: false, error: failureText(error) };
        },
      );
    if (failedSince) return;
    try {
      // After the value, so that a mark local storage kept on disk vouches for the values before it.
      rawSetItem.call(localStorage, SAVE_MARK_KEY, String(saved));
    } catch {
      // local storage full: its mark stays behind, so the file counts as newer at the next start
    }
  }

  storagePrototype.setItem = function setItem(key, value) {
    const result = rawSetItem.call(this, key, value); // a refused write throws here and mirrors nothing
    if (this === localStorage && isSetting(key) && key !== SAVE_MARK_KEY) {
      const text = String(value);
      mirror(key, (handle) => handle.set(key, text));
    }
    return result;
  };
  storagePrototype.removeItem = function removeItem(key) {
    const result = rawRemoveItem.call(this, key);
    if (this === localStorage && isSetting(key) && key !== SAVE_MARK_KEY) mirror(key, (handle) => handle.delete(key));
    return result;
  };
  // { ok } or { ok: false, error } of every mirror write issued so far; never rejects.
  const whenStored = () => latest;
  // The preload tells the mark it found in the file, so that later saves carry higher ones.
  const noteMark = (found) => {
    mark = Math.max(mark, markIn(found));
  };
  const writtenThisRun = (key) => touched.has(key);
  return { rawSetItem, rawRemoveItem, whenStored, noteMark, writtenThisRun };
}

/**
 * Fills local storage from the settings file: the keys it lacks and, when the file's save mark is
 * above local storage's (local storage lost writes the file kept), every key the file holds.
 */
export async function preloadSettings({ store, localStorage, rawSetItem, noteMark = () => {}, writtenThisRun = () => false, log = console }) {
  try {
    const handle = await store();
    const entries = await handle.entries();
    const fileMark = markIn(entries.find(([key]) => key === SAVE_MARK_KEY)?.[1]);
    const fileWins = fileMark > markIn(localStorage.getItem(SAVE_MARK_KEY));
    noteMark(fileMark);
    for (const [key, value] of entries) {
      if (!key || !isSetting(key) || key === SAVE_MARK_KEY || writtenThisRun(key)) continue;
      if (!fileWins && localStorage.getItem(key) !== null) continue;
      rawSetItem.call(localStorage, key, typeof value === 'string' ? value : JSON.stringify(value));
    }
    if (fileWins) rawSetItem.call(localStorage, SAVE_MARK_KEY, String(fileMark));
  } catch (error) {
    log.error('preloadSettings failed:', error);
  }
}
