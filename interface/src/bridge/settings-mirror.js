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
  // The marks both sides had before this run saved anything: the preload compares these, and
  // this run's saves count on from the higher one, so that a save made before the preload never
  // puts a lower mark over a file that holds writes local storage lost.
  const localStart = markIn(localStorage.getItem(SAVE_MARK_KEY));
  const opened = onceOnly(() =>
    store().then(async (handle) => ({ handle, fileStart: markIn(await handle.get?.(SAVE_MARK_KEY)) })),
  );
  let issued = 0;
  let mark = localStart;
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
    issued += 1;
    const nth = issued;
    latest = opened()
      .then(({ handle, fileStart }) => {
        const saved = Math.max(localStart, fileStart) + nth;
        mark = saved;
        if (!failedSince) {
          try {
            // After the value, so that a mark local storage kept on disk vouches for the values before it.
            rawSetItem.call(localStorage, SAVE_MARK_KEY, String(saved));
          } catch {
            // local storage full: its mark stays behind, so the file counts as newer at the next start
          }
        }
        return Promise.all([change(handle), handle.set(SAVE_MARK_KEY, saved), handle.save()]);
      })
      .then(
        () => {
          if (nth === issued) {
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
  // The marks of both sides as the run found them: { local, file }.
  const startingMarks = () => opened().then(({ fileStart }) => ({ local: localStart, file: fileStart }));
  const writtenThisRun = (key) => touched.has(key);
  return { rawSetItem, rawRemoveItem, whenStored, startingMarks, writtenThisRun };
}

/**
 * Fills local storage from the settings file: the keys it lacks and, when the file's save mark was
 * above local storage's at start (local storage lost writes the file kept), every key the file
 * holds, removing those it no longer holds. Keys written this run keep the page's values.
 * `startingMarks` (the mirror's) tells the marks from before this run's first save.
 */
export async function preloadSettings({ store, localStorage, rawSetItem, rawRemoveItem = null, startingMarks = null, writtenThisRun = () => false, log = console }) {
  try {
    const handle = await store();
    const entries = await handle.entries();
    const marks = startingMarks
      ? await startingMarks()
      : { file: markIn(entries.find(([key]) => key === SAVE_MARK_KEY)?.[1]), local: markIn(localStorage.getItem(SAVE_MARK_KEY)) };
    const fileWins = marks.file > marks.local;
    const held = new Set();
    for (const [key, value] of entries) {
      if (!key || !isSetting(key) || key === SAVE_MARK_KEY) continue;
      held.add(key);
      if (writtenThisRun(key)) continue;
      if (!fileWins && localStorage.getItem(key) !== null) continue;
      rawSetItem.call(localStorage, key, typeof value === 'string' ? value : JSON.stringify(value));
    }
    if (fileWins) {
      // A removal that reached the file but not local storage's copy stays a removal.
      const lost = storageKeys(localStorage).filter((key) => isSetting(key) && key !== SAVE_MARK_KEY && !held.has(key) && !writtenThisRun(key));
      for (const key of lost) (rawRemoveItem ?? Object.getPrototypeOf(localStorage).removeItem).call(localStorage, key);
      if (!startingMarks || markIn(localStorage.getItem(SAVE_MARK_KEY)) < marks.file) rawSetItem.call(localStorage, SAVE_MARK_KEY, String(marks.file));
    }
  } catch (error) {
    log.error('preloadSettings failed:', error);
  }
}

function storageKeys(storage) {
  const keys = [];
  for (let i = 0; i < storage.length; i += 1) keys.push(storage.key(i));
  return keys;
}
