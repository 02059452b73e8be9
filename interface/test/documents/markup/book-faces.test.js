import { test } from 'node:test';
import assert from 'node:assert/strict';
import { distinctCharacters, loadBookFaces } from '../../../app/documents/markup/book-faces.js';

test('each character of a book is asked for once, those outside the first plane whole', () => {
  assert.equal(distinctCharacters('abracadabra'), 'abrcd');
  assert.equal(distinctCharacters('Ωmega Ω 😀x😀'), 'Ωmega 😀x😀');
  assert.equal(distinctCharacters(''), '');
});

test('the faces of the reading and code families are asked for the book’s characters, and a face that fails or never answers holds nothing back', async () => {
  const asked = [];
  const fonts = {
    load(font, characters) {
      asked.push([font, characters]);
      if (font.includes('600')) return Promise.reject(new Error('no such face'));
      if (font.includes('italic 500')) return new Promise(() => {}); // never answers
      return Promise.resolve([]);
    },
  };
  let waited = null;
  const wait = (ms) => ((waited = ms), Promise.resolve());
  await loadBookFaces('Call me Ishmael.', { family: '"Lora"', fonts, wait });
  assert.ok(waited > 0, 'a face that never answers is waited for only so long');
  assert.deepEqual(asked.map(([font]) => font), [
    '400 16px "Lora"', '500 16px "Lora"', '600 16px "Lora"', 'italic 400 16px "Lora"', 'italic 500 16px "Lora"',
    '400 16px "IBM Plex Mono"', '500 16px "IBM Plex Mono"',
  ]);
  assert.ok(asked.every(([, characters]) => characters === 'Cal meIsh.'));
  // No font set (node, an old engine) or no text: nothing is asked.
  await loadBookFaces('text', { fonts: undefined });
  asked.length = 0;
  await loadBookFaces('  \n', { fonts, wait });
  assert.equal(asked.length, 0);
});
