// An import that the process did not live to finish. Before a backup is merged its text is kept in a
// store file of its own, and it is dropped once the merge has ended (done or refused). A text still
// there at the next start means the import was cut off midway; the merge is run again then, which
// is safe because merging one document twice adds nothing the second time.

export const PENDING_IMPORT_STORE = 'tavro-import.json';
const TEXT_KEY = 'text';
const NAME_KEY = 'name';

function openStore() {
  const Store = globalThis.TavroNative?.Store;
  return typeof Store?.load === 'function' ? Store.load(PENDING_IMPORT_STORE) : Promise.resolve(null);
}

/** Keeps `text` (the backup as read) until `dropPendingImport`; resolves once it is on disk. */
export async function keepPendingImport(text, name, open = openStore) {
  const store = await open();
  if (!store) return;
  await store.set(NAME_KEY, String(name ?? ''));
  await store.set(TEXT_KEY, text);
  await store.save();
}

export async function dropPendingImport(open = openStore) {
  const store = await open();
  if (!store) return;
  await store.delete(TEXT_KEY);
  await store.delete(NAME_KEY);
  await store.save();
}

/** The import cut off in an earlier run, { name, text }, or null. */
export async function takePendingImport(open = openStore) {
  const store = await open();
  if (!store) return null;
  const text = await store.get(TEXT_KEY);
  if (typeof text !== 'string' || text === '') return null;
  const name = await store.get(NAME_KEY);
  return { name: typeof name === 'string' ? name : '', text };
}
