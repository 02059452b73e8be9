import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clearLibrary, deleteFromLibrary, libEditCustomCover, libraryCountTip } from '../../app/library-view/operations.js';

// A store over a Map, recording what happens to it; the confirmation is answered by the test.
function fakeLibrary(records) {
  const rows = new Map(records.map((r) => [r.id, { ...r }]));
  const log = [];
  let pendingConfirm = null;
  const deps = {
    libGet: async (id) => (rows.has(id) ? { ...rows.get(id) } : null),
    libGetAll: async () => [...rows.values()].map((r) => ({ ...r })),
    libDelete: async (id) => (log.push(`delete ${id}`), rows.delete(id)),
    libUpdate: async (id, change) => {
      const next = await change(rows.has(id) ? { ...rows.get(id) } : null);
      if (next) rows.set(id, next);
      return next;
    },
    storage: { deleteFile: async (r) => log.push(`file ${r.id}`) },
    fullTexts: { delete: async (id) => log.push(`text ${id}`) },
    confirm: (message, onConfirm, opts) => (pendingConfirm = { message, onConfirm, opts }),
    notify: (text) => log.push(`notice ${text}`),
    refresh: async () => log.push('render'),
    afterCountChange: () => log.push('count'),
  };
  return { rows, log, deps, confirmation: () => pendingConfirm };
}

test('clear all: the exact texts, and exactly the books there when the user confirms', async () => {
  const lib = fakeLibrary([{ id: 'a' }]);
  const done = clearLibrary(lib.deps);
  await new Promise((r) => setImmediate(r));
  const { message, onConfirm, opts } = lib.confirmation();
  assert.equal(message, 'Remove 1 book from your library? This cannot be undone.\n\nTip: export a .tavro backup first to keep your data.');
  assert.deepEqual(opts, { confirmLabel: 'Clear all', cancelLabel: 'Cancel', destructive: true });
  // A book saved while the question is open is removed with the others, file and row.
  lib.rows.set('late', { id: 'late' });
  onConfirm();
  await done;
  assert.deepEqual(lib.log, [
    'file a', 'file late', 'delete a', 'delete late', 'text a', 'text late', 'render', 'count', 'notice Library cleared — 2 books removed',
  ]);
  assert.equal(lib.rows.size, 0);
});

test('clear all on an empty library asks nothing', async () => {
  const lib = fakeLibrary([]);
  await clearLibrary(lib.deps);
  assert.deepEqual(lib.log, ['notice Library is already empty']);
  assert.equal(lib.confirmation(), null);
});

test('delete removes the file, the row and the full-text copy after confirmation; cancelling changes nothing', async () => {
  const lib = fakeLibrary([{ id: 'a', _nativeFs: true }, { id: 'b' }]);
  const done = deleteFromLibrary('a', lib.deps);
  assert.equal(lib.confirmation().message, 'Remove this book from your library?');
  assert.equal(lib.rows.size, 2, 'nothing happens before the answer');
  lib.confirmation().onConfirm();
  await done;
  assert.deepEqual(lib.log, ['file a', 'delete a', 'text a', 'render', 'count']);
  assert.deepEqual([...lib.rows.keys()], ['b']);
  // A full-text copy that cannot be removed leaves the removal of the book done.
  const failing = fakeLibrary([{ id: 'c' }]);
  failing.deps.fullTexts = { delete: async () => Promise.reject(new Error('database closed')) };
  const removal = deleteFromLibrary('c', failing.deps);
  failing.confirmation().onConfirm();
  await removal;
  assert.deepEqual(failing.log, ['file c', 'delete c', 'render', 'count']);
});

test('custom cover: set from an image, removed after "Remove", other fields kept', async () => {
  const lib = fakeLibrary([{ id: 'a', lastPage: 3 }]);
  await libEditCustomCover('a', { ...lib.deps, chooseImage: async () => ({}), resize: async () => 'data:image/jpeg;base64,XX' });
  assert.equal(lib.rows.get('a').customCover, 'data:image/jpeg;base64,XX');
  assert.ok(lib.log.includes('notice Custom cover set ✓'));

  lib.rows.get('a').lastPage = 9; // a position saved meanwhile survives the removal
  const removal = libEditCustomCover('a', lib.deps);
  await new Promise((r) => setImmediate(r));
  const { message, opts, onConfirm } = lib.confirmation();
  assert.equal(message, 'Remove the custom cover for this book? The default cover (Art / Real) will be used instead.');
  assert.deepEqual(opts, { confirmLabel: 'Remove', cancelLabel: 'Keep', destructive: true });
  onConfirm();
  await removal;
  assert.deepEqual([lib.rows.get('a').customCover, lib.rows.get('a').lastPage], [null, 9]);
  assert.equal(lib.log.at(-1), 'notice Custom cover removed');
});

test('custom cover failures', async () => {
  const lib = fakeLibrary([{ id: 'a' }]);
  await libEditCustomCover('missing', lib.deps);
  await libEditCustomCover('a', { ...lib.deps, chooseImage: async () => ({}), resize: async () => Promise.reject(new Error('image load failed')) });
  assert.deepEqual(lib.log, ['notice Library record not found', 'notice Could not load that image — try a different file']);
  assert.equal(lib.rows.get('a').customCover, undefined);
});

test('a custom cover write the library refuses is told as such, never as done', async () => {
  const lib = fakeLibrary([{ id: 'a', customCover: 'data:image/jpeg;base64,OLD' }]);
  const refusing = { ...lib.deps, libUpdate: async () => Promise.reject('database or disk is full') };
  const removal = libEditCustomCover('a', refusing);
  await new Promise((r) => setImmediate(r));
  lib.confirmation().onConfirm();
  await removal;
  assert.equal(lib.log.at(-1), 'notice Custom cover not removed — the library could not be written: database or disk is full');
  assert.ok(!lib.log.includes('notice Custom cover removed'));
  assert.equal(lib.rows.get('a').customCover, 'data:image/jpeg;base64,OLD');

  lib.rows.get('a').customCover = null;
  await libEditCustomCover('a', { ...refusing, chooseImage: async () => ({}), resize: async () => 'data:image/jpeg;base64,NEW' });
  assert.equal(lib.log.at(-1), 'notice Custom cover not set — the library could not be written: database or disk is full');
  assert.ok(!lib.log.includes('notice Custom cover set ✓'));
});

test('library count tooltip', () => {
  assert.deepEqual([0, 1, 7].map(libraryCountTip), ['Your library', '1 book in library', '7 books in library']);
});
