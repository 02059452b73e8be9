import { test } from 'node:test';
import assert from 'node:assert/strict';
import { cleanChapterTitle, resolveBookTitle, pdfMetadataTitle } from '../../app/documents/titles.js';

test('cleanChapterTitle turns section ids into display titles', () => {
  const cases = [
    ['chapter_012.xhtml', 'Chapter'],
    ['TitlePage.xhtml', 'Title Page'],
    ['ch01.html', 'Ch01'],
    ['part-two.HTM', 'Part Two'],
    ['appendix_b.xhtm', 'Appendix B'],
    ['HTMLBasics.html', 'HTML Basics'],
    ['notes_2024', 'Notes'],
    ['007', ''],
    ['cover.jpg', 'Cover.Jpg'], // only section-file suffixes are removed
    ['  section__3  ', 'Section'],
    ['', ''],
    [null, ''],
    [undefined, ''],
  ];
  for (const [raw, expected] of cases) assert.equal(cleanChapterTitle(raw), expected, JSON.stringify(raw));
});

test('resolveBookTitle keeps a given title and falls back to the cleaned file name', () => {
  const cases = [
    ['Pride and Prejudice', 'pride-and-prejudice.pdf', 'Pride and Prejudice'],
    ['', 'my_book-title.pdf', 'My Book Title'],
    [null, 'TheHTMLParser_v2.epub', 'The HTML Parser V2'],
    [undefined, "don't-panic.md", "Don'T Panic"],
    ['', '.hidden', ''],
    ['', undefined, ''],
  ];
  for (const [title, fileName, expected] of cases) {
    assert.equal(resolveBookTitle(title, fileName), expected, `${title} / ${fileName}`);
  }
});

test('pdfMetadataTitle takes trimmed titles of three characters or more', () => {
  const cases = [
    ['  A Treatise on Light  ', 'A Treatise on Light'],
    ['AB', null],
    ['  AB  ', null],
    ['ABC', 'ABC'],
    ['📖📖', null],
    ['', null],
    [undefined, null],
    [42, null],
  ];
  for (const [raw, expected] of cases) assert.equal(pdfMetadataTitle(raw), expected, JSON.stringify(raw));
});
