import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  matchesNoteFilter,
  notesForPanel,
  noteExcerpt,
  noteMeta,
  marginGroups,
  pdfGlyphs,
  stripGlyph,
  bookmarksForList,
} from '../../app/annotations/notes-model.js';
import { normalizeTag, collectAllTags, suggestTags } from '../../app/annotations/tags.js';
import { labelsFromForm } from '../../app/annotations/labels.js';

const RECORD = { id: 1, color: 'teal', text: 'The Whale swam', note: 'Ahab again', tags: ['irony', 'sea-life'] };

describe('notes filter', () => {
  const cases = [
    // [colour filter, query, matches]
    ['all', '', true],
    ['teal', '', true],
    ['yellow', '', false],
    ['all', 'whale', true], // text, any case
    ['all', 'AHAB', true], // note
    ['all', '#irony', true], // tag written as a chip
    ['all', 'sea-life', true], // tag without the sign
    ['all', '#iron', true], // a tag's beginning
    ['all', 'kraken', false],
    ['teal', 'whale', true],
    ['rose', 'whale', false], // both filters must hold
    ['all', '   ', true], // a blank query filters nothing
  ];
  for (const [color, query, expected] of cases) {
    test(`colour ${color}, query "${query}" → ${expected}`, () => {
      assert.equal(matchesNoteFilter(RECORD, { color, query }), expected);
    });
  }

  test('an unlisted stored colour is listed under no colour filter, only under All', () => {
    const odd = { ...RECORD, color: 'purple' };
    assert.equal(matchesNoteFilter(odd, { color: 'all' }), true);
    for (const color of ['yellow', 'teal', 'rose', 'blue']) assert.equal(matchesNoteFilter(odd, { color }), false);
  });

  test('records without note or tags do not trip the text filter', () => {
    assert.equal(matchesNoteFilter({ id: 2, text: 'plain' }, { query: 'x' }), false);
    assert.equal(matchesNoteFilter({ id: 2, text: 'plain', tags: null }, { query: 'pla' }), true);
  });
});

describe('the notes list', () => {
  const own = [
    { id: 1, bookKey: 'A', color: 'yellow', text: 'one' },
    { id: 2, color: 'teal', text: 'no key' },
    { id: 3, bookKey: 'B', color: 'yellow', text: 'other book' },
    { id: 4, bookKey: 'A', color: 'rose', text: 'four' },
  ];
  const received = [
    { id: 10, color: 'yellow', text: 'r1', _sandboxed: true },
    { id: 11, color: 'teal', text: 'r2', _sandboxed: true },
  ];

  test('the open book: received items first (last first), then own, newest first', () => {
    assert.deepEqual(
      notesForPanel({ highlights: own, received, key: 'A' }).map((r) => r.id),
      [11, 10, 4, 2, 1],
    );
  });

  test('no book open: every stored highlight', () => {
    assert.deepEqual(notesForPanel({ highlights: own, key: null }).map((r) => r.id), [4, 3, 2, 1]);
  });

  test('a received item is filtered by its own colour', () => {
    assert.deepEqual(notesForPanel({ highlights: own, received, key: 'A', color: 'yellow' }).map((r) => r.id), [10, 1]);
  });

  test('texts of an item: 180 characters then "…", page and date', () => {
    assert.equal(noteExcerpt('x'.repeat(180)), `“${'x'.repeat(180)}”`);
    assert.equal(noteExcerpt('x'.repeat(181)), `“${'x'.repeat(180)}…”`);
    assert.equal(noteMeta({ page: 3, ts: '2025-03-05T12:00:00.000Z' }), 'Page 3 · Mar 5');
    assert.equal(noteMeta({ page: 3, ts: 'garbage' }), 'Page 3');
  });

  test('bookmarks: the strict rule, newest first', () => {
    const bookmarks = [
      { id: 1, bookKey: 'A' },
      { id: 2 },
      { id: 3, bookKey: 'A' },
    ];
    assert.deepEqual(bookmarksForList(bookmarks, 'A').map((b) => b.id), [3, 1]);
    assert.deepEqual(bookmarksForList(bookmarks, null), []);
  });
});

describe('margin groups', () => {
  const highlights = [
    { page: 2, note: '', bookKey: 'A' },
    { page: 2, note: 'n', bookKey: 'A' },
    { page: 5, note: '', bookKey: 'B' },
    { page: 7, note: '' },
  ];
  const bookmarks = [
    { page: 2, bookKey: 'A' },
    { page: 2, bookKey: 'A' },
    { page: 9, bookKey: 'A' },
    { page: 4 },
  ];

  test('counts per page, bookmarks once per page, other books left out', () => {
    const groups = marginGroups(highlights, bookmarks, 'A');
    assert.deepEqual(groups, [
      { page: 2, highlights: 2, notes: 1, bookmarked: true },
      { page: 7, highlights: 1, notes: 0, bookmarked: false },
      { page: 9, highlights: 0, notes: 0, bookmarked: true },
    ]);
    assert.deepEqual(pdfGlyphs(groups[0]), [
      ['●', 'margin-glyph-hl', '2 highlights'],
      ['✎', 'margin-glyph-note', '1 note'],
      ['❖', 'margin-glyph-bm', 'Bookmark'],
    ]);
    assert.deepEqual(pdfGlyphs(groups[1]), [['●', 'margin-glyph-hl', '1 highlight']]);
    assert.deepEqual(groups.map(stripGlyph), ['❖', '●', '❖']);
  });
});

describe('tags', () => {
  test('typed text becomes a tag', () => {
    const cases = [
      ['Irony Device!', 'ironydevice'],
      ['#plot', '#plot'],
      ['  Sea_Life-2 ', 'sea_life-2'],
      ['Ünïcode ñ 名前', 'ncode'],
      ['!!!', ''],
      ['a'.repeat(40), 'a'.repeat(30)],
    ];
    for (const [typed, tag] of cases) assert.equal(normalizeTag(typed), tag, typed);
  });

  test('the vocabulary holds each tag once, from every book and the stored list, in code order', () => {
    const highlights = [
      { tags: ['irony', 'plot'] },
      { tags: ['plot', 'Zeta'] },
      { tags: null },
      {},
      { tags: ['irony', 42] },
    ];
    assert.deepEqual(collectAllTags(highlights, ['metaphor', 'irony', '', null]), ['Zeta', 'irony', 'metaphor', 'plot']);
  });

  test('suggestions: tags the highlight lacks, containing the lower-cased query, eight at most', () => {
    const vocabulary = Array.from({ length: 12 }, (_, i) => `t${String(i).padStart(2, '0')}`);
    assert.deepEqual(suggestTags(vocabulary, ['t00', 't03'], ''), ['t01', 't02', 't04', 't05', 't06', 't07', 't08', 't09']);
    assert.deepEqual(suggestTags(['irony', 'plot'], [], 'IR'), ['irony']);
  });
});

describe('label rules', () => {
  test('trimmed, at most 24 characters, empty gives the default', () => {
    const labels = labelsFromForm({ yellow: '  Thesis ', teal: '', rose: 'x'.repeat(30), blue: '   ' });
    assert.deepEqual(labels, { yellow: 'Thesis', teal: 'Evidence', rose: 'x'.repeat(24), blue: 'Vocab' });
    assert.deepEqual(labelsFromForm({}), { yellow: 'Key idea', teal: 'Evidence', rose: 'Question', blue: 'Vocab' });
    assert.equal(labelsFromForm({ yellow: '<b>&"x' }).yellow, '<b>&"x');
  });
});
