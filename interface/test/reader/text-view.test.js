// The text viewer and the page turns on the real page markup: drawing, the footer, the contents,
// navigation through the one set of turn operations, zoom, spread, progress and book links.
import { test, before, after, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installReaderPage, removeReaderPage } from './support-page.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { paginateTxt, renderTxtPage, buildTxtTOC, initTextView } from '../../app/reader/text-view.js';
import {
  prevPage,
  nextPage,
  goToPage,
  beforePageTurn,
  zoomIn,
  zoomOut,
  fitWidth,
  toggleSpread,
  setZoom,
  updateProgress,
  flushPendingPositionSave,
} from '../../app/reader/navigation-ui.js';
import { connectNeighbour } from '../../app/reader/neighbours.js';
import { provide, withdraw } from '../../app/shell/providers.js';

const words = (count, word = 'w') => Array.from({ length: count }, (_, i) => `${word}${i + 1}`).join(' ');
const byId = (id) => document.getElementById(id);
const footer = () => byId('txt-viewer').querySelector('.txt-pg-nav');
const footerButtons = () => [...footer().querySelectorAll('button')];

before(() => {
  installReaderPage();
  initTextView();
  // Typography changes redraw the page through the shell's provided drawer.
  provide('renderTxtPage', renderTxtPage);
});
after(() => {
  withdraw('renderTxtPage');
  removeReaderPage();
});
beforeEach(() => {
  Object.assign(state, createInitialState(), { fileType: 'txt', fileName: 'book.txt' });
});

function openText(text, chapters) {
  paginateTxt(text);
  buildTxtTOC(chapters);
  renderTxtPage(1);
}

test('pages of 600 words, drawn one at a time with their footer', () => {
  openText(words(1500));
  assert.equal(state.totalPages, 3);
  assert.equal(byId('page-total').textContent, '/ 3');
  assert.equal(byId('page-input').max, '3');
  assert.equal(byId('txt-viewer').style.display, 'block');
  const body = byId('txt-viewer').querySelector('.txt-page-body').textContent;
  assert.equal(body.trim().split(/\s+/).length, 600);
  assert.match(footer().textContent, /← Previous\s*Page 1 of 3\s*Next →/);
  assert.deepEqual(footerButtons().map((b) => b.disabled), [true, false]);
});

test('page numbers are clamped and the page box follows', () => {
  openText(words(40 * 600));
  const cases = [
    [0, 1],
    [-3, 1],
    [17, 17],
    [999, 40],
    [Number.NaN, 1],
  ];
  // Plain loops rather than subtests: the file's beforeEach would reset the reader between them.
  for (const [asked, shown] of cases) {
    renderTxtPage(asked);
    assert.equal(state.currentPage, shown, `page ${asked}`);
    assert.equal(byId('page-input').value, String(shown));
    assert.match(footer().textContent, new RegExp(`Page ${shown} of 40`));
  }
  renderTxtPage(999);
  assert.deepEqual(footerButtons().map((b) => b.disabled), [false, true], '"Next →" disabled on the last page');
});

test('text with markup characters is shown literally', () => {
  openText('A <b>bold</b> claim & more');
  const body = byId('txt-viewer').querySelector('.txt-page-body');
  assert.equal(body.querySelector('b'), null);
  assert.equal(body.textContent, 'A <b>bold</b> claim & more');
});

test('turns go through one set of operations, hooks first, and log only real moves', () => {
  const log = [];
  const undo = [
    connectNeighbour('recordPageTurn', () => log.push(`leave ${state.currentPage}`)),
    beforePageTurn(() => log.push('hook')),
  ];
  try {
    openText(words(1800));
    prevPage();
    assert.deepEqual(log, ['hook'], 'page 1: previous does nothing and logs nothing');
    footerButtons()[1].click();
    assert.equal(state.currentPage, 2);
    nextPage();
    assert.equal(state.currentPage, 3);
    nextPage();
    assert.equal(state.currentPage, 3, 'the last page stays');
    goToPage(Number.parseInt('', 10));
    goToPage(1);
    assert.equal(state.currentPage, 1);
    assert.deepEqual(log, ['hook', 'hook', 'leave 1', 'hook', 'leave 2', 'hook', 'leave 3']);
  } finally {
    for (const off of undo) off();
  }
});

test('the contents list chapters, or every few pages, and a click shows the page', () => {
  openText(words(100 * 600));
  let items = [...byId('toc-list').querySelectorAll('.toc-item')];
  assert.equal(items.length, 13);
  assert.deepEqual([items[0], items[1], items.at(-1)].map((i) => i.textContent), ['Page 11', 'Page 99', 'Page 9797']);

  const chapters = Array.from({ length: 10 }, (_, k) => ({ title: k === 3 ? '<i>Odd</i> & title' : `Chapter ${k}` }));
  paginateTxt(words(1800));
  buildTxtTOC(chapters);
  items = [...byId('toc-list').querySelectorAll('.toc-item')];
  assert.equal(items[3].querySelector('.toc-title').textContent, '<i>Odd</i> & title');
  assert.equal(items[9].querySelector('.toc-pg').textContent, '4');
  items[9].click();
  assert.equal(state.currentPage, 3, 'past the end shows the last page');
});

test('progress line, statistic and the delayed save of a library book', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const saves = [];
  const off = connectNeighbour('updateLibraryProgress', (position) => saves.push(position));
  try {
    state._sessionStart = Date.now();
    state._pageTimes = [];
    openText(words(1800));
    renderTxtPage(2);
    assert.equal(byId('progress-bar').style.width, '67%');
    assert.equal(byId('stat-pct').textContent, '67%');
    assert.deepEqual(state._pageTimes.map((v) => v.page), [1, 2]);
    t.mock.timers.tick(3000);
    assert.deepEqual(saves, [], 'a book outside the library writes nothing');

    state._libId = 'lib_1';
    updateProgress();
    renderTxtPage(3);
    t.mock.timers.tick(2999);
    assert.deepEqual(saves, []);
    t.mock.timers.tick(1);
    assert.deepEqual(saves, [{ libId: 'lib_1', page: 3 }]);
    renderTxtPage(1);
    flushPendingPositionSave();
    assert.deepEqual(saves.at(-1), { libId: 'lib_1', page: 1 });
  } finally {
    off();
  }
});

test('zoom on text pages steps the font size within 11 to 28 px', () => {
  openText(words(50));
  const cases = [
    ['txt', 17, zoomIn, 18],
    ['docx', 28, zoomIn, 28],
    ['mobi', 12, zoomOut, 11],
    ['fb2', 11, zoomOut, 11],
  ];
  for (const [fileType, from, step, to] of cases) {
    Object.assign(state, { fileType, fontSize: from });
    step();
    assert.equal(state.fontSize, to, `${fileType} from ${from}px`);
    assert.equal(byId('fs-val').textContent, `${to}px`);
    assert.match(byId('txt-viewer').querySelector('.txt-page').getAttribute('style'), new RegExp(`font-size:${to}px`));
  }
});

test('zoom, fit and spread on kinds that are not text', () => {
  Object.assign(state, { fileType: 'cbz', zoom: 1 });
  zoomIn();
  zoomIn();
  zoomIn();
  assert.equal(byId('zoom-val').textContent, '145%');
  setZoom(3);
  zoomIn();
  assert.equal(state.zoom, 3);

  state.fileType = 'txt';
  fitWidth();
  assert.equal(byId('notif').textContent, 'Use the Aa panel to adjust text size and width');
  assert.ok(byId('type-drawer').classList.contains('open'));

  state.fileType = 'epub';
  toggleSpread();
  assert.equal(byId('notif').textContent, 'Spread mode is for PDF only');
  assert.equal(state.spreadMode, false);
  state.fileType = 'txt';
  toggleSpread();
  assert.equal(state.spreadMode, true);
  assert.ok(byId('spread-btn').classList.contains('active'));
  toggleSpread();
});

test('links in book markup scroll inside the viewer or go to the desktop opener', () => {
  const opened = [];
  globalThis.TavroNative = { openUrl: async (url) => opened.push(url) };
  const html = [
    '<p><a href="#note-1">1</a> <a href="https://example.org/">web</a> <a href="mailto:a@example.org">mail</a> <a href="other.html">rel</a></p>',
    ...Array.from({ length: 8 }, (_, i) => `<p>filler ${i}</p>`),
    '<p id="note-1">the note</p>',
  ].join('');
  state.fileType = 'docx';
  paginateTxt('raw', html);
  renderTxtPage(1);
  const link = (href) => byId('txt-viewer').querySelector(`a[href="${href}"]`);
  const clicks = ['https://example.org/', 'mailto:a@example.org', 'other.html'].map((href) => {
    const event = new window.MouseEvent('click', { bubbles: true, cancelable: true });
    link(href).dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.deepEqual(clicks, [true, true, true], 'no link navigates the window');
  assert.deepEqual(opened, ['https://example.org/', 'mailto:a@example.org']);
  link('#note-1').click();
  assert.equal(state.currentPage, 2, 'a fragment on another page shows that page');
  assert.ok(byId('txt-viewer').querySelector('#note-1'));
});
