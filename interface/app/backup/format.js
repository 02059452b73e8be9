// The backup file's format: the document's version and marker, the order of its keys, the entry
// written for each library record, the settings it carries, its file name, the checks a document
// must pass before anything is merged from it, and the texts that report an export or a restore.

import { MAX_FILE_BYTES, MAX_FILE_MB } from '../documents/file-types.js';

export const TAVRO_FORMAT_VERSION = 3;
export const APP_NAME = 'Tavro Reader';
export const BACKUP_MEDIA_TYPE = 'application/json';
// A backup is read and parsed whole; a file over the limit every document has is refused before
// it is read. Our own exports stay far below it (a book's entry with its cover and search text is
// about a megabyte at most).
export const MAX_BACKUP_BYTES = MAX_FILE_BYTES;

export const NOT_A_BACKUP = 'Not a valid .tavro file';
export const TOO_LARGE = `File too large for a backup (over ${MAX_FILE_MB} MB)`;

/** The keys of a `BackupBookEntry`, in the order they are written. */
export const BOOK_ENTRY_KEYS = Object.freeze([
  'id',
  'name',
  'title',
  'contentHash',
  'folder',
  'subjects',
  'fileType',
  'size',
  'addedAt',
  'lastOpened',
  'lastPage',
  'totalPages',
  'wordCount',
  'needsReopen',
  'cover',
  'readStatus',
]);

/** `BackupSettings`: member, local-storage key and the default for an absent or empty value. */
export const BACKUP_SETTINGS = Object.freeze([
  ['defaultStorage', 'tavro_default_storage', null],
  ['coverMode', 'tavro_cover_mode', 'art'],
  ['readingStrip', 'tavro_reading_strip', 'on'],
  ['theme', 'tavro_theme', 'light'],
  ['fontSize', 'tavro_font_size', null],
  ['fontFamily', 'tavro_font_family', null],
  ['lineHeight', 'tavro_line_height', null],
  ['maxWidth', 'tavro_max_width', null],
  ['ttsVoice', 'tavro_tts_voice', null],
  ['hlStyle', 'tavro_hl_style', 'fill'],
]);

/** The entry a library record is written as; fields the record lacks take their empty value. */
export function bookEntryFromRecord(record) {
  return {
    id: record.id,
    name: record.name,
    title: record.title ?? null,
    contentHash: record.contentHash ?? null,
    folder: record.folder ?? null,
    subjects: Array.isArray(record.subjects) ? record.subjects : [],
    fileType: record.fileType,
    size: record.size,
    addedAt: record.addedAt,
    lastOpened: record.lastOpened,
    lastPage: record.lastPage || 1,
    totalPages: record.totalPages || 0,
    wordCount: record.wordCount || 0,
    needsReopen: Boolean(record.needsReopen),
    cover: record.cover ?? null,
    readStatus: record.readStatus ?? null,
  };
}

/** "tavro-backup-2025-03-01.tavro": the UTC date of the export. */
export function backupFileName(exportedAt) {
  return `tavro-backup-${String(exportedAt).slice(0, 10)}.tavro`;
}

/** The file's text: two-space indentation, no trailing newline. */
export function serialiseBackup(document) {
  return JSON.stringify(document, null, 2);
}

/**
 * A file or document that is refused as a whole. `asFailure` marks the faults that read as a
 * failed import ("Import failed: …") rather than as a verdict on the file's kind or version.
 */
export class BackupFormatError extends Error {
  constructor(message, { asFailure = false } = {}) {
    super(message);
    this.name = 'BackupFormatError';
    this.asFailure = asFailure;
  }
}

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// The kind each section must have when it is present at all.
const SECTION_KINDS = Object.freeze({
  books: 'list',
  highlights: 'list',
  bookmarks: 'list',
  hlLabels: 'object',
  allTags: 'list',
  settings: 'object',
  readingList: 'list',
  folders: 'list',
  bookFolders: 'object',
  subjects: 'list',
  fullTexts: 'object',
});

function hasKind(value, kind) {
  return kind === 'list' ? Array.isArray(value) : isPlainObject(value);
}

/**
 * Throws a `BackupFormatError` with the text to show when `document` is no backup this program
 * can merge: no marker, a newer format, or a section that cannot be walked. Nothing is merged from
 * a document that fails, so a damaged file never leaves half its sections behind.
 */
export function checkBackupDocument(document) {
  if (!isPlainObject(document) || document._tavro !== true) throw new BackupFormatError(NOT_A_BACKUP);
  const { version } = document;
  if (version !== undefined && version !== null) {
    if (typeof version !== 'number' || !Number.isFinite(version)) throw new BackupFormatError(`${NOT_A_BACKUP} — its version is not a number`);
    if (version > TAVRO_FORMAT_VERSION) {
      throw new BackupFormatError(`File is from a newer version (v${version}) — update Tavro Reader to restore it. Nothing was changed.`);
    }
  }
  for (const [section, kind] of Object.entries(SECTION_KINDS)) {
    const value = document[section];
    if (value === undefined || value === null) continue;
    if (!hasKind(value, kind)) {
      throw new BackupFormatError(`${NOT_A_BACKUP} — "${section}" is not ${kind === 'list' ? 'a list' : 'an object'}`);
    }
  }
  return document;
}

/** Parses the text of a backup file and checks it; throws a `BackupFormatError` on any fault. */
export function parseBackupText(text) {
  let document;
  try {
    document = JSON.parse(text);
  } catch (err) {
    throw new BackupFormatError(`the file is not valid JSON — it may be damaged or cut short (${err?.message ?? err})`, { asFailure: true });
  }
  return checkBackupDocument(document);
}

const counted = (n, noun) => `${n} ${noun}${n === 1 ? '' : 's'}`;

/** The status after an export, from the built document. */
export function exportSummary(document) {
  let text = `✓ Exported: ${counted(document.books.length, 'book')}, ${counted(document.highlights.length, 'highlight')}, ${counted(document.bookmarks.length, 'bookmark')}`;
  if (document.folders.length > 0) text += `, ${counted(document.folders.length, 'folder')}`;
  return text;
}

/** The status after a restore; `formatDate` gives the local date of the export time. */
export function restoreSummary(counts, exportedAt, formatDate = (d) => d.toLocaleDateString()) {
  let text = '✓ Restored';
  if (exportedAt) {
    const date = new Date(exportedAt);
    if (!Number.isNaN(date.getTime())) text += ` (exported ${formatDate(date)})`;
  }
  text += `: ${counts.books} new book records, ${counts.updated} updated, ${counts.highlights} highlights, ${counts.bookmarks} bookmarks, ${counts.tags} tags`;
  if (counts.skipped > 0) text += ` (${counts.skipped} invalid ${counts.skipped === 1 ? 'value' : 'values'} skipped)`;
  return text;
}
