// Reading a received bundle. A bundle comes from someone else, so everything in it is outside
// input: the central directory is checked before anything is inflated (no entry, and not all of
// them together, may unpack to more than 200 MiB), each entry is inflated no further than its
// declared size, and only the members the receiver uses are taken, each checked for its kind.

import { archiveProblem, readZipDirectory } from '../documents/archive/zip-directory.js';
import { readBoundedEntry, EntrySizeError } from '../documents/archive/bounded-entry.js';
import { getFileType } from '../documents/file-types.js';
import { HL_STYLES } from '../annotations/records.js';
import { uniqueNames } from '../library-view/setting-lists.js';
import { ENTRY_NAMES } from './format.js';

export const BUNDLE_ENTRY_LIMIT = 200 * 1024 * 1024;
export const BUNDLE_TOTAL_LIMIT = 200 * 1024 * 1024;
export const MISSING_MANIFEST_MESSAGE = 'Not a valid .tvb file — missing manifest.json';
export const NOT_A_BUNDLE_MESSAGE = 'Not a valid .tvb file';
export const DAMAGED_MANIFEST_MESSAGE = 'Not a valid .tvb file — manifest.json is damaged';
export const NO_BOOK_MESSAGE = 'Book file not found in .tvb bundle';
const BOOK_FALLBACKS = Object.freeze(['book.epub', 'book.pdf', 'book.txt', 'book.docx']);
const SUFFIX = /^[A-Za-z0-9]{1,10}$/;

/** Why a bundle cannot be opened; its message follows ".tvb error: ". */
export class BundleError extends Error {
  constructor(message) {
    super(message);
    this.name = 'BundleError';
  }
}

/**
 * An entry's bytes, inflated in pieces and stopped as soon as they pass `limit`: a directory that
 * understates an entry cannot make the page inflate more than it admitted.
 */
export async function readEntryBytes(entry, limit) {
  try {
    return await readBoundedEntry(entry, limit);
  } catch (err) {
    throw err instanceof EntrySizeError ? new BundleError(err.message) : err;
  }
}

const utf8 = new TextDecoder('utf-8');

/** The parsed JSON of an entry, or undefined when it is absent or does not parse. */
async function readJsonEntry(zip, name, limits) {
  const entry = zip.file(name);
  if (!entry) return undefined;
  try {
    return JSON.parse(utf8.decode(await readEntryBytes(entry, limits(name))));
  } catch (err) {
    if (err instanceof BundleError) throw err;
    return undefined;
  }
}

const isPlainObject = (value) => Boolean(value) && typeof value === 'object' && !Array.isArray(value);
const nonEmptyText = (value) => (typeof value === 'string' && value.trim() !== '' ? value : null);

/** Received highlights: records with a text; anything else in the list is left out. */
function receivedHighlights(list) {
  return (Array.isArray(list) ? list : []).filter((record) => isPlainObject(record) && typeof record.text === 'string');
}

function receivedBookmarks(list) {
  return (Array.isArray(list) ? list : []).filter((record) => isPlainObject(record));
}

/** The names the receiver accepts as subjects: text, trimmed, each once. */
function receivedSubjects(list) {
  return uniqueNames((Array.isArray(list) ? list : []).map((name) => (typeof name === 'string' ? name.trim() : '')));
}

const EXTENSION = /\.[A-Za-z0-9_]+$/;

/**
 * The file name the book opens under. The reader type follows the name, so it must be the type of
 * the entry actually found: the sender's name when it agrees with the entry, that name's stem with
 * the entry's extension when it names another kind of book, else the entry's own name.
 */
export function bookFileName(manifest, entryName) {
  const sent = nonEmptyText(manifest.fileName);
  // Only the last part of whatever the sender wrote: a name, never a path.
  const name = sent ? sent.split(/[\\/]/).pop().trim() : '';
  const entryType = getFileType(entryName);
  const nameType = getFileType(name);
  if (!name || !entryType || !nameType || nameType === 'tvb') return entryName;
  if (nameType === entryType) return name;
  const stem = name.replace(EXTENSION, '');
  return /[^.\s]/.test(stem) ? `${stem}${EXTENSION.exec(entryName)[0]}` : entryName;
}

function findBookEntry(zip, manifest) {
  const suffix = typeof manifest.fileType === 'string' && SUFFIX.test(manifest.fileType) ? manifest.fileType : null;
  const names = suffix ? [`book.${suffix}`, ...BOOK_FALLBACKS] : BOOK_FALLBACKS;
  for (const name of names) {
    const entry = zip.file(name);
    if (entry && !entry.dir) return entry;
  }
  return null;
}

/**
 * Reads a bundle: { manifest, highlights, bookmarks, hlStyle, subjects, source, bookName,
 * bookBytes }. Throws a BundleError (or the ZIP reader's own error) for a bundle that cannot be
 * opened.
 */
export async function readBundle(bytes, JSZip) {
  const problem = archiveProblem(bytes, { kind: '.tvb', entryLimit: BUNDLE_ENTRY_LIMIT, totalLimit: BUNDLE_TOTAL_LIMIT });
  if (problem) throw new BundleError(problem);
  const declared = new Map(readZipDirectory(bytes).map((entry) => [entry.name, entry.uncompressedSize]));
  const limits = (name) => Math.min(declared.get(name) ?? BUNDLE_ENTRY_LIMIT, BUNDLE_ENTRY_LIMIT);
  if (!JSZip) throw new BundleError('the ZIP reader is not loaded');
  const zip = await JSZip.loadAsync(bytes);

  const manifestEntry = zip.file(ENTRY_NAMES.manifest);
  if (!manifestEntry) throw new BundleError(MISSING_MANIFEST_MESSAGE);
  const manifest = await readJsonEntry(zip, ENTRY_NAMES.manifest, limits);
  if (manifest === undefined) throw new BundleError(DAMAGED_MANIFEST_MESSAGE);
  if (!isPlainObject(manifest) || manifest._tvb !== true) throw new BundleError(NOT_A_BUNDLE_MESSAGE);

  // A damaged annotations or subjects entry reads as empty: the book still opens.
  const annotations = await readJsonEntry(zip, ENTRY_NAMES.annotations, limits);
  const subjects = await readJsonEntry(zip, ENTRY_NAMES.subjects, limits);

  const bookEntry = findBookEntry(zip, manifest);
  if (!bookEntry) throw new BundleError(NO_BOOK_MESSAGE);
  const bookBytes = await readEntryBytes(bookEntry, limits(bookEntry.name));

  const a = isPlainObject(annotations) ? annotations : {};
  return {
    manifest,
    highlights: receivedHighlights(a.highlights),
    bookmarks: receivedBookmarks(a.bookmarks),
    hlStyle: HL_STYLES.includes(a.hlStyle) ? a.hlStyle : null,
    subjects: receivedSubjects(isPlainObject(subjects) ? subjects.subjects : []),
    source: nonEmptyText(manifest.title) ?? nonEmptyText(manifest.fileName),
    bookName: bookFileName(manifest, bookEntry.name),
    bookBytes,
  };
}
