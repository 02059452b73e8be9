import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bookId, computeContentHash, getBestBookKey, findRecordByFingerprint } from '../../app/library/identity.js';

test('bookId folds every non-ASCII-alphanumeric code unit to "_" and appends the size', () => {
  const cases = [
    ['My Book.pdf', 1234, 'my_book_pdf_1234'],
    ['Été-2024 (2nd).epub', 5, '_t__2024__2nd__epub_5'],
    ['日本', 7, '___7'],
    ['😀.txt', 1, '___txt_1'],
    ['', 0, '_0'],
  ];
  for (const [name, size, expected] of cases) assert.equal(bookId(name, size), expected, name);
});

test('computeContentHash samples the first 64 KiB and the last 4 KiB', async () => {
  assert.equal(await computeContentHash(new TextEncoder().encode('abc')), 'bbb59da3af939f7a');
  assert.equal(await computeContentHash(null), null);
  assert.equal(await computeContentHash(new Uint8Array(0)), null);

  const big = new Uint8Array(200 * 1024).map((_, i) => (i * 31) % 251);
  const original = await computeContentHash(big);
  assert.match(original, /^[0-9a-f]{16}$/);
  const middleChanged = big.slice();
  middleChanged[100 * 1024] ^= 0xff;
  assert.equal(await computeContentHash(middleChanged), original, 'a change in the middle keeps the hash');
  const headChanged = big.slice();
  headChanged[10] ^= 0xff;
  assert.notEqual(await computeContentHash(headChanged), original);
  const tailChanged = big.slice();
  tailChanged[big.length - 1] ^= 0xff;
  assert.notEqual(await computeContentHash(tailChanged), original);
  assert.equal(await computeContentHash(big.buffer), original, 'an ArrayBuffer is hashed like its bytes');
});

test('a failing digest gives null', async () => {
  const subtle = { digest: async () => { throw new Error('no digest'); } };
  assert.equal(await computeContentHash(new Uint8Array([1]), subtle), null);
});

test('getBestBookKey: fingerprint, else library id, else name-and-size id, else null', () => {
  const file = { size: 10 };
  const cases = [
    [{ _contentHash: 'h', _libId: 'lib', fileName: 'a.pdf', currentFile: file }, 'h'],
    [{ _contentHash: null, _libId: 'lib', fileName: 'a.pdf', currentFile: file }, 'lib'],
    [{ fileName: 'a.pdf', currentFile: file }, 'a_pdf_10'],
    [{ fileName: 'a.pdf', currentAB: new Uint8Array(3) }, 'a_pdf_3'],
    [{ fileName: 'a.pdf' }, 'a_pdf_0'],
    [{ fileName: '' }, null],
  ];
  for (const [s, expected] of cases) assert.equal(getBestBookKey(s), expected, JSON.stringify(s));
});

test('the fingerprint match takes the first record in most-recently-opened order', async () => {
  const records = [{ id: 'newer', contentHash: 'x' }, { id: 'older', contentHash: 'x' }, { id: 'other', contentHash: 'y' }];
  assert.equal((await findRecordByFingerprint('x', async () => records)).id, 'newer');
  assert.equal(await findRecordByFingerprint('z', async () => records), null);
  assert.equal(await findRecordByFingerprint(null, async () => records), null);
});
