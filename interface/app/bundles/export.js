// Exporting the open book as a bundle: its bytes, this book's annotations as stored, the analysis,
// the library record's subjects, the manifest and the README, offered as a `.tvb` download.

import { state, isDocumentOpen } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { sanitizeErrMsg, cleanFileName } from '../shell/text.js';
import { readSetting } from '../shell/storage.js';
import { offerDownload } from '../shell/download.js';
import { getCurrentBookKey, getHlLabels, getHlStyle, STORAGE_KEYS } from '../annotations/records.js';
import { libGet } from '../library/db.js';
import { TavroStorage } from '../library/storage.js';
import {
  ZIP_MEDIA_TYPE,
  bookKeysOf,
  selectBookRecords,
  bundleSubjectsOf,
  buildBundleEntries,
  bundleDownloadBase,
  zipBundle,
} from './format.js';

export const NO_BOOK_NOTICE = 'Open a book first';
export const NO_FILE_DATA_NOTICE = 'File data not available — re-open the book to export';
export const BUILDING_NOTICE = 'Building .tvb bundle…';
export const NO_BYTES_MESSAGE = 'Book file not available — use "Save file" storage mode, or re-open the book before exporting';
export const BUNDLE_URL_RELEASE_MS = 3000;

function byteLength(bytes) {
  return bytes ? (bytes.byteLength ?? bytes.length ?? 0) : 0;
}

/** A stored list as the store holds it: the in-memory list when unreadable, [] when absent. */
export function storedList(key, fallback, storage = undefined) {
  const text = readSetting(key, storage);
  if (text === null || text === undefined) return [];
  try {
    const list = JSON.parse(text);
    return Array.isArray(list) ? list : fallback;
  } catch {
    return fallback;
  }
}

function openFileSize(s) {
  return s.currentFile?.size ?? byteLength(s.currentAB);
}

// The bytes held for the open book; else the stored book file of its library record. A stored
// file that cannot be read counts as none.
async function bookBytes(s, deps) {
  if (byteLength(s.currentAB) > 0) return s.currentAB instanceof Uint8Array ? s.currentAB : new Uint8Array(s.currentAB);
  if (typeof s.currentFile?.arrayBuffer === 'function') {
    const bytes = new Uint8Array(await s.currentFile.arrayBuffer());
    if (bytes.byteLength > 0) return bytes;
  }
  if (!s._libId) return null;
  try {
    const record = await deps.libGet(s._libId);
    const stored = record ? await deps.storage.loadFile(record) : null;
    return byteLength(stored) > 0 ? stored : null;
  } catch (err) {
    console.warn('stored book file could not be read:', err);
    return null;
  }
}

async function recordSubjects(libId, deps) {
  if (!libId) return [];
  try {
    return bundleSubjectsOf(await deps.libGet(libId));
  } catch (err) {
    console.warn('library record not read for the bundle:', err);
    return [];
  }
}

const defaults = () => ({
  libGet,
  storage: TavroStorage,
  JSZip: globalThis.JSZip,
  offer: (blob, name) => offerDownload(blob, name, ZIP_MEDIA_TYPE, BUNDLE_URL_RELEASE_MS),
  report: notify,
});

/** Builds the open book's bundle and offers it as a download; reports by notices only. */
export async function exportTvbBundle(deps = {}) {
  const d = { ...defaults(), ...deps };
  const s = state;
  if (!isDocumentOpen(s)) {
    d.report(NO_BOOK_NOTICE);
    return;
  }
  if (!s.currentFile && byteLength(s.currentAB) === 0) {
    d.report(NO_FILE_DATA_NOTICE);
    return;
  }
  d.report(BUILDING_NOTICE);
  try {
    const bytes = await bookBytes(s, d);
    if (!bytes) throw new Error(NO_BYTES_MESSAGE);
    const keys = bookKeysOf({
      currentKey: getCurrentBookKey(s),
      libId: s._libId,
      contentHash: s._contentHash,
      fileName: s.fileName,
      size: openFileSize(s),
    });
    const highlights = selectBookRecords(storedList(STORAGE_KEYS.highlights, s.highlights), keys);
    const bookmarks = selectBookRecords(storedList(STORAGE_KEYS.bookmarks, s.bookmarks), keys);
    const subjects = await recordSubjects(s._libId, d);
    const book = {
      bytes,
      fileType: s.fileType,
      title: s.bookTitle || cleanFileName(s.fileName),
      fileName: s.fileName,
      contentHash: s._contentHash ?? null,
      totalPages: s.totalPages,
      lastPage: s.currentPage,
    };
    const { entries, manifest } = buildBundleEntries(book, {
      highlights,
      bookmarks,
      hlLabels: getHlLabels(),
      hlStyle: getHlStyle(),
      nlp: s.nlp,
      chapters: s.chapterTexts,
      subjects,
    });
    if (!d.JSZip) throw new Error('the ZIP writer is not loaded');
    const blob = await zipBundle(entries, d.JSZip, 'blob');
    const name = bundleDownloadBase(manifest.title);
    d.offer(blob, `${name}.tvb`);
    d.report(`Exported ${name}.tvb (${Math.round(blob.size / 1024)}KB) ✓`);
  } catch (err) {
    console.error('bundle export failed:', err);
    d.report(`Export failed: ${sanitizeErrMsg(err)}`);
  }
}
