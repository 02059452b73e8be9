import { test } from 'node:test';
import assert from 'node:assert/strict';
import { txtTocEntries } from '../../app/reader/toc.js';

const chapters = (n) => Array.from({ length: n }, (_, i) => ({ title: `Chapter ${i + 1}`, text: '' }));
const pagesOf = (entries) => entries.map((e) => e.page);

test('documents without chapters list every step-th page', async (t) => {
  const cases = [
    ['100 pages, step 8', 100, null, [1, 9, 17, 25, 33, 41, 49, 57, 65, 73, 81, 89, 97]],
    ['11 pages list every page', 11, [], [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]],
    ['23 pages still list every page', 23, chapters(1), Array.from({ length: 23 }, (_, i) => i + 1)],
    ['24 pages step by 2', 24, undefined, [1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23]],
    ['no pages list nothing', 0, null, []],
  ];
  for (const [name, pageCount, chapterList, expected] of cases) {
    await t.test(name, () => assert.deepEqual(pagesOf(txtTocEntries(chapterList, pageCount)), expected));
  }
  await t.test('entries read "Page i"', () => {
    assert.deepEqual(txtTocEntries(null, 2), [
      { title: 'Page 1', page: 1 },
      { title: 'Page 2', page: 2 },
    ]);
  });
});

test('chapters are placed in proportion to their order, not their text position', async (t) => {
  const cases = [
    // round(9/10 × 3) + 1 = 4: one past the end; showing the page clamps it to the last.
    ['10 chapters over 3 pages', 10, 3, [1, 1, 2, 2, 2, 3, 3, 3, 3, 4]],
    ['2 chapters over 100 pages', 2, 100, [1, 51]],
    ['3 chapters over 0 pages stay on page 1', 3, 0, [1, 1, 1]],
  ];
  for (const [name, count, pageCount, expected] of cases) {
    await t.test(name, () => assert.deepEqual(pagesOf(txtTocEntries(chapters(count), pageCount)), expected));
  }
  await t.test('titles are kept as plain text, markup characters and all', () => {
    const entries = txtTocEntries([{ title: '<b>One</b> & Two' }, { title: 'Three', pos: 9999 }], 5);
    assert.deepEqual(entries, [
      { title: '<b>One</b> & Two', page: 1 },
      { title: 'Three', page: 4 },
    ]);
  });
});
