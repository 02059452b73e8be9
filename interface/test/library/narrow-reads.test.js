// The reads of the paths that run often (an open's fingerprint look-up, the start-up card and
// offer, the reading strip, the saved tabs, the sessions list, library search) ask the database for
// the rows they need; on a real SQLite file with the host's migrations each gives what the same
// path found when it read every record.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTavroDB } from '../../app/library/db.js';
import { createFullTextCopies } from '../../app/search/full-text-copies.js';
import { searchLibrary } from '../../app/search/library-search.js';
import { pickResumption } from '../../app/reading-record/resumption.js';
import { libraryTitleMap } from '../../app/reading-record/session-list.js';
import { otherLibraryBooks, MAX_LIBRARY_TABS } from '../../app/reader/reading-strip.js';
import { pruneToLibrary } from '../../app/reader/open-tabs.js';
import { openSqliteFile, libraryMigrationsSql } from '../search/sqlite-file.js';

const NOW = 1_700_000_000_000;
const file = openSqliteFile({ schema: libraryMigrationsSql() });
const store = createTavroDB({ loadDatabase: async () => file.db, markHadLibrary: () => {} });
const copies = createFullTextCopies({ db: async () => file.db });

// Forty records: shared fingerprints, equal open times, read and unread books, a title left empty,
// covers on some, and a full-text copy on every third.
const RECORDS = Array.from({ length: 40 }, (_, i) => ({
  id: `lib_${i}`,
  name: i === 7 ? 'shared-name.pdf' : `book-${i}.pdf`,
  title: i % 9 === 4 ? '' : `Book ${i}`,
  fileType: 'pdf',
  lastOpened: NOW - Math.floor(i / 2) * 60_000,
  lastPage: i % 4 === 0 ? 1 : 3 + i,
  totalPages: i % 5 === 0 ? 0 : 100 + i,
  contentHash: `hash_${i % 6}`,
  cover: i % 3 === 0 ? `data:image/png;base64,${'A'.repeat(2000)}${i}` : null,
}));

test.before(async () => {
  for (const record of RECORDS) await store.put(record);
  for (const record of RECORDS.filter((_, i) => i % 3 === 1)) {
    const n = Number(record.id.slice(4));
    await copies.save(record.id, `Opening words of ${record.title || record.name}, a book of the bench. ${'The whale swam far away from the ship today. '.repeat(n)} The end came at last for book ${n}.`);
  }
});
test.after(() => file.close());

const ids = (records) => records.map((record) => record?.id ?? null);

test('fingerprint, resumption card, sample offer and strip: the same records as from every record', async () => {
  const all = await store.getAll();
  for (const hash of ['hash_0', 'hash_3', 'hash_5', 'nowhere', '']) {
    const expected = all.find((record) => record.contentHash === hash)?.id ?? null;
    assert.equal((await store.findByFingerprint(hash))?.id ?? null, expected, hash);
  }
  for (const now of [NOW + 3_600_000, NOW + 30_000]) {
    assert.equal(pickResumption(await store.getResumable(), now)?.id ?? null, pickResumption(all, now)?.id ?? null, `resumption at ${now}`);
  }
  const recent = await store.getRecent(MAX_LIBRARY_TABS + 1);
  assert.deepEqual(recent, all.slice(0, MAX_LIBRARY_TABS + 1), 'the most recent records, every column');
  for (const openId of ['lib_0', 'lib_5', 'lib_39', null]) {
    assert.deepEqual(ids(otherLibraryBooks(recent, openId)), ids(otherLibraryBooks(all, openId)), `strip with ${openId} open`);
  }
  assert.equal((await store.getRecent(1)).length, 1, 'the sample offer sees a book');
});

test('saved tabs and sessions list: the records among the keys asked for', async () => {
  const all = await store.getAll();
  const tabs = [{ id: 'lib_3' }, { id: 'loose_txt_9' }, { id: 'lib_31' }, { id: 'lib_0' }];
  const present = await store.getSummariesByIds(tabs.map((tab) => tab.id));
  assert.deepEqual(pruneToLibrary(tabs, present), pruneToLibrary(tabs, all));
  assert.equal(present.some((record) => 'cover' in record && record.cover), false, 'no covers read');
  assert.deepEqual(await store.getSummariesByIds([]), []);

  const keys = ['lib_4', 'shared-name.pdf', 'book-12.pdf', 'lib_38', 'unknown'];
  const narrow = libraryTitleMap(await store.getTitles(keys));
  const wide = libraryTitleMap(all);
  for (const key of keys) assert.equal(narrow.get(key), wide.get(key), key);
});

test('library search over the books with copies finds what a search over every record finds', async () => {
  const all = await store.getAll();
  const targets = await copies.searchTargets();
  assert.deepEqual(ids(targets), ids(all.filter((_, i) => Number(all[i].id.slice(4)) % 3 === 1)), 'books with a copy, most recent first');
  for (const query of ['whale', 'the end came', 'opening words', 'absent words']) {
    const wide = await searchLibrary(all, query, { copies });
    const narrow = await searchLibrary(targets, query, { copies });
    assert.deepEqual(narrow, wide, query);
  }
});

test('the start-up counts: the number of records and of those wanted, as counting every record gave', async () => {
  const all = await store.getAll();
  assert.equal(await store.count(), all.length);
  await store.put({ ...all[2], readStatus: 'want' });
  await store.put({ ...all[5], readStatus: 'want' });
  await store.put({ ...all[6], readStatus: 'read' });
  const after = await store.getAll();
  for (const status of ['want', 'read', 'reading']) {
    assert.equal(await store.countWithStatus(status), after.filter((record) => record.readStatus === status).length, status);
  }
  const empty = openSqliteFile({ schema: libraryMigrationsSql() });
  try {
    const none = createTavroDB({ loadDatabase: async () => empty.db, markHadLibrary: () => {} });
    assert.equal(await none.count(), 0);
    assert.equal(await none.countWithStatus('want'), 0);
  } finally {
    empty.close();
  }
});
