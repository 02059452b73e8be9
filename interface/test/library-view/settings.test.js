// Reading-status filter and menu, cover mode and the reading list, on a page of their own.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, memoryStorage } from '../shell/support/page.js';
import { libraryFilters } from '../../app/library-view/render.js';
import { setOrganiserRefresh } from '../../app/library-view/refresh.js';
import { renderLibStatusFilter, setStatusFilter, setReadStatus, openReadStatusMenu, STATUS_MENU_ROWS } from '../../app/library-view/read-status.js';
import { setCoverMode, initCoverMode } from '../../app/library-view/cover-mode.js';
import { buildStatusPill } from '../../app/library-view/status-pill.js';
import { showMoveToFolderMenu } from '../../app/library-view/folder-controls.js';
import {
  _readlistKey,
  getReadingList,
  saveReadingList,
  toggleReadingListItem,
  buildHeartBtn,
  readlistCount,
  READING_LIST_KEY,
} from '../../app/library-view/reading-list.js';

let renders = 0;
beforeEach(() => {
  installPage({ markup: true });
  renders = 0;
  setOrganiserRefresh(async () => renders++);
  libraryFilters.readStatus = null;
});
afterEach(() => removePage());

test('status filter: built once, one active button, unknown values mean all books', () => {
  const bar = document.getElementById('lib-status-filter') ?? document.body.appendChild(Object.assign(document.createElement('div'), { id: 'lib-status-filter' }));
  renderLibStatusFilter();
  renderLibStatusFilter();
  const buttons = [...bar.querySelectorAll('.lib-status-fbtn')];
  assert.deepEqual(buttons.map((b) => b.textContent), ['All', '📌 To read', '📖 Reading', '✓ Read']);
  const active = () => buttons.filter((b) => b.classList.contains('active')).map((b) => b.textContent);
  assert.deepEqual(active(), ['All']);
  buttons[3].click();
  assert.equal(libraryFilters.readStatus, 'read');
  assert.deepEqual(active(), ['✓ Read']);
  setStatusFilter('finished');
  assert.equal(libraryFilters.readStatus, null);
  assert.deepEqual(active(), ['All']);
  assert.equal(renders, 2);
});

test('cover mode: stored, buttons and hint marked; a refused write keeps the mode for the run and says so', () => {
  const settings = { coverMode: 'art' };
  const stored = memoryStorage();
  assert.equal(setCoverMode('real', null, { settings, write: (v) => (stored.setItem('tavro_cover_mode', v), true) }), true);
  assert.equal(stored.getItem('tavro_cover_mode'), 'real');
  assert.equal(settings.coverMode, 'real');
  assert.deepEqual(['cover-art-btn', 'cover-real-btn'].map((id) => document.getElementById(id).classList.contains('active')), [false, true]);
  assert.equal(document.getElementById('cover-mode-hint').textContent, 'Real cover images where available');
  assert.equal(setCoverMode('odd', null, { settings, write: () => false }), false);
  assert.equal(settings.coverMode, 'art');
  assert.match(document.getElementById('notif').textContent, /could not be saved/);
  initCoverMode({ coverMode: 'real' });
  assert.equal(document.getElementById('cover-real-btn').classList.contains('active'), true);
  assert.equal(document.getElementById('cover-mode-hint').textContent, 'Real cover images where available');
});

test('status menu: rows in order with the current one marked; a choice writes; a refused write shows as failed', async () => {
  assert.deepEqual(STATUS_MENU_ROWS.map((r) => r.text), ['○  No tag', '📌  To read', '📖  Reading', '✓  Read']);
  const rows = new Map([['b1', { id: 'b1', readStatus: 'reading', title: 'T' }]]);
  const notices = [];
  let failing = false;
  const deps = {
    libGet: async (id) => rows.get(id) ?? null,
    libUpdate: async (id, change) => {
      const next = await change(rows.get(id) ?? null);
      if (failing) throw 'database is locked';
      if (next) rows.set(id, next);
      return next;
    },
    notify: (t) => notices.push(t),
    updateCount: () => notices.push('count'),
  };
  const pill = buildStatusPill(rows.get('b1'), (id, event) => openReadStatusMenu(id, event, deps));
  document.body.appendChild(pill);
  pill.click();
  await new Promise((r) => setTimeout(r, 5));
  const menu = document.querySelector('.lib-status-menu');
  assert.ok(menu);
  assert.deepEqual([...menu.querySelectorAll('.active')].map((b) => b.textContent), ['📖  Reading']);
  menu.querySelectorAll('button')[3].click();
  await new Promise((r) => setTimeout(r, 5));
  assert.equal(rows.get('b1').readStatus, 'read');
  assert.equal(document.querySelector('.lib-status-menu'), null);
  assert.deepEqual(notices, ['count', 'Tagged: Read']);

  failing = true;
  assert.equal(await setReadStatus('b1', 'want', deps), false);
  assert.equal(rows.get('b1').readStatus, 'read');
  assert.equal(notices.at(-1), 'Could not set the reading status — database is locked');
});

test('move menu: folder names stay text; the menu keeps inside the window', () => {
  const hostile = '<img src=x onerror="window.__pwned=1">';
  const moved = [];
  const menu = showMoveToFolderMenu('b1', 5000, 5000, { folders: () => ['Essays', hostile], move: (id, name) => moved.push([id, name]) });
  assert.equal(menu.querySelector('img'), null);
  const labels = [...menu.querySelectorAll('.folder-move-row')].map((r) => r.textContent);
  assert.deepEqual(labels, ['📁Essays', `📁${hostile}`, 'New folder…', 'No folder']);
  assert.equal(menu.style.left, `${innerWidth - 180}px`);
  menu.querySelectorAll('.folder-move-row')[1].click();
  menu.querySelectorAll('.folder-move-row')[3]?.click();
  assert.deepEqual(moved[0], ['b1', hostile]);
  assert.equal(document.getElementById('folder-move-menu'), null);
});

test('reading list: keys, toggling, every heart follows, a refused write changes nothing', async () => {
  const long = 'x'.repeat(250);
  assert.equal(_readlistKey({ source: 'gutenberg', id: null, url: '', title: 'Emma' }), 'gutenberg:Emma');
  assert.equal(_readlistKey({ source: 'arxiv', id: `${long}a` }), _readlistKey({ source: 'arxiv', id: `${long}b` }));
  assert.equal(_readlistKey({}), ':');

  localStorage.setItem(READING_LIST_KEY, '{bad');
  assert.deepEqual(getReadingList(), []);
  const item = { source: 'arxiv', id: '2401.00001', title: 'A "quoted" ] title', authors: ['A'] };
  const hearts = [buildHeartBtn(item), buildHeartBtn({ ...item })];
  document.body.append(...hearts);
  const deps = { updateCount: () => {}, afterChange: () => {}, now: () => 42 };
  assert.equal(toggleReadingListItem(item, deps), true);
  assert.deepEqual(getReadingList(), [{ ...item, savedAt: 42 }]);
  assert.deepEqual(hearts.map((h) => [h.textContent, h.classList.contains('saved'), h.title]), Array(2).fill(['♥', true, 'Remove from Saved']));
  assert.equal(await readlistCount({ readAll: async () => [{ readStatus: 'want' }, { readStatus: 'read' }] }), 2);
  assert.equal(await readlistCount({ readAll: async () => Promise.reject(new Error('db')) }), 1);

  const notices = [];
  assert.equal(toggleReadingListItem(item, { ...deps, write: () => false, notify: (t) => notices.push(t) }), null);
  assert.equal(getReadingList().length, 1);
  assert.equal(hearts[0].textContent, '♥');
  assert.deepEqual(notices, ['Could not save the reading list — storage refused the write']);

  assert.equal(toggleReadingListItem(item, deps), false);
  assert.deepEqual(getReadingList(), []);
  assert.equal(hearts[1].textContent, '♡');
  assert.equal(saveReadingList(undefined), true);
  assert.equal(localStorage.getItem(READING_LIST_KEY), '[]');
});
