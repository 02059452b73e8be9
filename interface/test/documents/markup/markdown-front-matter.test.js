// A Markdown book's leading YAML metadata block is left out of its text; everything that only looks
// like one (a rule, a heading's underline, a block that is never closed) stays.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withoutFrontMatter } from '../../../app/documents/markup/markdown-front-matter.js';

test('a leading metadata block closed by hyphens or dots is dropped', () => {
  const cases = [
    ['---\ntitle: A Book\nauthor: Someone\n---\n# One\n', '# One\n'],
    ['---\ntitle: A Book\n...\nText', 'Text'],
    ['---\r\ntitle: A\r\n---\r\nText', 'Text'],
    ['---\ntitle: "A: B"\nauthors:\n  - A\n  - B\n# a comment\ntags: [x, y]\n---\n\nText', '\nText'],
    ["---\n'quoted key': 1\n---\nText", 'Text'],
    ['---   \ntitle: A\n---   \nText', 'Text'],
  ];
  for (const [text, expected] of cases) assert.equal(withoutFrontMatter(text), expected, JSON.stringify(text));
});

test('text that only looks like a metadata block is kept whole', () => {
  const cases = [
    '# Title\n---\ntitle: not at the start\n---\n',
    '---\n\ntitle: a rule, then a blank line\n---\n',
    '---\ntitle: never closed\n\nText',
    '---\nA paragraph between two rules\n---\nText',
    '----\ntitle: four hyphens\n---\n',
    ' ---\ntitle: indented\n---\n',
    '',
  ];
  for (const text of cases) assert.equal(withoutFrontMatter(text), text, JSON.stringify(text));
  assert.equal(withoutFrontMatter(null), '');
});

test('only the first block goes; a later one is the text\'s own', () => {
  assert.equal(withoutFrontMatter('---\na: 1\n---\nText\n---\nb: 2\n---\n'), 'Text\n---\nb: 2\n---\n');
});
