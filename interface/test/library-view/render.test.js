import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { buildLibraryWindow } from '../../app/library-view/window.js';
import { renderLibrary, libraryView } from '../../app/library-view/render.js';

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

test('a large library shows its first cards at once and the rest on later frames, never an older render’s', async () => {
  const many = (prefix, n) => Array.from({ length: n }, (_, i) => ({ id: `${prefix}${i}`, title: `${prefix} ${i}`, fileType: 'txt', lastOpened: n - i }));
  libraryView.grouped = false;
  await renderLibrary({ readAll: async () => many('old', 300) });
  const first = document.querySelectorAll('#lib-content .lib-card').length;
  assert.ok(first > 0 && first < 300, `first batch only (${first})`);
  await renderLibrary({ readAll: async () => many('new', 200) });
  const until = async (check) => {
    for (let i = 0; i < 200 && !check(); i += 1) await new Promise((r) => setTimeout(r, 10));
  };
  await until(() => document.querySelectorAll('#lib-content .lib-card').length === 200);
  await new Promise((r) => setTimeout(r, 100));
  const cards = [...document.querySelectorAll('#lib-content .lib-card')];
  assert.equal(cards.length, 200);
  assert.ok(cards.every((c) => c.dataset.bookId.startsWith('new')));
  assert.equal(document.getElementById('lib-count').textContent, '200 books');
});

test('a grid holds its cards in runs of whole rows, in order, and a list holds its rows directly', async () => {
  const many = (n) => Array.from({ length: n }, (_, i) => ({ id: `b${i}`, title: `Book ${i}`, fileType: 'txt', lastOpened: n - i }));
  const until = async (check) => {
    for (let i = 0; i < 300 && !check(); i += 1) await new Promise((r) => setTimeout(r, 10));
  };
  const cases = [
    { view: 'grid', count: 130, runs: [60, 60, 10], skipped: [true, true, false] },
    { view: 'grid', count: 60, runs: [60], skipped: [true] },
    { view: 'grid', count: 7, runs: [7], skipped: [false] },
    { view: 'grid', count: 2, runs: [2], skipped: [false] },
  ];
  libraryView.grouped = false;
  for (const { view, count, runs, skipped } of cases) {
    libraryView.view = view;
    await renderLibrary({ readAll: async () => many(count) });
    await until(() => document.querySelectorAll('#lib-content .lib-card').length === count);
    const grid = document.querySelector('#lib-content > .lib-grid');
    const sizes = [...grid.children].map((run) => {
      assert.ok(run.classList.contains('lib-grid-run'), 'every child of the grid is a run');
      return run.querySelectorAll(':scope > .lib-card').length;
    });
    assert.deepEqual(sizes, runs, `${count} cards`);
    // Only a full run may be skipped out of view: a shorter one never stands in at a full run's height.
    assert.deepEqual([...grid.children].map((run) => run.classList.contains('lib-grid-run-full')), skipped, `${count} cards: runs skipped out of view`);
    const ids = [...grid.querySelectorAll('.lib-card')].map((c) => c.dataset.bookId);
    assert.deepEqual(ids, many(count).map((r) => r.id), 'cards keep the sorted order');
  }
  libraryView.view = 'list';
  await renderLibrary({ readAll: async () => many(70) });
  await until(() => document.querySelectorAll('#lib-content .lib-row').length === 70);
  assert.equal(document.querySelectorAll('#lib-content > .lib-list > .lib-row').length, 70);
});
