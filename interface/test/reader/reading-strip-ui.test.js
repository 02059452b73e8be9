import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installReaderPage, removeReaderPage } from './support-page.js';
import { resetRecord } from '../shell/support/page.js';
import { state, createInitialState, displaySettings, createDisplaySettings } from '../../app/shell/state.js';
import { connectNeighbour } from '../../app/reader/neighbours.js';
import { registerPageDrawer } from '../../app/reader/page-drawers.js';
import { buildReadingStrip, clearReadingStrip, setReadingStrip, initStripSetting } from '../../app/reader/reading-strip-ui.js';

const disconnects = [];
function connect(name, operation) {
  disconnects.push(connectNeighbour(name, operation));
}

let drawn;
beforeEach(() => {
  installReaderPage();
  resetRecord(state, createInitialState());
  resetRecord(displaySettings, createDisplaySettings());
  drawn = [];
  registerPageDrawer('txt', (n) => drawn.push(n));
});
afterEach(() => {
  while (disconnects.length) disconnects.pop()();
  removeReaderPage();
});

const strip = () => document.getElementById('reading-strip');
const tabs = (cls) => [...strip().querySelectorAll(`.${cls}`)];
const labels = (cls) => tabs(cls).map((el) => el.textContent);

function library(count, cover = null) {
  return Array.from({ length: count }, (_, i) => ({ id: `book_${i}`, title: `Book ${i}`, name: `book_${i}.txt`, cover }));
}

function openTextBook(chapterCount, { libId = null, totalPages = 40 } = {}) {
  Object.assign(state, {
    fileName: 'my_long_story.txt',
    fileType: 'txt',
    bookTitle: '',
    _libId: libId,
    totalPages,
    currentPage: 1,
    readingMode: true,
    fullText: 'x'.repeat(100000),
    chapterTexts: Array.from({ length: chapterCount }, (_, i) => ({ title: i === 2 ? '' : `Chapter title ${i + 1}`, pos: i * 20000, text: 't' })),
  });
}

test('a library book: its tab with cover, its chapters, then the eight other books last opened', async () => {
  connect('libGet', async (id) => ({ id, cover: 'data:image/png;base64,AAAA' }));
  connect('libGetRecent', async (limit) => library(10).slice(0, limit));
  openTextBook(5, { libId: 'book_4' });
  await buildReadingStrip();
  const book = tabs('rs-book');
  assert.equal(book.length, 1);
  assert.ok(book[0].classList.contains('active'));
  assert.equal(book[0].querySelector('.rs-thumb img').getAttribute('src'), 'data:image/png;base64,AAAA');
  assert.equal(book[0].textContent, 'My Long Story');
  assert.deepEqual(labels('rs-label'), ['Chapters', 'Library']);
  assert.equal(labels('rs-chapter')[2], 'Ch.\u202F3');
  assert.equal(tabs('rs-chapter')[2].title, 'Chapter 3');
  assert.deepEqual(labels('rs-library'), ['Book 0', 'Book 1', 'Book 2', 'Book 3', 'Book 5', 'Book 6', 'Book 7', 'Book 8']);
  assert.equal(tabs('rs-library')[0].querySelector('.rs-thumb-placeholder svg').children.length, 1, 'library placeholder: an outline without lines');
  assert.ok(tabs('rs-chapter')[0].classList.contains('active'), 'page 1 marks the first chapter');

  // A chapter with a start offset goes to its fraction of the pages: 60,000 of 100,000 in 40 pages.
  tabs('rs-chapter')[3].click();
  assert.deepEqual(drawn, [24]);
  assert.ok(tabs('rs-chapter')[3].classList.contains('active'));
  tabs('rs-book')[0].click();
  assert.deepEqual(drawn, [24, 1]);
});

test('a book outside the library gets a placeholder with lines; one chapter gives no chapter section', async () => {
  connect('libGetRecent', async () => []);
  openTextBook(1);
  await buildReadingStrip();
  assert.equal(tabs('rs-book')[0].querySelector('.rs-thumb-placeholder svg').children.length, 3);
  assert.deepEqual([labels('rs-label'), tabs('rs-chapter').length], [[], 0]);
});

test('no book open: only the library section; an empty library and no book leave the strip empty', async () => {
  state.readingMode = true;
  connect('libGetRecent', async (limit) => library(3).slice(0, limit));
  await buildReadingStrip();
  assert.deepEqual([tabs('rs-book').length, labels('rs-label'), tabs('rs-library').length], [0, ['Library'], 3]);
  disconnects.pop()();
  connect('libGetRecent', async () => {
    throw new Error('locked');
  });
  await buildReadingStrip();
  assert.equal(strip().children.length, 0);
});

test('thirty chapters give 24 tabs, and a position in chapter 26 marks none', async () => {
  connect('libGetRecent', async () => []);
  openTextBook(30, { totalPages: 30 });
  state.currentPage = 26;
  await buildReadingStrip();
  assert.equal(tabs('rs-chapter').length, 24);
  assert.equal(strip().querySelectorAll('.rs-chapter.active').length, 0);
});

test('overlapping builds give one strip, that of the later build; emptying stops a build in flight', async () => {
  let releaseFirst;
  const first = new Promise((resolve) => (releaseFirst = resolve));
  let calls = 0;
  connect('libGetRecent', () => (++calls === 1 ? first : Promise.resolve(library(2))));
  state.readingMode = true;
  const older = buildReadingStrip();
  const newer = buildReadingStrip();
  await newer;
  releaseFirst(library(6));
  await older;
  assert.equal(tabs('rs-library').length, 2);
  assert.equal(labels('rs-label').length, 1, 'one Library section only');

  let releaseLate;
  disconnects.pop()();
  connect('libGetRecent', () => new Promise((resolve) => (releaseLate = resolve)));
  const late = buildReadingStrip();
  clearReadingStrip();
  releaseLate(library(3));
  await late;
  assert.equal(strip().children.length, 0);
});

test('the setting: stored as on/off, marks its button, and shows or hides the bar in reading mode', async () => {
  connect('libGetRecent', async (limit) => library(2).slice(0, limit));
  const bar = document.getElementById('reading-bar');
  state.readingMode = true;
  setReadingStrip(false);
  assert.equal(localStorage.getItem('tavro_reading_strip'), 'off');
  assert.ok(bar.classList.contains('hidden'));
  assert.ok(document.getElementById('strip-toggle-off').classList.contains('active'));
  assert.ok(!document.getElementById('strip-toggle-on').classList.contains('active'));
  setReadingStrip(true);
  assert.equal(localStorage.getItem('tavro_reading_strip'), 'on');
  assert.ok(!bar.classList.contains('hidden'));
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.equal(tabs('rs-library').length, 2);

  displaySettings.readingStrip = false;
  initStripSetting();
  assert.ok(document.getElementById('strip-toggle-off').classList.contains('active'));
});
