// Building the backup document: a snapshot of the library records, every annotation, the labels,
// tags, reading list, folders, subjects, settings and the full-text copies, in the order the file
// is written. It only reads. A failed read of the library database rejects: a document without the
// books would look like an empty library to whoever restores or uploads it.

import { state } from '../shell/state.js';
import { readSetting } from '../shell/storage.js';
import { libGetAll } from '../library/db.js';
import { fullTextCopies } from '../search/full-text-copies.js';
import { STORAGE_KEYS } from '../annotations/records.js';
import { ALL_TAGS_KEY } from '../annotations/tags.js';
import { getReadingList } from '../library-view/reading-list.js';
import { getFolderList } from '../library-view/folders.js';
import { getSubjectList } from '../library-view/subjects.js';
import { APP_NAME, BACKUP_SETTINGS, TAVRO_FORMAT_VERSION, bookEntryFromRecord } from './format.js';

function parsed(text) {
  if (typeof text !== 'string' || text === '') return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

function storedList(read, key, fallback) {
  const value = parsed(read(key));
  return Array.isArray(value) ? value : fallback;
}

function storedLabels(read) {
  const value = parsed(read(STORAGE_KEYS.labels));
  return value && typeof value === 'object' && !Array.isArray(value) ? value : {};
}

function storedSettings(read) {
  const settings = {};
  for (const [member, key, fallback] of BACKUP_SETTINGS) {
    const value = read(key);
    // The default storage mode keeps even an empty stored text; the others take their default.
    if (member === 'defaultStorage') settings[member] = value ?? fallback;
    else settings[member] = typeof value === 'string' && value !== '' ? value : fallback;
  }
  return settings;
}

const defaults = () => ({
  readAll: libGetAll,
  readFullText: (id) => fullTextCopies.read(id),
  read: (key) => readSetting(key),
  readingList: () => getReadingList(),
  folders: () => getFolderList(),
  subjects: () => getSubjectList(),
  s: state,
  now: () => new Date(),
});

/** Resolves to the `BackupDocument`; rejects when the library database cannot be read. */
export async function buildTavroBackup(deps = {}) {
  const d = { ...defaults(), ...deps };
  const records = (await d.readAll()).filter(Boolean);
  const fullTexts = {};
  for (const record of records) {
    const text = await d.readFullText(record.id);
    if (typeof text === 'string' && text !== '') fullTexts[record.id] = text;
  }
  const bookFolders = {};
  for (const record of records) {
    if (record.folder) bookFolders[record.id] = record.folder;
  }
  // Fresh from storage; a list that is missing or unreadable there is the one in memory.
  const highlights = storedList(d.read, STORAGE_KEYS.highlights, d.s.highlights);
  const bookmarks = storedList(d.read, STORAGE_KEYS.bookmarks, d.s.bookmarks);
  return {
    _tavro: true,
    version: TAVRO_FORMAT_VERSION,
    exportedAt: d.now().toISOString(),
    appVersion: APP_NAME,
    books: records.map(bookEntryFromRecord),
    highlights,
    bookmarks,
    hlLabels: storedLabels(d.read),
    allTags: storedList(d.read, ALL_TAGS_KEY, []),
    readingList: d.readingList(),
    settings: storedSettings(d.read),
    folders: d.folders(),
    bookFolders,
    subjects: d.subjects(),
    fullTexts,
  };
}
