import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Worker } from 'node:worker_threads';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import {
  guessTxtTitle,
  findTxtHeadings,
  txtChapters,
  wordSections,
  docxChapters,
  SECTION_WORDS,
} from '../../../app/documents/txt/txt-structure.js';
import { decodeTextBytes } from '../../../app/documents/text/text-decoding.js';
import { paginateTxt } from '../../../app/reader/pagination.js';
import { txtTocEntries } from '../../../app/reader/toc.js';

const words = (n, from = 1) => Array.from({ length: n }, (_, i) => `w${i + from}`).join(' ');

test('the title comes from the first non-empty line when it looks like one', async (t) => {
  const cases = [
    ['a plain first line', 'The Hidden Valley\nIt was dark.', 'The Hidden Valley'],
    ['blank lines and spaces before it', '\n\n   The Hidden Valley  \r\nmore', 'The Hidden Valley'],
    ['a first line ending in a full stop', 'It was a dark night.\nmore', null],
    ['a first line of 100 characters', `${'x'.repeat(100)}\nmore`, null],
    ['a first line of 99 characters', `${'x'.repeat(99)}\nmore`, 'x'.repeat(99)],
    ['a first line of 2 characters', 'Hi\nmore', null],
    ['a first line of 3 characters', 'Emm\nmore', 'Emm'],
    ['a byte-order mark left in is trimmed away', '\ufeffMiddlemarch\n', 'Middlemarch'],
    ['no text', '  \n \n', null],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, () => assert.equal(guessTxtTitle(text), expected));
  }
});

test('heading lines, with the pattern quirks kept', async (t) => {
  const headingsOf = (text) => findTxtHeadings(text).map((h) => h.title);
  const cases = [
    ['lower-case chapter and part lines', 'chapter one\ntext here\npart two: the end\nmore', ['chapter one', 'part two: the end']],
    ['capital-C "Chapter 1" lines are not headings', 'Chapter 1\ntext\nChapter 2\ntext', []],
    ['section needs digits', 'section 4 begins\nsection four\n', ['section 4 begins']],
    ['numbered line with a capital and 3 or more characters', '1. The Start\n2. Go\n', ['1. The Start']],
    ['numbered line takes at most 60 characters after its capital', `12. A${'b'.repeat(70)}\n`, [`12. A${'b'.repeat(55)}`]],
    ['an all-capitals line', 'INTRODUCTION\nbody text', ['INTRODUCTION']],
    ['an all-capitals line needs 5 or more characters', 'ABCD\nbody', []],
    ['capital lines across a blank line form one heading', 'CHAPTER ONE\n\nTHE BEGINNING\nIt was.', ['CHAPTER ONE\n\nTHE BEGINNING']],
    ['lower-case prose lines beginning with "part" count', 'part of the house was dark\n', ['part of the house was dark']],
    ['a heading must start its line', 'see chapter one\n', []],
    ['"Part" with a capital P is not a heading', 'Part One\n', []],
  ];
  for (const [name, text, expected] of cases) {
    await t.test(name, () => assert.deepEqual(headingsOf(text), expected));
  }
  await t.test('titles are cut to 60 characters and positions are match offsets', () => {
    const text = `intro\nchapter ${'x'.repeat(80)}\nbody\nchapter two\n`;
    const headings = findTxtHeadings(text);
    assert.equal(headings[0].title, `chapter ${'x'.repeat(52)}`);
    assert.equal(headings[0].pos, 6);
    assert.equal(headings[1].pos, text.indexOf('chapter two'));
  });
});

test('chapters follow the headings, or 3,000-word sections without two of them', async (t) => {
  await t.test('two headings give two chapters that slice the text between them', () => {
    const text = 'Preface\nchapter one\nalpha\nchapter two\nbeta';
    assert.deepEqual(txtChapters(text), [
      { title: 'chapter one', text: 'chapter one\nalpha\n', pos: 8 },
      { title: 'chapter two', text: 'chapter two\nbeta', pos: 26 },
    ]);
  });
  await t.test('exactly one heading falls back to sections', () => {
    const chapters = txtChapters(`chapter one\n${words(10)}`);
    assert.deepEqual(chapters.map((c) => c.title), ['Section 1']);
  });
  await t.test('7,000 words give Sections 1 to 3 at the offsets of words 1, 3,001 and 6,001', () => {
    const text = words(7000).replace(/ /g, (m, offset) => (offset % 7 === 0 ? ' \n ' : m));
    const chapters = txtChapters(text);
    assert.deepEqual(chapters.map((c) => c.title), ['Section 1', 'Section 2', 'Section 3']);
    assert.deepEqual(chapters.map((c) => c.pos), [0, text.indexOf('w3001 '), text.indexOf('w6001 ')]);
    assert.equal(chapters[1].text, words(SECTION_WORDS, 3001), 'words are joined with single spaces');
    assert.equal(chapters[2].text.split(' ').length, 1000);
  });
  await t.test('a text that starts with whitespace yields an empty first word', () => {
    const [section] = wordSections('  one two');
    assert.deepEqual(section, { title: 'Section 1', text: ' one two', pos: 0 });
  });
});

test('DOCX chapters come from its headings as equal slices of the raw text', async (t) => {
  await t.test('two headings give two halves', () => {
    const raw = 'abcdefghij';
    assert.deepEqual(docxChapters(raw, ['  First  ', 'Second']), [
      { title: 'First', text: 'abcde' },
      { title: 'Second', text: 'fghij' },
    ]);
  });
  await t.test('the remainder of the division belongs to no chapter; titles cut to 80', () => {
    const chapters = docxChapters('abcdefghijk', ['x'.repeat(90), 'b', 'c']);
    assert.deepEqual(chapters.map((c) => c.text), ['abc', 'def', 'ghi']);
    assert.equal(chapters[0].title.length, 80);
  });
  await t.test('one heading gives sections without positions', () => {
    const chapters = docxChapters(words(3001), ['Only']);
    assert.deepEqual(chapters.map((c) => c.title), ['Section 1', 'Section 2']);
    assert.ok(chapters.every((c) => !('pos' in c)));
  });
});

const FIXTURES = fileURLToPath(new URL('../../../../../shared/fixtures/txt/', import.meta.url));
const haveFixtures = existsSync(FIXTURES);
const fixtureText = (name) => decodeTextBytes(readFileSync(`${FIXTURES}${name}`));
const skip = haveFixtures ? false : `sample documents not found at ${FIXTURES}`;

test('real books: titles, structure and pages', { skip }, async (t) => {
  await t.test('Middlemarch (LF, no mark) is titled from its first line', () => {
    const text = fixtureText('middlemarch-pg145.txt');
    assert.equal(guessTxtTitle(text), 'Middlemarch');
  });
  await t.test('Moby-Dick (mark, CRLF) loses its mark and the CR of its first line', () => {
    const text = fixtureText('moby-dick-pg2701.txt');
    assert.ok(!text.startsWith('\ufeff'));
    assert.equal(guessTxtTitle(text), 'The Project Gutenberg EBook of Moby Dick; or The Whale, by Herman');
  });
  await t.test('Pride and Prejudice: title, pages of 600 words, contents list', () => {
    const text = fixtureText('pride-and-prejudice-pg1342.txt');
    assert.equal(guessTxtTitle(text), 'The Project Gutenberg EBook of Pride and Prejudice, by Jane Austen');
    const target = {};
    const pages = paginateTxt(text, null, target);
    assert.equal(pages.map((p) => p.text).join(''), text, 'pagination loses no character');
    assert.ok(pages.slice(0, -1).every((p) => p.text.match(/\S+/g).length === 600));
    const chapters = txtChapters(text);
    // Its "Chapter 1" lines carry a capital C, which the heading rule does not take; the
    // headings it does find are the all-capitals title, the licence heading and prose lines
    // beginning with "part".
    const titles = chapters.map((c) => c.title);
    assert.ok(titles.includes('PRIDE AND PREJUDICE'));
    assert.ok(!titles.some((title) => /^Chapter \d/.test(title)));
    assert.equal(txtTocEntries(chapters, target.totalPages).length, chapters.length);
  });
});

// What the sections are: the words of a plain split, in runs of 3,000 joined with single spaces.
function sectionsBySplit(text) {
  const words = [];
  let start = 0;
  for (const gap of text.matchAll(/\s+/g)) {
    words.push({ word: text.slice(start, gap.index), offset: start });
    start = gap.index + gap[0].length;
  }
  words.push({ word: text.slice(start), offset: start });
  const sections = [];
  for (let first = 0; first < words.length; first += 3000) {
    const run = words.slice(first, first + 3000);
    sections.push({ title: `Section ${sections.length + 1}`, text: run.map((w) => w.word).join(' '), pos: run[0].offset });
  }
  return sections;
}

test('word sections are walked, not gathered: the same sections as a plain split, and a long text without a list of its words', async () => {
  const spaces = [' ', '  ', '\n', '\r\n', '\t', '\u00a0', '\u2003 ', '\n\n\n'];
  let seed = 7;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const generated = (n) => Array.from({ length: n }, (_, i) => `w${i}${spaces[random(spaces.length)]}`).join('');
  const cases = ['', ' ', '   ', 'one', ' one', 'one ', ' one two \n', generated(2999), generated(3000), generated(3001), ` ${generated(6000)}`, generated(6000).trimEnd(), generated(9001)];
  for (const text of cases) {
    assert.deepEqual(wordSections(text), sectionsBySplit(text), JSON.stringify(text.slice(0, 20)));
    assert.deepEqual(wordSections(text, { withPos: false }), sectionsBySplit(text).map(({ pos, ...rest }) => rest));
  }
  // Forty megabytes of words: a list of them all would take most of a gigabyte; walked, the
  // sections come out of a heap of a quarter of that.
  const moduleUrl = new URL('../../../app/documents/txt/txt-structure.js', import.meta.url).href;
  const outcome = await new Promise((resolve) => {
    const worker = new Worker(
      `import { workerData, parentPort } from 'node:worker_threads';
       const { wordSections } = await import(workerData);
       const sections = wordSections('word '.repeat(8 * 1024 * 1024));
       parentPort.postMessage({ count: sections.length, last: sections[sections.length - 1].text.length });`,
      { eval: true, workerData: moduleUrl, resourceLimits: { maxOldGenerationSizeMb: 256 } },
    );
    worker.once('message', resolve);
    worker.once('error', (err) => resolve({ error: err.code || err.message }));
  });
  assert.deepEqual(outcome, { count: Math.ceil((8 * 1024 * 1024 + 1) / 3000), last: (((8 * 1024 * 1024 + 1) % 3000) - 1) * 5 });
});
