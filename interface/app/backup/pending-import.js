// An import that the process did not live to finish. Before a backup is merged its text is kept in a
// store file of its own, with the number of merges begun on it, and it is dropped once the merge
// has ended (done or refused). A text still there at the next start means the import was cut off
// midway; the merge is run again then, which is safe because merging one document twice adds
// nothing the second time. A backup whose merge ends the process every time would be merged again
// at every start, so after MAX_IMPORT_TRIES the copy is set aside under a name of its own instead.

export const PENDING_IMPORT_STORE = 'tavro-import.json';
export const MAX_IMPORT_TRIES = 2;
const TEXT_KEY = 'text';
const NAME_KEY = 'name';
const TRIES_KEY = 'tries';

function openStore() {
  const Store = globalThis.TavroNative?.Store;
  return typeof Store?.load === 'function' ? Store.load(PENDING_IMPORT_STORE) : Promise.resolve(null);
}

/**
 * Keeps `text` (the backup as read) until `dropPendingImport`, as the `tries`-th merge begun on it;
 * resolves once it is on disk.
 */
export async function keepPendingImport(text, name, tries = 1, open = openStore) {
  const store = await open();
  if (!store) return;
  await store.set(NAME_KEY, String(name ?? ''));
  await store.set(TRIES_KEY, tries);
  await store.set(TEXT_KEY, text);
  await store.save();
}

export async function dropPendingImport(open = openStore) {
  const store = await open();
  if (!store) return;
  await store.delete(TEXT_KEY);
  await store.delete(NAME_KEY);
  await store.delete(TRIES_KEY);
  await store.save();
}

/** The store file a copy set aside at `now` is kept in: "tavro-import-failed-20250305-101500.json". */
export function setAsideName(now = new Date()) {
  const two = (n) => String(n).padStart(2, '0');
  const stamp = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `tavro-import-failed-${stamp}.json`;
}

/**
 * Moves the cut-off import `{ name, text }` out of the way: its copy goes to a store file of its
 * own (written before the pending copy is dropped), whose name this resolves to.
 */
export async function setAsidePendingImport(pending, { now = new Date(), load = (path) => globalThis.TavroNative.Store.load(path), open = openStore } = {}) {
  const file = setAsideName(now);
  const kept = await load(file);
  await kept.set(NAME_KEY, String(pending.name ?? ''));
  await kept.set(TEXT_KEY, pending.text);
  await kept.save();
  await dropPendingImport(open);
  return file;
}

/**
 * The import cut off in an earlier run, { name, text, tries } (`tries`: the merges begun on it, 1
 * for a copy kept without the count), or null.
 */
export async function takePendingImport(open = openStore) {
  const store = await open();
  if (!store) return null;
  const text = await store.get(TEXT_KEY);
  if (typeof text !== 'string' || text === '') return null;
  const name = await store.get(NAME_KEY);
  const tries = await store.get(TRIES_KEY);
  return { name: typeof name === 'string' ? name : '', text, tries: Number.isInteger(tries) && tries > 0 ? tries : 1 };
}
