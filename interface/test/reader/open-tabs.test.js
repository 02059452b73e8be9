import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installReaderPage, removeReaderPage } from './support-page.js';
import { resetRecord } from '../shell/support/page.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { connectNeighbour } from '../../app/reader/neighbours.js';
import { sessionFileCache } from '../../app/documents/neighbours.js';
import { currentBookKey, parseStoredTabs, pruneToLibrary, upsertTab, tabTakingPlace } from '../../app/reader/open-tabs.js';
import {
  registerOpenTab,
  loadTabsFromStorage,
  switchToTab,
  closeTab,
  openTabsSnapshot,
  resetOpenTabs,
  REOPEN_FAILED_NOTICE,
} from '../../app/reader/open-tabs-ui.js';

const disconnects = [];
function connect(name, operation) {
  disconnects.push(connectNeighbour(name, operation));
}

beforeEach(() => {
  installReaderPage();
  resetRecord(state, createInitialState());
  resetOpenTabs();
  sessionFileCache.clear();
});
afterEach(() => {
  while (disconnects.length) disconnects.pop()();
  sessionFileCache.clear();
  removeReaderPage();
});

const tabIds = () => openTabsSnapshot().tabs.map((t) => t.id);
const rowTabs = () => [...document.querySelectorAll('#tab-strip .tv-tab')];

// Opens a document the way a loader leaves it, then registers its tab as the post-load update does.
function openBook(fileName, { libId = null, title = '', fileType = 'txt', bytes = new Uint8Array(7) } = {}) {
  Object.assign(state, { fileName, bookTitle: title, fileType, _libId: libId, currentFile: { name: fileName, size: bytes.length }, currentAB: bytes });
  registerOpenTab();
}

test('currentBookKey: library id, else name and size of the file, else of the bytes, else none', () => {
  const cases = [
    [{ _libId: 'lib_1', fileName: 'a.pdf', currentFile: { size: 10 } }, 'lib_1'],
    [{ fileName: 'My Book.pdf', currentFile: { size: 10 }, currentAB: new Uint8Array(3) }, 'my_book_pdf_10'],
    [{ fileName: 'My Book.pdf', currentFile: null, currentAB: new Uint8Array(3) }, 'my_book_pdf_3'],
    [{ fileName: 'My Book.pdf', currentFile: null, currentAB: null }, 'my_book_pdf_0'],
    [{ fileName: '', _libId: null }, null],
  ];
  for (const [fields, expected] of cases) assert.equal(currentBookKey({ ...createInitialState(), ...fields }), expected, JSON.stringify(fields));
});

test('stored tabs: anything but a list of tabs gives no tabs and no error', () => {
  for (const text of [null, '', 'not json', '{"id":"a"}', '"tabs"', '42', 'null']) assert.deepEqual(parseStoredTabs(text), [], String(text));
  assert.deepEqual(parseStoredTabs('[{"id":"a","title":"A","fileType":"pdf"},7,{"title":"no id"},{"id":"a","title":"again"},{"id":"b"}]'), [
    { id: 'a', title: 'A', fileType: 'pdf' },
    { id: 'b', title: '', fileType: '' },
  ]);
});

test('list rules: pruning keeps library order, an existing tab keeps its place, the right neighbour takes over', () => {
  const tabs = [{ id: 'a' }, { id: 'x' }, { id: 'b' }];
  assert.deepEqual(pruneToLibrary(tabs, [{ id: 'b' }, { id: 'a' }]), { tabs: [{ id: 'a' }, { id: 'b' }], dropped: true });
  assert.equal(pruneToLibrary(tabs, [{ id: 'a' }, { id: 'x' }, { id: 'b' }]).dropped, false);
  assert.deepEqual(upsertTab([{ id: 'a', title: 'old', fileType: 'txt' }, { id: 'b' }], { id: 'a', title: 'new', fileType: 'pdf' }), [
    { id: 'a', title: 'new', fileType: 'pdf' },
    { id: 'b' },
  ]);
  assert.equal(tabTakingPlace([{ id: 'a' }, { id: 'c' }], 1).id, 'c');
  assert.equal(tabTakingPlace([{ id: 'a' }, { id: 'b' }], 2).id, 'b');
  assert.equal(tabTakingPlace([], 0), null);
});

test('registering: the row appears with the second book, the last active; reopening keeps one tab; cache shares the bytes', () => {
  openBook('one.txt');
  assert.ok(document.getElementById('tab-strip').classList.contains('hidden'), 'one tab: no row');
  const bytes = new Uint8Array(9);
  openBook('two.pdf', { title: '<b>Two</b>', fileType: 'pdf', bytes });
  assert.ok(!document.getElementById('tab-strip').classList.contains('hidden'));
  assert.deepEqual(
    rowTabs().map((el) => [el.querySelector('.tv-tab-type').textContent, el.querySelector('.tv-tab-name').textContent, el.classList.contains('active')]),
    [['TXT', 'One', false], ['PDF', '<b>Two</b>', true]],
  );
  assert.equal(rowTabs()[1].querySelector('b'), null, 'titles are text, not markup');
  assert.equal(sessionFileCache.get('two_pdf_9').ab, bytes, 'the tab keeps the very bytes the open holds');

  openBook('one.txt', { title: 'One, retitled' });
  assert.deepEqual(tabIds(), ['one_txt_7', 'two_pdf_9']);
  assert.equal(openTabsSnapshot().activeId, 'one_txt_7');
  assert.equal(rowTabs()[0].querySelector('.tv-tab-name').textContent, 'One, retitled');
  assert.deepEqual(JSON.parse(localStorage.getItem('tavro_open_tabs')).map((t) => t.id), ['one_txt_7', 'two_pdf_9']);
});

test('switching: the active tab does nothing, a library book reopens from the library, a run file through loadFile', async () => {
  const opened = [];
  const loaded = [];
  connect('libGet', async (id) => (id === 'lib_b' ? { id } : null));
  connect('openFromLibrary', async (id) => opened.push(id));
  openBook('a.txt');
  openBook('b.txt', { libId: 'lib_b' });
  openBook('c.txt');
  assert.equal(await switchToTab('c_txt_7', { open: (f) => loaded.push(f) }), 'active');
  assert.equal(await switchToTab('lib_b', { open: (f) => loaded.push(f) }), 'library');
  assert.equal(await switchToTab('a_txt_7', { open: (f) => loaded.push(f) }), 'session');
  assert.deepEqual([opened, loaded.map((f) => f.name)], [['lib_b'], ['a.txt']]);
  assert.equal(openTabsSnapshot().activeId, 'c_txt_7', 'active changes only when the book has loaded');
});

test('closing: a tab not active leaves the book; the active middle tab opens its right neighbour, the last its left', async () => {
  const loaded = [];
  const open = (file) => loaded.push(file.name);
  openBook('a.txt');
  openBook('b.txt');
  openBook('c.txt');
  openBook('d.txt');
  await closeTab('d_txt_7', { open });
  // d was active: its left neighbour opens.
  assert.deepEqual(loaded, ['c.txt']);
  openBook('c.txt');
  openBook('b.txt');
  await closeTab('b_txt_7', { open });
  assert.deepEqual(loaded, ['c.txt', 'c.txt'], 'the right neighbour of the active middle tab');
  await closeTab('a_txt_7', { open });
  assert.deepEqual(loaded, ['c.txt', 'c.txt'], 'a tab not active: nothing reopens');
  assert.deepEqual(tabIds(), ['c_txt_7']);
  assert.ok(document.getElementById('tab-strip').classList.contains('hidden'), 'one tab left: no row');
  await closeTab('nothing', { open });
});

test('a tab that cannot be reopened is closed with the notice; closing goes on to the next one', async () => {
  const loaded = [];
  const open = (file) => loaded.push(file.name);
  openBook('a.txt');
  openBook('b.txt');
  openBook('c.txt');
  openBook('d.txt');
  sessionFileCache.delete('c_txt_7');
  assert.equal(await switchToTab('c_txt_7', { open }), 'failed');
  assert.equal(document.getElementById('notif')?.textContent, REOPEN_FAILED_NOTICE);
  assert.deepEqual(tabIds(), ['a_txt_7', 'b_txt_7', 'd_txt_7']);

  sessionFileCache.delete('d_txt_7');
  openBook('b.txt');
  // b is active; d, which takes its place, cannot be reopened and goes too, so a, before it, opens.
  await closeTab('b_txt_7', { open });
  assert.deepEqual([tabIds(), loaded], [['a_txt_7'], ['a.txt']]);
});

test('start-up: only library books keep their tabs; an unreadable library keeps the list as stored', async () => {
  localStorage.setItem('tavro_open_tabs', JSON.stringify([{ id: 'lib_a', title: 'A', fileType: 'pdf' }, { id: 'loose_txt_5', title: 'Loose', fileType: 'txt' }, { id: 'lib_b', title: 'B', fileType: 'epub' }]));
  const disconnect = connectNeighbour('libGetSummariesByIds', async () => {
    throw new Error('database locked');
  });
  await loadTabsFromStorage();
  assert.deepEqual(tabIds(), ['lib_a', 'loose_txt_5', 'lib_b']);
  disconnect();

  resetOpenTabs();
  connect('libGetSummariesByIds', async (ids) => [{ id: 'lib_b' }, { id: 'lib_a' }].filter((record) => ids.includes(record.id)));
  await loadTabsFromStorage();
  assert.deepEqual(tabIds(), ['lib_a', 'lib_b']);
  assert.equal(openTabsSnapshot().activeId, null, 'no tab is active until a book loads');
  assert.deepEqual(JSON.parse(localStorage.getItem('tavro_open_tabs')).map((t) => t.id), ['lib_a', 'lib_b'], 'the pruned list is stored');
  assert.equal(rowTabs().length, 2);

  localStorage.setItem('tavro_open_tabs', '{"not":"a list"}');
  resetOpenTabs();
  await loadTabsFromStorage();
  assert.deepEqual(tabIds(), []);
});
