import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { buildLibraryWindow } from '../../app/library-view/window.js';
import { renderLibrary, libraryView, WHOLE_LIBRARY_BOOKS } from '../../app/library-view/render.js';

beforeEach(() => {
  installPage({ markup: true });
  buildLibraryWindow();
  libraryView.view = 'grid';
  libraryView.grouped = true;
});
afterEach(() => removePage());

const titles = () => [...document.querySelectorAll('#lib-content .lib-card-title')].map((n) => n.textContent);

test('an older render that finishes last never writes over a newer one', async () => {
  let releaseOld;
  const oldRead = new Promise((resolve) => (releaseOld = resolve));
  const older = renderLibrary({ readAll: () => oldRead });
  const newer = renderLibrary({ readAll: async () => [{ id: 'n', title: 'Newer', fileType: 'txt' }] });
  await newer;
  releaseOld([{ id: 'o', title: 'Older', fileType: 'txt' }]);
  await older;
  assert.deepEqual(titles(), ['Newer']);
  assert.equal(document.getElementById('lib-count').textContent, '1 book');
});

test('empty state, flat view of one book, sections with counts and a failed read', async () => {
  await renderLibrary({ readAll: async () => [] });
  assert.equal(document.getElementById('lib-empty').hidden, false);
  assert.equal(document.getElementById('lib-content').hidden, true);
  assert.equal(document.getElementById('lib-count').textContent, '');

  await renderLibrary({ readAll: async () => [{ id: 'a', title: 'War and Peace', fileType: 'epub' }] });
  assert.equal(document.querySelector('#lib-content .lib-section'), null, 'one book: no section header');
  assert.deepEqual(titles(), ['War and Peace']);

  await renderLibrary({
    readAll: async () => [
      { id: 'a', title: 'War and Peace', fileType: 'epub' },
      { id: 'b', title: 'Plain', fileType: 'md' },
      { id: 'c', title: 'Battle', fileType: 'pdf' },
    ],
  });
  const sections = [...document.querySelectorAll('#lib-content .lib-section')].map((s) => [
    s.querySelector('.lib-section-name').textContent,
    s.querySelector('.lib-section-count').textContent,
    s.querySelector('.lib-folder-icon').classList.contains('lib-folder-war'),
  ]);
  assert.deepEqual(sections, [['War & Conflict', '2', true], ['Uncategorised', '1', false]]);
  assert.equal(document.getElementById('lib-empty').hidden, true);
  const first = document.querySelector('.lib-section');
  first.querySelector('.lib-section-header').click();
  assert.ok(first.classList.contains('collapsed'));

  await renderLibrary({ readAll: async () => Promise.reject(new Error('locked')) });
  assert.equal(document.getElementById('lib-empty').hidden, false);
});

const many = (prefix, n) => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}`, title: `${prefix} ${i}`, fileType: 'txt', lastOpened: n - i }));
const shownIds = () => [...document.querySelectorAll('#lib-content .lib-card, #lib-content .lib-row')].map((c) => c.dataset.bookId);

test('a large library builds only its first cards while the window has no layout, never an older render’s', async () => {
  libraryView.grouped = false;
  await renderLibrary({ readAll: async () => many('old', 300) });
  const first = shownIds();
  assert.ok(first.length > 0 && first.length < 300, `first cards only (${first.length})`);
  await renderLibrary({ readAll: async () => many('new', 200) });
  await new Promise((r) => setTimeout(r, 100));
  const ids = shownIds();
  assert.deepEqual(ids, many('new', 200).slice(0, ids.length).map((r) => r.id), 'the first cards, in the sorted order');
  assert.equal(document.getElementById('lib-count').textContent, '200 books');
  const small = many('few', 7);
  await renderLibrary({ readAll: async () => small });
  assert.deepEqual(shownIds(), small.map((r) => r.id), 'a small library is built whole');
});

// A stand-in layout: the body shows 690 px and the list lies `scrolled` px above its top.
function fakeLayout() {
  const proto = window.HTMLElement.prototype;
  const saved = { rect: proto.getBoundingClientRect, rects: proto.getClientRects };
  const layout = { scrolled: 0 };
  proto.getBoundingClientRect = function () {
    return { top: this.classList.contains('lib-list') ? -layout.scrolled : 0, left: 0, width: 600, height: 0 };
  };
  proto.getClientRects = () => [{}];
  const body = document.getElementById('lib-body');
  Object.defineProperty(body, 'clientHeight', { configurable: true, value: 690 });
  layout.scrollTo = (px) => {
    layout.scrolled = px;
    body.dispatchEvent(new window.Event('scroll'));
  };
  layout.restore = () => Object.assign(proto, { getBoundingClientRect: saved.rect, getClientRects: saved.rects });
  return layout;
}

test('a list builds the rows near the view, follows the scroll in order, and keeps the focused row', async (t) => {
  const layout = fakeLayout();
  t.after(() => layout.restore());
  libraryView.grouped = false;
  libraryView.view = 'list';
  const records = many('b', 1000);
  await renderLibrary({ readAll: async () => records });
  const ids = (from, to) => records.slice(from, to).map((r) => r.id);
  const gaps = () => [...document.querySelectorAll('#lib-content .lib-list-gap')].map((g) => g.style.height);
  // Rows of 69 px: the view's ten rows and two and a half screens more below it.
  assert.deepEqual(shownIds(), ids(0, 35));
  assert.deepEqual(gaps(), [`${965 * 69}px`]);
  // A few rows down the stretch built still covers the view: nothing changes in the page.
  const firstRow = document.querySelector('.lib-row');
  layout.scrollTo(10 * 69);
  assert.deepEqual(shownIds(), ids(0, 35));
  assert.equal(document.querySelector('.lib-row'), firstRow, 'the same rows stay');

  document.querySelector('.lib-row[data-book-id="b5"] .lib-store-btn').focus();
  layout.scrollTo(100 * 69);
  // The focused row stays, with a screen of rows on either side, beside the new stretch.
  assert.deepEqual(shownIds(), [...ids(0, 16), ...ids(75, 135)]);
  assert.equal(document.activeElement.closest('.lib-row').dataset.bookId, 'b5');
  assert.deepEqual(gaps(), [`${59 * 69}px`, `${865 * 69}px`]);

  document.activeElement.blur();
  layout.scrollTo(990 * 69);
  assert.deepEqual(shownIds(), ids(965, 1000));
  assert.deepEqual(gaps(), [`${965 * 69}px`]);

  // A small library is built whole wherever the view is, in sections as flat.
  for (const grouped of [false, true]) {
    libraryView.grouped = grouped;
    const few = many('s', WHOLE_LIBRARY_BOOKS);
    await renderLibrary({ readAll: async () => few });
    layout.scrollTo(0);
    assert.deepEqual(shownIds().sort(), few.map((r) => r.id).sort(), `grouped ${grouped}`);
    assert.equal(gaps().length, 0);
  }
});
