// Reopening a library book: from its book file, else from the files opened in this run, else by
// asking the user to select the file. On the way, records whose storage flags no longer match what
// exists are repaired, but only when the book file is really gone.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { showLoading, hideLoading } from '../shell/loading.js';
import { libGet, libUpdate } from './db.js';
import { bookId, computeContentHash } from './identity.js';
import { TavroStorage, TavroFiles, _sessionFileCache } from './storage.js';
import { callPageOperation, failureText } from './page-calls.js';
import { BOOK_EXTENSIONS } from '../documents/file-types.js';

export const FILE_INPUT_DELAY_MS = 50;

/** A book-file read failure that means the file is gone (as opposed to any other failure). */
export function isMissingFileError(err) {
  return /no such file|not found|os error 2\)|ENOENT/i.test(failureText(err));
}

function closeLibraryWindow() {
  callPageOperation('closeLibrary');
}

function handOver(file) {
  const loadFile = globalThis.loadFile;
  if (typeof loadFile !== 'function') throw new Error('The reader is not ready to open books');
  loadFile(file);
}

/**
 * Reads the book file of a whole-file record. Resolves to the bytes, or to null when the file is
 * missing or empty; any other failure is passed on and leaves the record as it is.
 */
async function readStoredBytes(record) {
  try {
    const bytes = await TavroStorage.loadFile(record);
    return bytes && bytes.length > 0 ? bytes : null;
  } catch (err) {
    if (isMissingFileError(err)) return null;
    throw err;
  }
}

async function turnLocationOnly(id, extra = {}) {
  return libUpdate(id, (record) => (record ? { ...record, _nativeFs: false, needsReopen: true, ...extra } : null));
}

/** Opens the book of the library record `id`. */
export async function openFromLibrary(id, { pickFile = pickBookFile } = {}) {
  // Whatever path the reopen takes, the overlay it may have put up goes with a failure.
  let overlayUp = false;
  const overlay = (msg) => {
    closeLibraryWindow();
    showLoading(msg, 10);
    overlayUp = true;
  };
  try {
    let record = await libGet(id);
    if (!record) {
      notify('Book not found in library');
      return;
    }
    const resumePage = record.lastPage || 1;
    if (record._nativeFs) {
      overlay('Opening from library…');
      const bytes = await readStoredBytes(record);
      if (bytes) {
        const file = new File([bytes], record.name, { type: 'application/octet-stream' });
        state._resumePage = resumePage;
        handOver(file);
        return;
      }
      hideLoading();
      overlayUp = false;
      record = (await turnLocationOnly(id)) ?? record;
      notify('Stored file missing — please re-select it');
    } else if (!record.needsReopen) {
      record = (await turnLocationOnly(id)) ?? record;
      state._needsAutoSaveToDisk = id;
    }

    const cached = _sessionFileCache.get(id);
    if (cached?.file) {
      overlay('Reopening…');
      await libUpdate(id, (current) => (current ? { ...current, lastOpened: Date.now() } : null));
      state._resumePage = resumePage;
      handOver(cached.file);
      return;
    }

    state._pendingLibraryId = id;
    state._pendingResumePage = resumePage;
    closeLibraryWindow();
    notify(`📂 Select "${record.title || record.name}" from your device to open it`);
    setTimeout(() => askForFile(id, pickFile), FILE_INPUT_DELAY_MS);
  } catch (err) {
    if (overlayUp) hideLoading();
    state._resumePage = null;
    console.error('open from library failed:', err);
    notify(`Could not open: ${sanitizeErrMsg(failureText(err))}`);
  }
}

/** The host's open dialog, for the books the library keeps (those the page's file input takes); null when cancelled. */
export function pickBookFile() {
  return TavroFiles.openPicker({ filters: [{ name: 'Books', extensions: [...BOOK_EXTENSIONS] }] });
}

// The chooser is the host's own dialog, which needs no user gesture: a script click on the page's
// file input would be dropped by the web view, since the click on the card lies several host
// round trips back by now. A cancelled choice leaves nothing pending behind, or the next file
// that arrives would be filed under this record and opened at its page.
async function askForFile(pendingId, pickFile) {
  let file = null;
  try {
    file = await pickFile();
  } catch (err) {
    console.error('the open dialog failed:', err);
    if (state._pendingLibraryId === pendingId) clearPendingSelection();
    notify(`Could not open: ${sanitizeErrMsg(failureText(err))}`);
    return;
  }
  // Another book asked for meanwhile has taken over the pending selection.
  if (state._pendingLibraryId !== pendingId) return;
  if (!file) {
    clearPendingSelection();
    return;
  }
  try {
    await takePendingSelection(file);
    handOver(file);
  } catch (err) {
    console.error('open from library failed:', err);
    notify(`Could not open: ${sanitizeErrMsg(failureText(err))}`);
  }
}

export function clearPendingSelection() {
  state._pendingLibraryId = null;
  state._pendingResumePage = null;
  if (state._needsAutoSaveToDisk) state._needsAutoSaveToDisk = null;
}

async function isBookOfRecord(file, record, id) {
  if (!record) return false;
  const picked = bookId(file.name, file.size);
  if (picked === id || picked === bookId(record.name, record.size)) return true;
  if (!record.contentHash || typeof file.arrayBuffer !== 'function') return false;
  try {
    return (await computeContentHash(new Uint8Array(await file.arrayBuffer()))) === record.contentHash;
  } catch {
    return false;
  }
}

/**
 * For the file input's handler: whether the picked file is the book of the pending record. Only
 * then is it cached under that record's id and given its page; the pending fields are cleared
 * either way. Resolves to {libraryId, resumePage} for a match, else null.
 */
export async function takePendingSelection(file) {
  const id = state._pendingLibraryId;
  const page = state._pendingResumePage;
  state._pendingLibraryId = null;
  state._pendingResumePage = null;
  if (!id || !file) return null;
  let record = null;
  try {
    record = await libGet(id);
  } catch {
    record = null;
  }
  if (!(await isBookOfRecord(file, record, id))) {
    if (state._needsAutoSaveToDisk === id) state._needsAutoSaveToDisk = null;
    return null;
  }
  _sessionFileCache.set(id, { file, ab: null });
  state._resumePage = page || 1;
  return { libraryId: id, resumePage: page || 1 };
}

/**
 * The repair after a broken record: once the opened book's library id is known, its bytes are
 * written again as the record's book file, but only when that id is the marked record.
 */
export async function restoreBytesToDisk(libraryId, bytes) {
  const marked = state._needsAutoSaveToDisk;
  if (!marked || marked !== libraryId || !bytes || bytes.length === 0) return false;
  state._needsAutoSaveToDisk = null;
  try {
    const stored = await libUpdate(marked, async (record) => {
      if (!record) return null;
      return TavroStorage.saveFile({ ...record }, bytes, 'local');
    });
    if (stored?._nativeFs) notify('Bytes restored to disk — future opens will skip the picker');
    return Boolean(stored?._nativeFs);
  } catch (err) {
    console.error('restoring the book file failed:', err);
    return false;
  }
}
