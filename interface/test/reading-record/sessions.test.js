// Reading sessions: when they start and end, what a stored session holds and where, the bound of the
// page-visit log, the reader's reset filing the session under the old book, and the list's rows.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, memoryStorage } from '../shell/support/page.js';
import { state } from '../../app/shell/state.js';
import { resetReader } from '../../app/documents/load-file.js';
import { provideNeighbour, withdrawNeighbour } from '../../app/documents/neighbours.js';
import { startSession, endSession, recordPageTurn, appendTrimmedVisit } from '../../app/reading-record/sessions.js';
import { gatherSessions, liveRow, sessionListRows, libraryTitleMap, sessionLengthText } from '../../app/reading-record/session-list.js';

const MIN = 60000;
const T0 = Date.UTC(2024, 4, 10, 10, 0, 0);
const stored = (storage, key) => JSON.parse(storage.getItem(`tavro_sess_${key}`));

beforeEach(() => {
  installPage({ markup: true });
  resetReader();
  Object.assign(state, { fileName: 'moby.txt', bookTitle: 'Moby', _libId: null, currentPage: 3 });
});

afterEach(() => {
  endSession({ storage: memoryStorage() });
  delete globalThis.tavroCloudScheduleSync;
  withdrawNeighbour('endSession');
  removePage();
});

test('a session starts once, logs its first page, and is stored with its length, pages and title', () => {
  const storage = memoryStorage();
  let syncs = 0;
  globalThis.tavroCloudScheduleSync = () => (syncs += 1);
  startSession({ now: T0 });
  startSession({ now: T0 + 5 * MIN });
  assert.equal(state._sessionStart, T0, 'the second start does nothing');
  assert.deepEqual(state._pageTimes, [{ page: 3, ts: T0 }]);
  assert.ok(state._sessionTimer, 'the list refreshes while the session runs');

  state.currentPage = 9;
  endSession({ now: T0 + 7 * MIN + 20000, storage });
  assert.deepEqual(stored(storage, 'moby.txt'), [{ date: T0, duration: 7, startPage: 3, endPage: 9, pages: 6, bookTitle: 'Moby' }]);
  assert.deepEqual([state._sessionStart, state._pageTimes, state._sessionTimer, syncs], [null, [], null, 1]);

  endSession({ now: T0 + 8 * MIN, storage });
  assert.equal(syncs, 1, 'ending with no session running does nothing');
});

test('short sessions count 0 minutes, the library id is the key, and 20 are kept per book', () => {
  const storage = memoryStorage({ tavro_sess_other: '[{"date":1,"duration":1,"startPage":1,"endPage":1,"pages":0,"bookTitle":"x"}]' });
  Object.assign(state, { _libId: 'moby_txt_99', bookTitle: '', currentPage: 4 });
  for (let i = 0; i < 21; i += 1) {
    startSession({ now: T0 + i * MIN });
    endSession({ now: T0 + i * MIN + 29000, storage });
  }
  const list = stored(storage, 'moby_txt_99');
  assert.equal(list.length, 20);
  assert.equal(list[0].date, T0 + 20 * MIN, 'newest first');
  assert.equal(list[19].date, T0 + MIN, 'the oldest one is pushed out');
  assert.deepEqual([list[0].duration, list[0].pages, list[0].bookTitle], [0, 0, 'moby.txt']);
  assert.equal(stored(storage, 'other').length, 1, 'other books are untouched');
});

test('a stored list that is not a list of sessions is left alone and the record dropped', () => {
  for (const bad of ['not json', '{"a":1}']) {
    const storage = memoryStorage({ 'tavro_sess_moby.txt': bad });
    startSession({ now: T0 });
    endSession({ now: T0 + MIN, storage });
    assert.equal(storage.getItem('tavro_sess_moby.txt'), bad);
    assert.equal(state._sessionStart, null, 'the session ends all the same');
  }
  const full = memoryStorage({}, { failWrites: true });
  startSession({ now: T0 });
  assert.doesNotThrow(() => endSession({ now: T0 + MIN, storage: full }));
});

test('the page-visit log keeps its newest 100 once a page turn takes it past 200', () => {
  let log = [];
  for (let page = 1; page <= 200; page += 1) log = appendTrimmedVisit(log, page, page);
  assert.equal(log.length, 200);
  log = appendTrimmedVisit(log, 201, 201);
  assert.equal(log.length, 100);
  assert.deepEqual([log[0].page, log[99].page], [102, 201]);

  const storage = memoryStorage();
  startSession({ now: T0 });
  for (let page = 3; page < 250; page += 1) {
    state.currentPage = page;
    recordPageTurn({ now: T0 + page });
  }
  assert.ok(state._pageTimes.length <= 200);
  state.currentPage = 250;
  endSession({ now: T0 + MIN, storage });
  const [record] = stored(storage, 'moby.txt');
  assert.equal(record.startPage, state._pageTimes[0]?.page ?? record.startPage);
  assert.ok(record.startPage > 3, `a trimmed log starts later than the session: ${record.startPage}`);
  assert.equal(record.pages, 250 - record.startPage);

  state.currentPage = 7;
  recordPageTurn();
  assert.deepEqual(state._pageTimes, [], 'no session, no logging');
});

test('the reader reset stores the session under the old book, with its title and page', () => {
  const storage = memoryStorage();
  provideNeighbour('endSession', () => endSession({ now: T0 + 3 * MIN, storage }));
  Object.assign(state, { _libId: 'old_book_1', fileName: 'old.epub', bookTitle: 'Old Book', currentPage: 5 });
  startSession({ now: T0 });
  state.currentPage = 12;
  resetReader();
  assert.deepEqual(stored(storage, 'old_book_1'), [{ date: T0, duration: 3, startPage: 5, endPage: 12, pages: 7, bookTitle: 'Old Book' }]);
  assert.deepEqual([state._sessionStart, state._pageTimes, state._libId, state.currentPage], [null, [], null, 1]);
});

test('the list: records that are not sessions are skipped, an unreadable list ends the walk', () => {
  const good = (date, title) => ({ date, duration: 5, startPage: 1, endPage: 4, pages: 3, bookTitle: title });
  const storage = globalThis.localStorage;
  storage.setItem('tavro_sess_a', JSON.stringify([good(T0, 'A'), null, 'x', { date: 'soon' }, good(T0 - 2 * 3600e3, 'A')]));
  storage.setItem('tavro_sess_b', JSON.stringify([good(T0 - 3600e3, 'B')]));
  storage.setItem('tavro_sess_c', JSON.stringify({ not: 'a list' }));
  storage.setItem('tavro_other', 'ignored');
  const rows = gatherSessions(storage);
  assert.deepEqual(rows.map((r) => `${r.bookKey}@${r.date}`), [`a@${T0}`, `b@${T0 - 3600e3}`, `a@${T0 - 7200e3}`]);

  // Stored sessions A 10:00, B 09:00, A 08:00 of books not open: title A, A, title B, B, A.
  const drawn = sessionListRows(rows, new Map(), { openKey: '', now: T0 });
  assert.deepEqual(drawn.map((r) => (r.kind === 'title' ? `title ${r.title}` : 'session')), ['title A', 'session', 'title B', 'session', 'session']);
  assert.ok(drawn.every((r) => r.kind !== 'title' || !r.open));

  storage.setItem('tavro_sess_a', '{broken');
  assert.ok(gatherSessions(storage).length <= 1, 'rows after an unreadable list are not collected');
});

test('the live row, titles from the library and the length text', () => {
  Object.assign(state, { _libId: 'lib1', bookTitle: '', fileName: 'f.pdf', currentPage: 8 });
  startSession({ now: T0 });
  state.currentPage = 10;
  const live = liveRow(state, T0 + 10000);
  assert.deepEqual([live.duration, live.startPage, live.endPage, live.pages, live.bookKey, live.bookTitle], [1, 8, 10, 2, 'lib1', 'f.pdf']);
  const titles = libraryTitleMap([{ id: 'lib2', name: 'two.epub', title: '' }, { id: 'lib3', name: 'three.pdf', title: 'A title that is much longer than the row allows' }]);
  const rows = sessionListRows(
    [live, { bookKey: 'lib2', date: T0 - 1, duration: 65, pages: 0, endPage: 1 }, { bookKey: 'lib3', date: T0 - 2, duration: 2, pages: 1, endPage: 3 }],
    titles,
    { openKey: 'lib1', now: T0 },
  );
  assert.deepEqual(
    rows.filter((r) => r.kind === 'title').map((r) => [r.title, r.open, r.live]),
    [['f.pdf', true, true], ['two.epub', false, false], ['A title that is much longe…', false, false]],
  );
  assert.equal(rows[1].when, 'Now');
  assert.deepEqual([sessionLengthText({ duration: 65, pages: 0 }), sessionLengthText({ duration: 0, pages: 2, endPage: 9 })], ['1h 5m', '0 min · p.9']);
});
