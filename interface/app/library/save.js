// Saving the open book to the library: the record a save writes, the whole-file and location-only
// storage modes, and the reading position kept in the record while a library book is read.
//
// A save runs over several waits (the record read, the cover, the book file), and another book may
// open meanwhile. So a save captures everything it needs of its book when it starts and touches the
// reader state afterwards only while that same book is still open.

import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg, cleanFileName } from '../shell/text.js';
import { readSetting } from '../shell/storage.js';
import { updateMenuState, closeMenu } from '../shell/menu.js';
import { getFileType } from '../documents/file-types.js';
import { libGet, libFindByFingerprint, libUpdate } from './db.js';
import { bookId } from './identity.js';
import { TavroStorage } from './storage.js';
import { extractCover, cropToDataUrl, COVER_WIDTH, COVER_HEIGHT } from './covers.js';
import { callPageOperation, failureText } from './page-calls.js';
import { fullTextCopies } from '../search/full-text-copies.js';

export const DEFAULT_STORAGE_KEY = 'tavro_default_storage';

export function getDefaultStorage() {
  return readSetting(DEFAULT_STORAGE_KEY) === 'locate' ? 'locate' : 'local';
}

function byteLength(bytes) {
  return bytes ? (bytes.byteLength ?? bytes.length ?? 0) : 0;
}

/** What a save needs of its book, taken at the moment the save starts. */
export function captureOpenBook(file, bytes, s = state) {
  const isOpenBook = s.currentFile === file || !s.currentFile;
  return {
    file,
    bytes,
    name: file.name,
    size: file.size ?? byteLength(bytes),
    fileType: (isOpenBook && s.fileType) || getFileType(file.name),
    title: isOpenBook ? s.bookTitle || '' : '',
    currentPage: isOpenBook ? s.currentPage : 1,
    totalPages: isOpenBook ? s.totalPages : 0,
    wordCount: isOpenBook ? (s.nlp?.totalTokens ?? 0) : 0,
    contentHash: isOpenBook ? s._contentHash : null,
    tvbSource: isOpenBook ? (s._pendingTvbSource ?? null) : null,
    pdfDoc: isOpenBook ? s.pdfDoc : null,
    cbzCover: isOpenBook ? s._cbzCoverDataUrl : null,
  };
}

/** True while the book a save captured is still the open book. */
export function isStillOpen(book, s = state) {
  return Boolean(book.file) && s.currentFile === book.file;
}

/** The record a save writes over the existing record `existing` (or afresh). */
export function buildSavedRecord(id, book, existing, cover, storage, now = Date.now()) {
  const e = existing ?? null;
  return {
    id,
    name: book.name,
    title: book.title || cleanFileName(book.name),
    author: e?.author ?? null,
    fileType: book.fileType,
    size: book.size,
    addedAt: e?.addedAt || now,
    lastOpened: now,
    lastPage: book.currentPage || 1,
    totalPages: book.totalPages || 0,
    wordCount: book.wordCount || 0,
    cover: e?.cover || cover || null,
    folder: e?.folder ?? null,
    subjects: e?.subjects ?? [],
    contentHash: book.contentHash || e?.contentHash || null,
    needsReopen: storage.needsReopen,
    _nativeFs: storage._nativeFs,
    _fromTvb: e ? e._fromTvb : Boolean(book.tvbSource),
    _tvbSource: e?._tvbSource ?? book.tvbSource ?? null,
    gutId: e?.gutId ?? null,
    readStatus: e?.readStatus ?? null,
    customCover: e?.customCover ?? null,
  };
}

async function coverFor(id, book, bytes) {
  const source = { pdfDoc: book.pdfDoc, _cbzCoverDataUrl: book.cbzCover, _libId: id, fileName: book.name, bookTitle: book.title };
  const raw = await extractCover(book.fileType, bytes, source);
  return raw ? cropToDataUrl(raw, COVER_WIDTH, COVER_HEIGHT) : null;
}

// Library-wide search reads the books' text copies: a book saved with its text (a comic has none)
// gets its copy now, whatever the storage mode; the opening's own copy ran before there was a
// record to file it under. Resolves to false when the copy could not be stored (the book is saved
// but not searched until an opening stores its copy), else true.
async function keepTextCopy(id) {
  if (!state.fullText || state.fileType === 'cbz') return true;
  try {
    await fullTextCopies.save(id, state.fullText);
    return true;
  } catch (err) {
    console.warn('full-text copy not saved:', err);
    return false;
  }
}

/** The notice for a save that succeeded: `done` itself, or what the save could not do. */
export function savedNotice(result, done) {
  if (result?.searchable !== false) return done;
  return `${done.replace(/ ✓$/, '')}, but library search cannot find it yet: its text could not be stored. It is stored again the next time the book opens`;
}

// A book file written for a record that could then not be stored belongs to no record: it goes,
// unless a record already held a file under this id before this save.
async function removeUnrecordedFile(id, before) {
  if (before?._nativeFs) return;
  try {
    await TavroStorage.deleteFile({ id, _nativeFs: true });
  } catch (err) {
    console.warn('book file of the unsaved record not removed:', err);
  }
}

function reportSaveFailure(err) {
  console.error('save to library failed:', err);
  if (err?.name === 'QuotaExceededError') notify('Browser storage full — free up space or use Location mode');
  else notify(`Save failed: ${sanitizeErrMsg(failureText(err))}`);
}

/**
 * Builds and stores the record of `file`. Resolves to {record, mode} where `mode` is what was
 * actually kept ("local" only when a book file belongs to the record). Failures are reported here
 * and passed on; a failed book-file write stores no record.
 */
export async function saveToLibrary(file, bytes, mode = 'local', { id, book } = {}) {
  const saved = book ?? captureOpenBook(file, bytes);
  const recordId = id ?? (isStillOpen(saved) ? state._libId : null) ?? bookId(file.name, saved.size);
  try {
    const before = await libGet(recordId);
    const cover = before?.cover ? null : await coverFor(recordId, saved, bytes);
    let storage;
    let wroteFile = false;
    if (mode === 'locate') {
      storage = await TavroStorage.saveFile({ id: recordId }, bytes, 'locate');
    } else if (byteLength(bytes) > 0) {
      storage = await TavroStorage.saveFile({ id: recordId }, bytes, 'local');
      wroteFile = true;
    } else {
      storage = null; // decided from the record as it is when written
    }
    let record;
    try {
      record = await libUpdate(recordId, (current) => {
        const flags = storage ?? (current?._nativeFs ? { needsReopen: false, _nativeFs: true } : { needsReopen: true, _nativeFs: false });
        return buildSavedRecord(recordId, saved, current ?? before, cover, flags);
      });
    } catch (err) {
      if (wroteFile) await removeUnrecordedFile(recordId, before);
      throw err;
    }
    const searchable = isStillOpen(saved) ? await keepTextCopy(recordId) : true;
    callPageOperation('updateLibraryCount');
    if (document.getElementById('library-modal')?.classList.contains('open')) callPageOperation('renderLibrary');
    return { record, mode: record._nativeFs ? 'local' : 'locate', searchable };
  } catch (err) {
    reportSaveFailure(err);
    throw err;
  }
}

function pendingFileAndBytes(order) {
  for (const source of order) {
    if (source?.file) return { file: source.file, bytes: source.ab ?? null };
  }
  return state.currentFile ? { file: state.currentFile, bytes: state.currentAB } : { file: null, bytes: null };
}

/** The save chosen in the prompt (or by its countdown): picks the id, then saves. */
export async function confirmSave(mode, { dismiss = () => {} } = {}) {
  dismiss();
  const { file, bytes } = pendingFileAndBytes([state._lastPendingSave]);
  if (!file) {
    notify('Saving…');
    return saveCurrentToLib();
  }
  const book = captureOpenBook(file, bytes);
  let id = null;
  if (book.contentHash) {
    try {
      id = (await libFindByFingerprint(book.contentHash))?.id ?? null;
    } catch {
      id = null;
    }
  }
  id = id ?? bookId(file.name, book.size);
  if (isStillOpen(book)) state._libId = id;
  try {
    const result = await saveToLibrary(file, bytes, mode, { id, book });
    if (isStillOpen(book)) {
      state._lastPendingSave = null;
      updateMenuState();
    }
    notify(savedNotice(result, result.mode === 'local' ? 'Saved to browser ✓' : 'Location saved to library ✓'));
    return result;
  } catch {
    if (isStillOpen(book) && state._libId === id) state._libId = null;
    return null;
  }
}

async function saveWithoutPrompt(mode, file, bytes) {
  const book = captureOpenBook(file, bytes);
  const id = bookId(file.name, book.size);
  state._libId = id;
  try {
    const result = await saveToLibrary(file, bytes, mode, { id, book });
    if (isStillOpen(book)) updateMenuState();
    return result;
  } catch {
    if (isStillOpen(book) && state._libId === id) state._libId = null;
    if (isStillOpen(book)) updateMenuState();
    return null;
  }
}

/** The menu's "Save file" / "Save location". */
export async function saveCurrentToLibAs(mode) {
  if (!state.fileName) return notify('Open a book first');
  if (state._libId) return notify('Already in library');
  const { file, bytes } = pendingFileAndBytes([state._lastPendingSave]);
  if (!file) return notify('Cannot save — please re-open the file');
  notify('Saving to library…');
  const result = await saveWithoutPrompt(mode, file, bytes);
  if (!result) return undefined;
  closeMenu();
  notify(savedNotice(result, result.mode === 'local' ? 'File saved to library ✓' : 'Location saved to library ✓'));
  return result;
}

/** The palette's "Save to library": save in the default mode. */
export async function saveCurrentToLib() {
  if (!state.fileName) return notify('No file open');
  if (state._libId) return notify('Already saved to library');
  const { file, bytes } = pendingFileAndBytes([state._pendingLibrarySave, state._lastPendingSave]);
  if (!file) return notify('Cannot save — please re-open the file');
  notify('Saving to library…');
  const result = await saveWithoutPrompt(getDefaultStorage(), file, bytes);
  if (result) notify(savedNotice(result, result.mode === 'local' ? 'Saved to library ✓' : 'Location saved to library ✓'));
  return result;
}

/**
 * Writes the reading position into the record. The reading view may pass the library id and page
 * it saw when the wait began; the book's other details are taken only while that book is open.
 */
export async function updateLibraryProgress(position = {}) {
  const id = position?.libId ?? state._libId;
  if (!id) return;
  const open = state._libId === id;
  const page = position?.page ?? (open ? state.currentPage : null);
  // Taken now: the reader's reset flushes this save, and by the time the record has been read the
  // next book may already fill the reader state.
  const book = open
    ? { totalPages: state.totalPages, title: state.bookTitle, fileName: state.fileName, contentHash: state._contentHash }
    : null;
  try {
    await libUpdate(id, (record) => {
      if (!record) return null;
      record.lastPage = page || record.lastPage || 1;
      if (book && book.totalPages > 0) record.totalPages = book.totalPages;
      record.lastOpened = Date.now();
      if (book && book.title && book.title !== cleanFileName(book.fileName)) record.title = book.title;
      if (book && !record.contentHash && book.contentHash) record.contentHash = book.contentHash;
      return record;
    });
  } catch (err) {
    console.warn('reading position not saved:', err);
  }
}
