import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildLibraryModel, sortRecords, bookCountText, groupRecords } from '../../app/library-view/model.js';

// Records as libGetAll returns them: most recently opened first.
const books = [
  { id: 'a', title: 'War and Peace', fileType: 'epub', lastOpened: 50, addedAt: 1, lastPage: 10, totalPages: 100 },
  { id: 'b', title: 'Alpha Notes', fileType: 'pdf', lastOpened: 40, addedAt: 5, lastPage: 50, totalPages: 100, folder: 'Work' },
  { id: 'c', title: undefined, name: 'untitled.txt', fileType: 'txt', lastOpened: 30, addedAt: 3, lastPage: 1, totalPages: 0 },
  { id: 'd', title: 'Zebra', fileType: 'mobi', lastOpened: 20, addedAt: 4, lastPage: 50, totalPages: 100, _fromTvb: true, readStatus: 'read' },
  { id: 'e', title: 'Battle Diaries', fileType: 'epub', lastOpened: 10, addedAt: 2, lastPage: 1, totalPages: 10, subjects: ['History'] },
];
const ids = (list) => list.map((r) => r.id);

test('sort orders, each stable over the most-recently-opened order', () => {
  const cases = [
    ['recent', ['a', 'b', 'c', 'd', 'e']],
    ['added', ['b', 'd', 'c', 'e', 'a']],
    // A record without a title sorts as the empty title, first.
    ['title', ['c', 'b', 'e', 'a', 'd']],
    // Equal progress keeps the more recently opened first; no page count counts as unread.
    ['progress', ['b', 'd', 'a', 'e', 'c']],
    ['shared', ['d']],
    ['unknown', ['a', 'b', 'c', 'd', 'e']],
  ];
  for (const [order, expected] of cases) assert.deepEqual(ids(sortRecords(books, order)), expected, order);
});

test('count text', () => {
  for (const [n, text] of [[0, ''], [1, '1 book'], [2, '2 books'], [1000, '1000 books']]) assert.equal(bookCountText(n), text);
});

test('render model: empty states, flat and grouped views, filters', () => {
  const cases = [
    ['empty library', [], {}, { view: 'empty', countText: '', groups: [] }],
    ['one record, grouping on: flat', [books[0]], {}, { view: 'flat', countText: '1 book', groups: [] }],
    ['grouping off: flat', books, { grouped: false }, { view: 'flat', countText: '5 books', groups: [] }],
    ['status filter leaving nothing', books, { statusFilter: 'want' }, { view: 'empty', countText: '', groups: [] }],
    ['shared order without bundles', books.slice(0, 3), { sort: 'shared' }, { view: 'empty', countText: '', groups: [] }],
    ['status filter', books, { statusFilter: 'read', grouped: false }, { view: 'flat', countText: '1 book', groups: [] }],
    ['subject filter', books, { subjectFilter: 'History', grouped: false }, { view: 'flat', countText: '1 book', groups: [] }],
  ];
  for (const [label, records, opts, expected] of cases) {
    const model = buildLibraryModel(records, opts);
    assert.deepEqual({ view: model.view, countText: model.countText, groups: model.groups }, expected, label);
  }
});

test('no record but one folder: a grouped view with the empty folder and no count', () => {
  const model = buildLibraryModel([], { folders: ['Reading group'] });
  assert.equal(model.view, 'grouped');
  assert.equal(model.countText, '');
  assert.deepEqual(model.groups, [{ name: 'Reading group', records: [], isFolder: true }]);
});

test('grouping: folders and themes, largest first, ties in order met, "Uncategorised" last', () => {
  const model = buildLibraryModel(books, { folders: ['Work', 'Empty shelf'] });
  assert.deepEqual(
    model.groups.map((g) => [g.name, ids(g.records), g.isFolder]),
    [
      // War and Peace and Battle Diaries both point to war.
      ['War & Conflict', ['a', 'e'], false],
      ['Work', ['b'], true],
      ['Empty shelf', [], true],
      ['Uncategorised', ['c', 'd'], false],
    ],
  );
  // The largest group still comes after the others when it is "Uncategorised".
  const many = groupRecords(
    [{ id: 'x', fileType: 'txt' }, { id: 'y', fileType: 'txt' }, { id: 'z', fileType: 'pdf' }],
    [],
  );
  assert.deepEqual(many.map((g) => g.name), ['Documents & Research', 'Uncategorised']);
  // A user folder named "Uncategorised" and the automatic section of that name are one section.
  const merged = groupRecords([{ id: 'f', folder: 'Uncategorised' }, { id: 'g', fileType: 'md' }, { id: 'h', fileType: 'pdf' }], ['Uncategorised']);
  assert.deepEqual(merged.map((g) => [g.name, g.records.length, g.isFolder]), [['Documents & Research', 1, false], ['Uncategorised', 2, true]]);
});
