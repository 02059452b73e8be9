// A Markdown book's leading YAML metadata block is left out of its text; everything that only looks
// like one (a rule, a heading's underline, a block that is never closed, an empty block) stays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withoutFrontMatter } from '../../../app/documents/markup/markdown-front-matter.js';

const KEPT = null;

// [text, what remains of it; KEPT: the whole text stays]
const cases = [
  // metadata: plain keys with their values, closed by hyphens or dots
  ['---\ntitle: A Book\nauthor: Someone\n---\n# One\n', '# One\n'],
  ['---\ntitle: A Book\n...\nText', 'Text'],
  ['---\r\ntitle: A\r\n---\r\nText', 'Text'],
  ['---\ntitle: "A: B"\nauthors:\n  - A\n  - B\n# a comment\ntags: [x, y]\n---\n\nText', '\nText'],
  ['---   \ntitle: A\n---   \nText', 'Text'],
  ['---\ndate-created: 2020\nog_image: a.png\nv1.2: x\n---\nText', 'Text'],
  // a rule and a setext heading, or two rules: the book's own text
  ['---\nChapter One: The Storm\n---\n\nIt was dark.\n', KEPT],
  ['---\n---\n', KEPT],
  ['---\n---\nText', KEPT],
  ["---\n'quoted key': 1\n---\nText", KEPT],
  ['---\nA paragraph between two rules\n---\nText', KEPT],
  ['---\n# A heading\ntitle: x\n---\n', KEPT],
  ['---\n  indented: first\n---\n', KEPT],
  ['---\ntitle: a\n- a list item\n---\n', KEPT],
  ['---\ntitle:no space\n---\n', KEPT],
  // no block at the start
  ['# Title\n---\ntitle: not at the start\n---\n', KEPT],
  ['---\n\ntitle: a rule, then a blank line\n---\n', KEPT],
  ['---\ntitle: never closed\n\nText', KEPT],
  ['----\ntitle: four hyphens\n---\n', KEPT],
  [' ---\ntitle: indented\n---\n', KEPT],
  ['', KEPT],
  // only the first block goes; a later one is the text's own
  ['---\na: 1\n---\nText\n---\nb: 2\n---\n', 'Text\n---\nb: 2\n---\n'],
];

test('a leading metadata block of plain keys is dropped; a rule, a heading or an empty block is kept', () => {
  for (const [text, expected] of cases) assert.equal(withoutFrontMatter(text), expected ?? text, JSON.stringify(text));
  assert.equal(withoutFrontMatter(null), '');
});
