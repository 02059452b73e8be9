// What a backup may write into the library and the annotation lists. A book entry gives only the
// keys of a `BackupBookEntry`, each of its own type; the storage flags (`_nativeFs`, `needsReopen`)
// and every other record field are never taken from a file, so a crafted entry cannot make the
// program read a book file it did not store, or store a value its readers do not expect.

import { MAX_SUBJECTS_PER_BOOK } from '../library-view/subjects.js';
import { READ_STATUSES } from '../library-view/status-pill.js';
import { HIGHLIGHT_COLORS } from '../annotations/records.js';
import { BOOK_KINDS } from '../documents/file-types.js';

// A book entry is of a kind a book can be: never a bundle or a backup file.
const FILE_TYPES = new Set(BOOK_KINDS);
const ID_LIMIT = 512;
const LABEL_LIMIT = 24;

const isText = (value) => typeof value === 'string';
const textOrNull = (value) => value === null || isText(value);
const count = (value, min) => typeof value === 'number' && Number.isFinite(value) && value >= min;

// A character that can be seen: not a space, a control, an invisible format mark (a direction
// override, a zero-width joiner), a combining mark alone or one of the blank fillers some scripts have.
const VISIBLE = /[^\s\p{Cc}\p{Cf}\p{Cn}\p{Cs}\p{Z}\p{M}\u115F\u1160\u2800\u3164\uFFA0]/u;

/**
 * A library id that may become a book file's name: text, not "." or "..", free of path separators
 * and NUL, and with something to see (the host refuses ids of spaces or invisible marks alone).
 */
export function isPlainId(value) {
  return isText(value) && value !== '' && value.length <= ID_LIMIT && value !== '.' && value !== '..' && !/[/\\\0]/.test(value) && VISIBLE.test(value);
}

// Covers are shown as images; only embedded image data is taken, never an address to fetch.
const isCover = (value) => value === null || (isText(value) && /^data:image\/[a-z0-9.+-]+[;,]/i.test(value));

// Key → test of a value the entry may set. `id` is tested apart; `needsReopen` is never taken.
const FIELD_TESTS = Object.freeze({
  name: (v) => isText(v) && v !== '',
  title: textOrNull,
  contentHash: textOrNull,
  folder: textOrNull,
  fileType: (v) => isText(v) && FILE_TYPES.has(v),
  size: (v) => count(v, 0),
  addedAt: (v) => count(v, 0),
  lastOpened: (v) => count(v, 0),
  lastPage: (v) => count(v, 1),
  totalPages: (v) => count(v, 0),
  wordCount: (v) => count(v, 0),
  cover: isCover,
  readStatus: (v) => v === null || READ_STATUSES.includes(v),
});

function cleanSubjects(value) {
  if (!Array.isArray(value)) return null;
  const kept = [];
  for (const name of value) {
    if (isText(name) && name !== '' && !kept.includes(name)) kept.push(name);
  }
  return { list: kept.slice(0, MAX_SUBJECTS_PER_BOOK), dropped: value.length - Math.min(kept.length, MAX_SUBJECTS_PER_BOOK) };
}

/**
 * The fields of a book entry that may be merged: { fields, skipped } with `fields` holding only
 * keys of the entry of their proper type, or { fields: null, skipped: 1 } for an entry that is no
 * object or has no usable id. `skipped` counts the values left out.
 */
export function cleanBookEntry(raw) {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw) || !isPlainId(raw.id)) return { fields: null, skipped: 1 };
  const fields = { id: raw.id };
  let skipped = 0;
  for (const [key, test] of Object.entries(FIELD_TESTS)) {
    if (!Object.hasOwn(raw, key)) continue;
    if (!test(raw[key])) skipped += 1;
    else fields[key] = typeof raw[key] === 'number' ? Math.trunc(raw[key]) : raw[key];
  }
  if (Object.hasOwn(raw, 'subjects')) {
    const subjects = cleanSubjects(raw.subjects);
    if (subjects) {
      fields.subjects = subjects.list;
      skipped += subjects.dropped;
    } else {
      skipped += 1;
    }
  }
  return { fields, skipped };
}

/** A highlight or bookmark worth merging: an object with an id; a highlight also needs its text. */
export function isMergeableAnnotation(record, kind) {
  if (!record || typeof record !== 'object' || Array.isArray(record)) return false;
  const id = record.id;
  if (!(isText(id) && id !== '') && !(typeof id === 'number' && Number.isFinite(id))) return false;
  return kind !== 'highlight' || isText(record.text);
}

/** The colour labels of a document that can be taken: { labels, skipped }. */
export function cleanLabels(raw) {
  const labels = {};
  let skipped = 0;
  for (const [color, label] of Object.entries(raw ?? {})) {
    if (HIGHLIGHT_COLORS.includes(color) && isText(label)) labels[color] = label.slice(0, LABEL_LIMIT);
    else skipped += 1;
  }
  return { labels, skipped };
}

/** The non-empty names of a list, each once, and how many items were not names. */
export function cleanNames(raw) {
  const names = [];
  let skipped = 0;
  for (const name of raw ?? []) {
    if (!isText(name) || name === '') skipped += 1;
    else if (!names.includes(name)) names.push(name);
  }
  return { names, skipped };
}
