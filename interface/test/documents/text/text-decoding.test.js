import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeTextBytes, detectTextEncoding } from '../../../app/documents/text/text-decoding.js';

const utf16 = (text, littleEndian) => {
  const out = [];
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    out.push(...(littleEndian ? [unit & 0xff, unit >> 8] : [unit >> 8, unit & 0xff]));
  }
  return out;
};
const utf8 = (text) => [...new TextEncoder().encode(text)];

test('text bytes decode by their byte-order mark, else UTF-8, else windows-1252', async (t) => {
  const cases = [
    ['UTF-8 without a mark', utf8('Café – “quoted”'), 'utf-8', 'Café – “quoted”'],
    ['UTF-8 with its mark dropped', [0xef, 0xbb, 0xbf, ...utf8('Émile\r\n')], 'utf-8', 'Émile\r\n'],
    ['UTF-16 little-endian with a mark', [0xff, 0xfe, ...utf16('Zoë 𝄞', true)], 'utf-16le', 'Zoë 𝄞'],
    ['UTF-16 big-endian with a mark', [0xfe, 0xff, ...utf16('Zoë 𝄞', false)], 'utf-16be', 'Zoë 𝄞'],
    ['windows-1252: 0xE9 is é', [0x63, 0x61, 0x66, 0xe9], 'windows-1252', 'café'],
    ['windows-1252 punctuation of 0x80..0x9F', [0x93, 0x80, 0x35, 0x94, 0x85], 'windows-1252', '“€5”…'],
    ['plain ASCII', utf8('Plain text'), 'utf-8', 'Plain text'],
    ['no bytes at all', [], 'utf-8', ''],
  ];
  for (const [name, bytes, encoding, expected] of cases) {
    await t.test(name, () => {
      const input = Uint8Array.from(bytes);
      assert.equal(detectTextEncoding(input), encoding);
      assert.equal(decodeTextBytes(input), expected);
    });
  }
});

test('a Latin-1 novel shows no replacement characters', () => {
  const latin1 = Uint8Array.from([...'Les Misérables — à la française. Noël, Zoë, garçon.'].map((c) => c.charCodeAt(0) & 0xff));
  const text = decodeTextBytes(latin1);
  assert.ok(!text.includes('\ufffd'));
  assert.ok(text.startsWith('Les Misérables'));
  // A whole book is decoded in pieces; the join must lose and add nothing.
  const book = new Uint8Array(100_003).fill(0xe9);
  assert.equal(decodeTextBytes(book), 'é'.repeat(100_003));
});

test('any byte container is accepted', () => {
  const bytes = Uint8Array.from([0xef, 0xbb, 0xbf, 0x41, 0x42]);
  for (const input of [bytes, bytes.buffer, Array.from(bytes), new DataView(bytes.buffer)]) {
    assert.equal(decodeTextBytes(input), 'AB');
  }
  // A view into the middle of a larger buffer reads only its own bytes.
  assert.equal(decodeTextBytes(new Uint8Array(Uint8Array.from([0x58, 0x41, 0x42, 0x58]).buffer, 1, 2)), 'AB');
  assert.throws(() => decodeTextBytes('not bytes'), TypeError);
});
