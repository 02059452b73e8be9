// Folders: the register of folder names (`tavro_folders`) and the operations that file books under
// them. A record's `folder` decides membership; the list keeps names that exist without books.
// Every record change goes through `libUpdate`, which reads the record again inside its queue, so
// only `folder` changes whatever else was written meanwhile. A write that fails is reported as
// failed and never announced as done.

import { notify } from '../shell/notices.js';
import { showConfirm, showInlineInput } from '../shell/dialogs.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { libGet, libGetAll, libUpdate } from '../library/db.js';
import { failureText } from '../library/page-calls.js';
import { readNameList, uniqueNames, writeJsonArray } from './setting-lists.js';
import { refreshLibraryWindow } from './refresh.js';

export const FOLDERS_KEY = 'tavro_folders';

/** The folder names in the order they became known; [] when missing or unreadable. */
export function getFolderList(storage = undefined) {
  return readNameList(FOLDERS_KEY, storage);
}

/** Writes the list (each name once); true when it was stored. */
export function saveFolderList(list, storage = undefined) {
  return writeJsonArray(FOLDERS_KEY, uniqueNames(list), storage);
}

/** The list with `name` appended when it is absent. */
export function withFolder(list, name) {
  return list.includes(name) ? [...list] : [...list, name];
}

/** The list with `newName` in `oldName`'s place; a name already listed stays at its first place. */
export function renamedFolderList(list, oldName, newName) {
  return uniqueNames(list.map((name) => (name === oldName ? newName : name)));
}

const defaults = () => ({
  libGet,
  libGetAll,
  libUpdate,
  readFolders: () => getFolderList(),
  writeFolders: (list) => saveFolderList(list),
  prompt: showInlineInput,
  confirm: showConfirm,
  notify,
  refresh: refreshLibraryWindow,
});

const failed = (what, err) => `${what} — ${sanitizeErrMsg(failureText(err))}`;
const LIST_NOT_SAVED = 'the folder list could not be saved';

function normalisedName(name) {
  return typeof name === 'string' ? name.trim() : '';
}

/** Adds a folder by name (the answer of the "New folder" prompt); resolves to whether it exists now. */
export function createFolderNamed(rawName, deps = {}) {
  const d = { ...defaults(), ...deps };
  const name = normalisedName(rawName);
  if (!name) return false;
  const list = d.readFolders();
  if (!list.includes(name) && !d.writeFolders(withFolder(list, name))) {
    d.notify(`Could not create folder "${name}" — ${LIST_NOT_SAVED}`);
    return false;
  }
  d.refresh();
  d.notify(`Folder "${name}" created — drag books into it or right-click a book`);
  return true;
}

/** "New folder": asks for a name and adds it to the list. */
export function libCreateFolder(deps = {}) {
  const d = { ...defaults(), ...deps };
  d.prompt('New folder name:', 'My Folder', (name) => createFolderNamed(name, d));
}

/**
 * Files a book under `folderName` (null or empty: no folder). Resolves to true when the record was
 * written; a missing record ends silently, a failed write says so and changes nothing.
 */
export async function libMoveBookToFolder(bookId, folderName, deps = {}) {
  const d = { ...defaults(), ...deps };
  const name = typeof folderName === 'string' && folderName !== '' ? folderName : null;
  let stored;
  try {
    stored = await d.libUpdate(bookId, (current) => (current ? { ...current, folder: name } : null));
  } catch (err) {
    console.warn('book not moved:', err);
    d.notify(failed('Could not move the book', err));
    return false;
  }
  if (!stored) return false;
  d.refresh();
  if (name) {
    const list = d.readFolders();
    if (!list.includes(name) && !d.writeFolders(withFolder(list, name))) {
      // The book is filed (its section shows); only the register of names missed the new one.
      d.notify(`Moved to "${name}" — ${LIST_NOT_SAVED}`);
      return true;
    }
  }
  d.notify(name ? `Moved to "${name}"` : 'Removed from folder');
  return true;
}

// Gives every record in folder `from` the folder `to`, one after another. A record that left the
// folder meanwhile is left alone. Rejects at the first failed write.
async function refileAll(d, from, to) {
  const records = await d.libGetAll();
  for (const record of records) {
    if (record?.folder !== from) continue;
    await d.libUpdate(record.id, (current) => (current && current.folder === from ? { ...current, folder: to } : null));
  }
}

/** Renames a folder: its books first, then the list. Renaming onto an existing folder merges them. */
export async function doRenameFolder(oldName, rawNewName, deps = {}) {
  const d = { ...defaults(), ...deps };
  const newName = normalisedName(rawNewName);
  if (!newName || newName === oldName) return false;
  try {
    await refileAll(d, oldName, newName);
  } catch (err) {
    console.warn('folder not renamed:', err);
    d.refresh();
    d.notify(failed(`Could not rename "${oldName}"`, err));
    return false;
  }
  const list = d.readFolders();
  // A folder known only from its books joins the list under its new name.
  const next = list.includes(oldName) ? renamedFolderList(list, oldName, newName) : withFolder(list, newName);
  const listSaved = d.writeFolders(next);
  d.refresh();
  d.notify(listSaved ? `Renamed to "${newName}"` : `Renamed to "${newName}" — ${LIST_NOT_SAVED}`);
  return listSaved;
}

/** Empties the folder (its books go back to the automatic sections) and drops its name. */
export async function deleteFolderNow(name, deps = {}) {
  const d = { ...defaults(), ...deps };
  try {
    await refileAll(d, name, null);
  } catch (err) {
    console.warn('folder not deleted:', err);
    d.refresh();
    d.notify(failed(`Could not delete folder "${name}"`, err));
    return false;
  }
  const list = d.readFolders();
  const saved = !list.includes(name) || d.writeFolders(list.filter((n) => n !== name));
  d.refresh();
  d.notify(saved ? `Folder "${name}" deleted` : `Folder "${name}" emptied — ${LIST_NOT_SAVED}`);
  return saved;
}

/** Asks, then deletes the folder; resolves once the folder is deleted (never when cancelled). */
export function libDeleteFolder(name, deps = {}) {
  const d = { ...defaults(), ...deps };
  return new Promise((resolve) => {
    d.confirm(`Delete folder "${name}"? Books will move to Uncategorised.`, () => deleteFolderNow(name, d).then(resolve));
  });
}
