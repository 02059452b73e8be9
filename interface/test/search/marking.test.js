import test from 'node:test';
import assert from 'node:assert/strict';
import { escRegex, findAll, foldCase, markedHtml, markSegments, patternRanges, wholeWordPattern } from '../../app/search/marking.js';

test('escRegex escapes every pattern character so each one matches itself', () => {
  for (const ch of ['.', '*', '+', '?', '^', '$', '{', '}', '(', ')', '|', '[', ']', '\\', '-']) {
    assert.equal(escRegex(ch), `\\${ch}`, ch);
    assert.ok(new RegExp(escRegex(`a${ch}b`)).test(`xa${ch}by`), ch);
  }
  assert.equal(escRegex('plain words'), 'plain words');
  assert.equal(escRegex('(a+b)*'), '\\(a\\+b\\)\\*');
});

test('matching never overlaps and keeps offsets of the raw text', () => {
  assert.deepEqual(findAll('aaaa', 'aa'), [[0, 2], [2, 4]]);
  assert.deepEqual(findAll('Whale WHALE whale', 'whale'), [[0, 5], [6, 11], [12, 17]]);
  assert.deepEqual(findAll('x', ''), []);
  assert.equal(findAll('ab '.repeat(250), 'ab', { limit: 100 }).length, 100);
  // A capital I with dot above lowers to two characters: later offsets still point at the text.
  const text = 'İstanbul and the whale';
  assert.equal(foldCase(text).length, text.length);
  const [[start, end]] = findAll(text, 'whale');
  assert.equal(text.slice(start, end), 'whale');
});

test('marking escapes the pieces and wraps only the matches', () => {
  const cases = [
    // A query that is the name of an entity must not match inside the escaped form.
    ['Tom & Jerry', 'amp', 'Tom &amp; Jerry'],
    ['a < b', 'lt', 'a &lt; b'],
    ["it's", '39', 'it&#39;s'],
    ['camp & lamp', 'amp', 'c<mark>amp</mark> &amp; l<mark>amp</mark>'],
    ['Fish & <Chips>', '<chips>', 'Fish &amp; <mark>&lt;Chips&gt;</mark>'],
    ['say "yes"', '"yes"', 'say <mark>&quot;yes&quot;</mark>'],
  ];
  for (const [text, query, html] of cases) assert.equal(markedHtml(text, findAll(text, query)), html, `${text} / ${query}`);
  assert.deepEqual(markSegments('abc', [[1, 2]]), [
    { text: 'a', marked: false },
    { text: 'b', marked: true },
    { text: 'c', marked: false },
  ]);
});

test('whole-word patterns find Ann but not Anna or Annapolis', () => {
  const text = 'Ann met Anna in Annapolis; ann left.';
  const ranges = patternRanges(text, wholeWordPattern('Ann'));
  assert.deepEqual(ranges.map(([s, e]) => text.slice(s, e)), ['Ann', 'ann']);
  const walk = patternRanges('He walked. They walk. Walked!', wholeWordPattern('walked', 'walk'));
  assert.equal(walk.length, 3);
  // Pattern characters in a name match themselves.
  assert.equal(markedHtml('Q&A: a(b)', patternRanges('Q&A: a(b)', wholeWordPattern('a(b'))), 'Q&amp;A: <mark>a(b</mark>)');
});

test('a space in the query matches any run of white space in the text, a line end too', () => {
  const text = 'would not venture\nsomebody else; not  venture somebody';
  assert.deepEqual(findAll(text, 'not venture somebody'), [[6, 26], [33, 54]]);
  assert.deepEqual(findAll(text, 'NOT VENTURE'), [[6, 17], [33, 45]]);
  assert.deepEqual(findAll('a.b a b', 'a.b'), [[0, 3]], 'pattern characters match themselves');
  assert.deepEqual(findAll('a b', ' '), [[1, 2]]);
});
