import { test } from 'node:test';
import assert from 'node:assert/strict';
import { isOpenBookOf, libChangeStorage } from '../../app/library/storage-switch.js';

const record = { id: 'r', name: 'book.pdf', size: 3, contentHash: 'aaaa', needsReopen: true, _nativeFs: false };

test('the open book is the record’s book by library id, or by name and size unless fingerprints differ', () => {
  const bytes = new Uint8Array(3);
  const cases = [
    ['same library id', { _libId: 'r' }, true],
    ['name and size, fingerprint agrees', { fileName: 'book.pdf', currentAB: bytes, _contentHash: 'aaaa' }, true],
    ['name and size, fingerprint not known yet', { fileName: 'book.pdf', currentAB: bytes, _contentHash: null }, true],
    ['name and size, another fingerprint', { fileName: 'book.pdf', currentAB: bytes, _contentHash: 'bbbb' }, false],
    ['another size', { fileName: 'book.pdf', currentAB: new Uint8Array(4) }, false],
    ['nothing open', { fileName: '' }, false],
  ];
  for (const [label, s, expected] of cases) assert.equal(isOpenBookOf(record, s), expected, label);
});

test('switching to "local" never stores another book’s bytes under the record', async () => {
  const saved = [];
  const storage = { saveFile: async (r, bytes) => (saved.push([r.id, bytes.length]), { ...r, _nativeFs: true, needsReopen: false }), deleteFile: async () => {} };
  let stored = null;
  const update = async (id, change) => {
    stored = await change({ ...record });
    return stored;
  };
  const s = { fileName: 'book.pdf', currentAB: new Uint8Array(3), _contentHash: 'bbbb', _lastPendingSave: { ab: new Uint8Array(3) } };
  // Just enough page for the notices this operation shows.
  const notifyDoc = { getElementById: () => null, createElement: () => ({ setAttribute() {}, classList: { add() {}, remove() {} } }), body: { appendChild() {} } };
  const savedDocument = globalThis.document;
  globalThis.document = notifyDoc;
  try {
    await libChangeStorage('r', 'local', null, { storage, update, s });
    assert.deepEqual(saved, []);
    assert.equal(stored, null);
    await libChangeStorage('r', 'local', null, { storage, update, s: { ...s, _contentHash: 'aaaa' } });
    assert.deepEqual(saved, [['r', 3]]);
    assert.equal(stored._nativeFs, true);
  } finally {
    globalThis.document = savedDocument;
  }
});
