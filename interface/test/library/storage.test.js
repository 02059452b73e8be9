import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTavroStorage, createTavroFiles, fileNameFromPath } from '../../app/library/storage.js';

function fakeBridge({ fail = {}, dialog = null, file = new Uint8Array([1, 2]) } = {}) {
  const calls = [];
  return {
    calls,
    async invoke(name, args) {
      calls.push([name, args]);
      if (fail[name]) throw fail[name];
      return name === 'book_load' ? [7, 8, 9] : null;
    },
    async openDialog(options) {
      calls.push(['openDialog', options]);
      return dialog;
    },
    async readFile(path) {
      calls.push(['readFile', path]);
      return file;
    },
  };
}

test('saveFile by mode: local with bytes, local without bytes, locate', async () => {
  const cases = [
    ['local', new Uint8Array([1]), { needsReopen: false, _nativeFs: true }, 1],
    ['local', new Uint8Array(0), { needsReopen: true, _nativeFs: false }, 0],
    ['local', null, { needsReopen: true, _nativeFs: false }, 0],
    ['locate', new Uint8Array([1]), { needsReopen: true, _nativeFs: false }, 0],
  ];
  for (const [mode, bytes, flags, nativeCalls] of cases) {
    const bridge = fakeBridge();
    const record = await createTavroStorage(() => bridge).saveFile({ id: 'b', needsReopen: true, _nativeFs: false }, bytes, mode);
    assert.deepEqual({ needsReopen: record.needsReopen, _nativeFs: record._nativeFs }, flags, `${mode} ${bytes?.length}`);
    assert.equal(bridge.calls.length, nativeCalls);
  }
});

test('a failed book_save rejects with the host text and leaves the flags', async () => {
  const bridge = fakeBridge({ fail: { book_save: 'Permission denied (os error 13)' } });
  const record = { id: 'b', needsReopen: true, _nativeFs: false };
  await assert.rejects(createTavroStorage(() => bridge).saveFile(record, new Uint8Array([1]), 'local'), (e) => e === 'Permission denied (os error 13)');
  assert.deepEqual([record.needsReopen, record._nativeFs], [true, false]);
});

test('loadFile and deleteFile act only on whole-file records; deleteFile never fails', async () => {
  const bridge = fakeBridge({ fail: { book_delete: 'No such file or directory (os error 2)' } });
  const storage = createTavroStorage(() => bridge);
  assert.equal(await storage.loadFile({ id: 'b', needsReopen: true }), null);
  assert.deepEqual([...(await storage.loadFile({ id: 'b', _nativeFs: true }))], [7, 8, 9]);
  await storage.deleteFile(null);
  await storage.deleteFile({ id: 'b', _nativeFs: false });
  await storage.deleteFile({ id: 'b', _nativeFs: true });
  assert.deepEqual(bridge.calls.map(([name]) => name), ['book_load', 'book_delete']);
});

test('openPicker: default filter, cancel, and the name after the last separator', async () => {
  const cancelled = fakeBridge();
  assert.equal(await createTavroFiles(() => cancelled).openPicker(), null);
  const options = cancelled.calls[0][1];
  assert.deepEqual([options.multiple, options.directory, options.filters[0].name], [false, false, 'Books']);
  assert.equal(options.filters[0].extensions.join(','), 'pdf,epub,txt,doc,docx,mobi,azw,azw3,fb2,cbz,html,htm,md,tvb,tavro');

  const picked = fakeBridge({ dialog: 'C:\\books\\Novel.epub' });
  const file = await createTavroFiles(() => picked).openPicker({ filters: [{ name: 'Books', extensions: ['epub'] }] });
  assert.equal(file.name, 'Novel.epub');
  assert.equal(file.size, 2);
  assert.equal(file._nativePath, 'C:\\books\\Novel.epub');
  assert.equal(fileNameFromPath('/home/u/a b.pdf'), 'a b.pdf');
});
