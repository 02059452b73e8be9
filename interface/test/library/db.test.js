import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTavroDB, createRecordUpdater, recordToParams, _libRowToRecord, libraryDatabaseProblem } from '../../app/library/db.js';

// An in-memory stand-in for the bridge's database: rows by id, with a delay on every call so that
// concurrent callers really interleave.
function fakeDatabase({ delay = 5 } = {}) {
  const rows = new Map();
  const pause = () => new Promise((r) => setTimeout(r, delay));
  const columns = ['id', 'name', 'title', 'author', 'file_type', 'size', 'added_at', 'last_opened', 'last_page', 'total_pages', 'word_count', 'cover', 'folder', 'subjects', 'content_hash', 'needs_reopen', 'native_fs', 'from_tvb', 'tvb_source', 'gut_id', 'read_status', 'custom_cover'];
  return {
    rows,
    async execute(sql, values) {
      await pause();
      if (sql.startsWith('INSERT OR REPLACE')) {
        if (values[1] === null) throw new Error('NOT NULL constraint failed: library.name');
        rows.set(values[0], Object.fromEntries(columns.map((c, i) => [c, values[i]])));
      } else if (sql === 'DELETE FROM library WHERE id = ?') rows.delete(values[0]);
      else if (sql === 'DELETE FROM library') rows.clear();
      return { rowsAffected: 1, lastInsertId: 0 };
    },
    async select(sql, values) {
      await pause();
      if (sql.includes('WHERE id = ?')) return rows.has(values[0]) ? [{ ...rows.get(values[0]) }] : [];
      return [...rows.values()].sort((a, b) => b.last_opened - a.last_opened).map((r) => ({ ...r }));
    },
  };
}

test('two interleaved writers of one record both keep their change', async () => {
  const database = fakeDatabase();
  const store = createTavroDB({ loadDatabase: async () => database, markHadLibrary: () => {} });
  const libUpdate = createRecordUpdater(store);
  await store.put({ id: 'b', name: 'b.pdf', lastPage: 1 });

  const progress = libUpdate('b', async (record) => {
    await new Promise((r) => setTimeout(r, 20)); // the slower writer starts first
    return { ...record, lastPage: 42 };
  });
  const status = libUpdate('b', (record) => ({ ...record, readStatus: 'reading' }));
  const other = libUpdate('c', (record) => record); // another id is not held up and writes nothing
  await Promise.all([progress, status, other]);

  const stored = await store.get('b');
  assert.equal(stored.lastPage, 42);
  assert.equal(stored.readStatus, 'reading');
  assert.equal(await store.get('c'), null);
});

test('a failing writer does not block the next writer of the same record', async () => {
  const database = fakeDatabase();
  const store = createTavroDB({ loadDatabase: async () => database, markHadLibrary: () => {} });
  const libUpdate = createRecordUpdater(store);
  await store.put({ id: 'b', name: 'b.pdf' });
  const failing = libUpdate('b', () => {
    throw new Error('boom');
  });
  const next = libUpdate('b', (r) => ({ ...r, folder: 'F' }));
  await assert.rejects(failing, /boom/);
  assert.equal((await next).folder, 'F');
});

test('a failed database open keeps no handle, so the next call opens again', async () => {
  let attempts = 0;
  const database = fakeDatabase({ delay: 0 });
  const store = createTavroDB({
    loadDatabase: async () => {
      attempts += 1;
      if (attempts === 1) throw 'database is locked';
      return database;
    },
    markHadLibrary: () => {},
  });
  assert.equal(libraryDatabaseProblem(store), null, 'nothing to report before the first open');
  await assert.rejects(store.getAll(), (e) => e === 'database is locked');
  assert.equal(libraryDatabaseProblem(store), 'The library database could not be opened: database is locked');
  assert.deepEqual(await store.getAll(), []);
  assert.equal(libraryDatabaseProblem(store), null, 'an open that succeeds clears the problem');
  await store.getAll();
  assert.equal(attempts, 2);
});

test('the library marker is set only after a successful write', async () => {
  const marks = [];
  const store = createTavroDB({ loadDatabase: async () => fakeDatabase({ delay: 0 }), markHadLibrary: () => marks.push(1) });
  await assert.rejects(store.put({ id: 'x' }), /NOT NULL/);
  assert.equal(marks.length, 0);
  await store.put({ id: 'x', name: 'x.pdf' });
  assert.equal(marks.length, 1);
});

test('written values: empty fields take their defaults, bad values are coerced', () => {
  const params = recordToParams({ id: 'a', name: 'a.pdf', lastPage: 0, size: NaN, title: '', subjects: ['x', 3], needsReopen: true, gutId: 0 });
  assert.deepEqual(params, ['a', 'a.pdf', null, null, null, 0, 0, 0, 1, 0, 0, null, null, '[]', null, 1, 0, 0, null, null, null, null]);
});

test('read values: row mapping of defaults, flags, numbers and subjects', () => {
  const cases = [
    ['subjects not JSON', { subjects: 'not json' }, { subjects: [] }],
    ['subjects not a list of strings', { subjects: '[1,"a"]' }, { subjects: [] }],
    ['subjects an object', { subjects: '{"a":1}' }, { subjects: [] }],
    ['subjects kept', { subjects: '["History","Art"]' }, { subjects: ['History', 'Art'] }],
    ['text in an integer column', { size: 'big', last_page: 'x' }, { size: 0, lastPage: 1 }],
    ['any non-zero flag is true', { needs_reopen: 7, native_fs: 0, from_tvb: null }, { needsReopen: true, _nativeFs: false, _fromTvb: false }],
    ['empty texts read as null', { title: '', read_status: '', gut_id: 0 }, { title: null, readStatus: null, gutId: null }],
  ];
  for (const [label, row, expected] of cases) {
    const record = _libRowToRecord({ id: 'a', name: 'a.pdf', ...row });
    for (const [field, value] of Object.entries(expected)) assert.deepEqual(record[field], value, `${label}: ${field}`);
  }
  assert.equal(_libRowToRecord(undefined), null);
});

test('records without images: flags say which image a row has; covers are read by id in batches', async () => {
  const statements = [];
  const database = {
    async select(sql, values) {
      statements.push([sql, values]);
      if (sql.includes('has_cover')) return [{ id: 'a', name: 'a.pdf', has_cover: 1, has_custom_cover: 0 }];
      return values.map((id) => ({ id, cover: `c-${id}`, custom_cover: id === 'x3' ? 'mine' : null }));
    },
  };
  const store = createTavroDB({ loadDatabase: async () => database, markHadLibrary: () => {} });
  const [record] = await store.getAllSummaries();
  assert.equal(record.cover, null);
  assert.deepEqual(record.coversUnread, { cover: true, customCover: false });
  assert.ok(!Object.keys(record).includes('coversUnread'), 'the flags are not a field of the record');
  const listed = statements[0][0].split(', (cover IS')[0].replace(/^SELECT /, '').split(', ');
  assert.ok(listed.includes('title') && !listed.includes('cover') && !listed.includes('custom_cover'), 'no image column is read');

  const ids = Array.from({ length: 450 }, (_, i) => `x${i}`);
  const covers = await store.getCovers(ids);
  assert.equal(statements.length, 1 + 3, 'three reads of at most 200 ids');
  assert.deepEqual(covers.get('x3'), { cover: 'c-x3', customCover: 'mine' });
  assert.equal(covers.size, 450);
});
