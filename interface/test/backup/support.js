// A profile for the backup tests: local storage over a Map, a library store that keeps what the
// SQL table would keep (each record through the table's own columns), full-text copies in memory,
// and a reader state. `deps` hands them to the builder and the merge.
import { createRecordUpdater, recordToParams, _libRowToRecord } from '../../app/library/db.js';
import { readSetting } from '../../app/shell/storage.js';
import { getReadingList } from '../../app/library-view/reading-list.js';
import { getFolderList } from '../../app/library-view/folders.js';
import { getSubjectList } from '../../app/library-view/subjects.js';
import { memoryStorage } from '../shell/support/page.js';

const COLUMNS = ['id', 'name', 'title', 'author', 'file_type', 'size', 'added_at', 'last_opened', 'last_page', 'total_pages', 'word_count', 'cover', 'folder', 'subjects', 'content_hash', 'needs_reopen', 'native_fs', 'from_tvb', 'tvb_source', 'gut_id', 'read_status', 'custom_cover'];

export function memoryLibrary({ failReads = false, failPutFor = [] } = {}) {
  const rows = new Map();
  const store = {
    rows,
    writes: 0,
    async put(record) {
      if (failPutFor.includes(record.id)) throw new Error('disk I/O error');
      const params = recordToParams(record);
      rows.set(record.id, Object.fromEntries(COLUMNS.map((column, i) => [column, params[i]])));
      store.writes += 1;
      return record;
    },
    async get(id) {
      if (failReads) throw new Error('database is locked');
      return _libRowToRecord(rows.get(id));
    },
    async getAll() {
      if (failReads) throw new Error('database is locked');
      return [...rows.values()].sort((a, b) => b.last_opened - a.last_opened).map(_libRowToRecord);
    },
  };
  store.libUpdate = createRecordUpdater(store);
  return store;
}

export function memoryTexts() {
  const texts = new Map();
  return {
    texts,
    async save(id, text) {
      texts.set(String(id), text);
      return text.length;
    },
    async read(id) {
      return texts.get(String(id)) ?? null;
    },
    async list() {
      return [...texts.keys()];
    },
  };
}

export function makeProfile(entries = {}, options = {}) {
  const storage = memoryStorage(entries, options.storage);
  const library = memoryLibrary(options.library);
  const texts = memoryTexts();
  const s = { highlights: [], bookmarks: [], theme: 'light', fontSize: 17, lineHeight: 1.7, maxWidth: 680, fontFamily: 'Lora' };
  const settings = { coverMode: 'art', readingStrip: true };
  const shown = [];
  const display = new Proxy({}, { get: (_t, name) => (...args) => shown.push([name, ...args]) });
  return {
    storage,
    library,
    texts,
    s,
    settings,
    shown,
    // The memory library has no transaction: its records are written as they come.
    mergeDeps: { ready: async () => {}, libUpdate: library.libUpdate, transaction: (work) => work({ update: library.libUpdate }), texts, storage, s, settings, display },
    buildDeps: {
      readAll: () => library.getAll(),
      readFullText: (id) => texts.read(id),
      read: (key) => readSetting(key, storage),
      readingList: () => getReadingList(storage),
      folders: () => getFolderList(storage),
      subjects: () => getSubjectList(storage),
      s,
      now: () => new Date('2025-03-01T23:30:00.000Z'),
    },
    /** Everything the profile holds, as comparable data. */
    snapshot() {
      return JSON.parse(
        JSON.stringify({
          storage: Object.fromEntries([...storage.map].sort()),
          rows: Object.fromEntries([...library.rows].sort()),
          texts: Object.fromEntries([...texts.texts].sort()),
          s,
          settings,
        }),
      );
    },
  };
}

export const COVER = 'data:image/png;base64,iVBORw0KGgo=';

export function record(id, fields = {}) {
  return {
    id,
    name: `${id}.epub`,
    title: `Title ${id}`,
    author: null,
    fileType: 'epub',
    size: 1000,
    addedAt: 1700000000000,
    lastOpened: 1700000500000,
    lastPage: 3,
    totalPages: 10,
    wordCount: 1200,
    cover: COVER,
    folder: null,
    subjects: [],
    contentHash: `hash${id}`,
    needsReopen: false,
    _nativeFs: false,
    _fromTvb: false,
    _tvbSource: null,
    gutId: null,
    readStatus: null,
    customCover: null,
    ...fields,
  };
}
