import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  bookTabText,
  chapterTabText,
  libraryTabText,
  stripChapters,
  otherLibraryBooks,
  chapterTargetPage,
  chapterIndexByPosition,
  chapterIndexByHref,
  markedChapterTab,
} from '../../app/reader/reading-strip.js';

const letters = (n) => 'abcdefghijklmnopqrstuvwxyz'.repeat(2).slice(0, n);

test('label cuts: each section keeps its limit whole and cuts one more', () => {
  const cases = [
    ['book', (t) => bookTabText({ bookTitle: t }).label, 22, 20],
    ['chapter', (t) => chapterTabText({ title: t }, 0).label, 18, 16],
    ['library', (t) => libraryTabText({ title: t }).label, 16, 14],
  ];
  for (const [name, label, max, keep] of cases) {
    assert.equal(label(letters(max)), letters(max), `${name}: ${max} shown whole`);
    assert.equal(label(letters(max + 1)), `${letters(keep)}…`, `${name}: ${max + 1} cut to ${keep}`);
  }
  // Lengths are UTF-16 code units: an emoji counts two.
  assert.equal(bookTabText({ bookTitle: `${'x'.repeat(20)}📖` }).label, `${'x'.repeat(20)}📖`);
});

test('tab texts fall back to the file name, and untitled chapters to their number', () => {
  assert.deepEqual(bookTabText({ bookTitle: '', fileName: 'moby_dick-whale.txt' }), { label: 'Moby Dick Whale', tooltip: 'moby_dick-whale.txt' });
  assert.deepEqual(chapterTabText({ title: '' }, 2), { label: 'Ch.\u202F3', tooltip: 'Chapter 3' });
  assert.deepEqual(chapterTabText({ title: '   ' }, 0), { label: 'Ch.\u202F1', tooltip: 'Chapter 1' });
  assert.deepEqual(libraryTabText({ title: null, name: 'the_odyssey.epub' }), { label: 'The Odyssey', tooltip: 'the_odyssey.epub' });
});

test('sections: one chapter gives none, thirty give 24; the open book is left out of eight others', () => {
  assert.deepEqual(stripChapters([{ title: 'Only' }]), []);
  assert.equal(stripChapters(Array.from({ length: 30 }, () => ({}))).length, 24);
  assert.deepEqual(stripChapters(null), []);
  const records = Array.from({ length: 10 }, (_, i) => ({ id: `b${i}` }));
  assert.deepEqual(
    otherLibraryBooks(records, 'b3').map((r) => r.id),
    ['b0', 'b1', 'b2', 'b4', 'b5', 'b6', 'b7', 'b8'],
  );
  assert.deepEqual(otherLibraryBooks(undefined, null), []);
});

test('chapter targets: by index for PDF chapters, by start offset for text chapters', () => {
  const pdfChapters = Array.from({ length: 10 }, () => ({ title: 'Pages' }));
  assert.equal(chapterTargetPage({ chapter: pdfChapters[2], index: 2, chapterCount: 10, textLength: 5000, pageCount: 100 }), 20);
  assert.equal(chapterTargetPage({ chapter: { pos: 50000 }, index: 7, chapterCount: 12, textLength: 100000, pageCount: 40 }), 20);
  assert.equal(chapterTargetPage({ chapter: { pos: 0 }, index: 0, chapterCount: 3, textLength: 900, pageCount: 40 }), 1, 'never before page 1');
  assert.equal(chapterTargetPage({ chapter: { pos: 10 }, index: 0, chapterCount: 3, textLength: 0, pageCount: 0 }), 1);
});

test('the mark follows the position; chapters past the 24th have no tab to mark', () => {
  assert.equal(chapterIndexByPosition(20, 100, 10), 2);
  assert.equal(chapterIndexByPosition(100, 100, 10), 9, 'the last page stays in the last chapter');
  assert.equal(chapterIndexByPosition(3, 0, 5), 0);
  const index = chapterIndexByPosition(26, 30, 30);
  assert.ok(index >= 24);
  assert.equal(markedChapterTab(index), null, 'position in chapter 26: no tab marked');
  assert.equal(markedChapterTab(23), 23);
  assert.equal(markedChapterTab(-1), null);
});

test('EPUB sections match their chapter by file, with or without fragment and folder', () => {
  const chapters = [{ href: 'text/title.xhtml' }, { title: 'no href' }, { href: '/text/ch02.xhtml' }, { href: 'ch03.xhtml' }];
  assert.equal(chapterIndexByHref(chapters, 'text/ch02.xhtml#p4'), 2);
  assert.equal(chapterIndexByHref(chapters, 'OEBPS/ch03.xhtml'), 3, 'a chapter href inside the current one');
  assert.equal(chapterIndexByHref(chapters, 'title.xhtml'), 0, 'a chapter href containing the current one');
  assert.equal(chapterIndexByHref(chapters, 'appendix.xhtml'), -1);
  assert.equal(chapterIndexByHref(chapters, ''), -1);
});
