import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ttsChunkText, splitSentences } from '../../app/speech/chunks.js';

// A sentence of exactly n characters, its blank included.
const sentence = (n, word = 'a') => `${word.repeat(n - 2)}. `;

test('chunks are whole sentences closed once longer than 150 characters', () => {
  const long = `${'x'.repeat(299)}.`;
  const rows = [
    { name: '100, 60 and 30 characters give two chunks', text: sentence(100) + sentence(60, 'b') + sentence(30, 'c'),
      chunks: [(sentence(100) + sentence(60, 'b')).trim(), sentence(30, 'c').trim()] },
    { name: 'a 300-character sentence is one chunk', text: `${long} Short.`, chunks: [long, "Short."] },
    { name: 'a closing quote stays with its sentence', text: 'He said "Stop." Then he left!',
      chunks: ['He said "Stop." Then he left!'] },
    { name: 'text without terminators is one chunk', text: 'no end here at all', chunks: ['no end here at all'] },
    { name: 'leading dots are lost', text: '...and then it rained.', chunks: ['and then it rained.'] },
    { name: 'only terminators stay as they are', text: '...', chunks: ['...'] },
    { name: 'blank text gives no chunk', text: '   ', chunks: [] },
  ];
  for (const row of rows) assert.deepEqual(ttsChunkText(row.text), row.chunks, row.name);
});

test('sentences keep their trailing blanks and quotes; a detached second terminator is dropped', () => {
  assert.deepEqual(splitSentences("It's 'done.' Next? Tail"), ["It's 'done.' ", 'Next? ', 'Tail']);
  assert.deepEqual(splitSentences('A. . B'), ['A. ', ' B']);
  // Every chunk but the last held more than 150 characters, and the 300-character sentence stays whole.
  const text = `${sentence(120)}${sentence(40, 'b')}${'z'.repeat(299)}. ${sentence(10, 'c')}`;
  const chunks = ttsChunkText(text);
  assert.equal(chunks.length, 3);
  assert.ok(chunks[1].startsWith('zzz') && chunks[1].endsWith('.'));
});
