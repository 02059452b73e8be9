import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, resetRecord, recordDownloads } from './support/page.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { downloadCurrentFile, offerDownload, OBJECT_URL_RELEASE_MS } from '../../app/shell/download.js';

let document;
let offered;
let released;

beforeEach(() => {
  ({ document } = installPage({ markup: true }));
  resetRecord(state, createInitialState());
  ({ offered, released } = recordDownloads(mock));
  mock.timers.enable({ apis: ['setTimeout'] });
});

afterEach(() => {
  mock.timers.reset();
  mock.restoreAll();
  removePage();
});

const notice = () => document.getElementById('notif').textContent;
const bytesOf = async (blob) => [...new Uint8Array(await blob.arrayBuffer())];
const record = (extra = {}) => ({ id: 'lib-1', name: 'Moby Dick.epub', ...extra });

test('offerDownload offers the bytes under the file name and releases the address 2,000 ms later', async () => {
  offerDownload([1, 2, 3], 'notes.txt');
  assert.equal(offered.length, 1);
  assert.equal(offered[0].fileName, 'notes.txt');
  assert.deepEqual(await bytesOf(offered[0].blob), [1, 2, 3], 'a plain byte array is written as bytes, not as text');
  assert.equal(document.querySelector('a[download]'), null, 'the temporary link is gone');
  mock.timers.tick(OBJECT_URL_RELEASE_MS - 1);
  assert.deepEqual(released, []);
  mock.timers.tick(1);
  assert.deepEqual(released, ['blob:tavro/1']);
});

const failures = [
  ['a book outside the library', {}, {}, 'File not in library'],
  ['a missing record', { _libId: 'lib-1' }, { libGet: async () => null }, 'Library record missing'],
  ['a location-only book that is not open', { _libId: 'lib-1' }, { libGet: async () => record() },
    'This book uses location-only storage — open it once first, then try again'],
  ['a failing record read', { _libId: 'lib-1' }, { libGet: async () => Promise.reject(new Error('db locked at /home/a/x.db')) },
    'Download failed: db locked at [path]'],
];

for (const [name, fields, deps, message] of failures) {
  test(`downloadCurrentFile: ${name}`, async () => {
    Object.assign(state, fields);
    await downloadCurrentFile(deps);
    assert.equal(notice(), message);
    assert.equal(offered.length, 0);
  });
}

test('downloadCurrentFile prefers the stored book file', async () => {
  state._libId = 'lib-1';
  state.currentAB = new Uint8Array([9]);
  const storage = { loadFile: async () => new Uint8Array([7, 7]) };
  await downloadCurrentFile({ libGet: async () => record({ _nativeFs: true }), storage });
  assert.equal(offered[0].fileName, 'Moby Dick.epub');
  assert.deepEqual(await bytesOf(offered[0].blob), [7, 7]);
});

test('downloadCurrentFile falls back to the open bytes when the stored file cannot be read', async () => {
  state._libId = 'lib-1';
  state.currentAB = new Uint8Array([4, 5]).buffer;
  const warn = mock.method(console, 'warn', () => {});
  const storage = { loadFile: async () => Promise.reject('No such file') };
  await downloadCurrentFile({ libGet: async () => record({ _nativeFs: true }), storage });
  assert.deepEqual(await bytesOf(offered[0].blob), [4, 5]);
  assert.equal(warn.mock.callCount(), 1);
});
