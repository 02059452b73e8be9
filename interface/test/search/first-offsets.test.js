// The concordance and the entity page place each sentence at the first offset of its words in the
// text; found in one walk, the places are those a search from the text's start gives.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fixture } from '../../e2e/harness.js';
import { firstOffsetFinder } from '../../app/search/first-offsets.js';
import { buildConcordance } from '../../app/search/concordance.js';
import { entityMentions } from '../../app/search/entity-page.js';

const NOVEL = readFileSync(fixture('txt/pride-and-prejudice-pg1342.txt'), 'utf8');
const fromStart = (text, sent) => Math.max(0, text.indexOf(sent));

test('a sentence standing earlier word for word, or inside a longer one, is placed there', () => {
  const text = '  He said that she was here. She was here. Then: she was here. Nothing like it at all.';
  const finder = firstOffsetFinder(text);
  const at = text.lastIndexOf('she was here.');
  assert.equal(finder('she was here.', at, 4, 4), text.indexOf('she was here.'));
  assert.equal(finder('She was here.', text.indexOf('She was here.'), 0, 3), text.indexOf('She was here.'));
  assert.equal(finder('Nothing like it at all.', text.indexOf('Nothing'), 0, 7), text.indexOf('Nothing'));
  assert.equal(finder('not in the text', 0), 0, 'without an anchor: a search from the start, 0 when absent');
});

test('concordance places: those of a search from the start, for rare and common words', () => {
  for (const word of ['Pemberley', 'the', 'said', 'ball', 'walking']) {
    const { matches } = buildConcordance(NOVEL, word);
    assert.ok(matches.length > 0, word);
    const sample = word === 'the' ? matches.slice(0, 300) : matches;
    for (const match of sample) assert.equal(match.offset, fromStart(NOVEL, match.sent), `${word}: ${match.sent.slice(0, 40)}`);
  }
  // A tiny text with a repeat: the second sentence is placed at the first.
  const text = 'The cat sat on a mat. A dog barked at the cat. The cat sat on a mat.';
  assert.deepEqual(
    buildConcordance(text, 'cat').matches.map(({ sent, offset }) => [sent, offset]),
    [['The cat sat on a mat.', 0], ['A dog barked at the cat.', 22], ['The cat sat on a mat.', 0]],
  );
});

test('entity mentions: places and pages of a search from the start', () => {
  for (const name of ['Elizabeth', 'Darcy', 'Bennet', 'Netherfield', 'Lady Catherine']) {
    const mentions = entityMentions(NOVEL, name, 300);
    assert.ok(mentions.length > 0, name);
    for (const mention of mentions) assert.equal(mention.offset, fromStart(NOVEL, mention.sent), `${name}: ${mention.sent.slice(0, 40)}`);
  }
});
