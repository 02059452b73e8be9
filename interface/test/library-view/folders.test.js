import { test } from 'node:test';
import assert from 'node:assert/strict';
import { memoryStorage } from '../shell/support/page.js';
import {
  getFolderList,
  saveFolderList,
  renamedFolderList,
  createFolderNamed,
  libMoveBookToFolder,
  doRenameFolder,
  deleteFolderNow,
  libDeleteFolder,
  FOLDERS_KEY,
} from '../../app/library-view/folders.js';

// A store over a Map whose `libUpdate` re-reads inside the change, like the real queue; a write of
// an id listed in `failOn` is refused like a database error. The folder list lives in a memory
// storage that can refuse writes.
function fakeLibrary(records, { folders = [], failOn = [], failListWrites = false } = {}) {
  const rows = new Map(records.map((r) => [r.id, { ...r }]));
  const storage = memoryStorage({ [FOLDERS_KEY]: JSON.stringify(folders) }, { failWrites: failListWrites });
  const log = [];
  const deps = {
    libGet: async (id) => (rows.has(id) ? { ...rows.get(id) } : null),
    libGetAll: async () => [...rows.values()].map((r) => ({ ...r })),
    libUpdate: async (id, change) => {
      const next = await change(rows.has(id) ? { ...rows.get(id) } : null);
      if (!next) return null;
      if (failOn.includes(id)) throw 'database is locked (os error 5)';
      rows.set(id, next);
      log.push(`write ${id}`);
      return next;
    },
    readFolders: () => getFolderList(storage),
    writeFolders: (list) => saveFolderList(list, storage),
    notify: (text) => log.push(`notice ${text}`),
    refresh: () => log.push('render'),
    confirm: (message, onConfirm) => {
      log.push(`ask ${message}`);
      onConfirm();
    },
    prompt: (label, preset, onAnswer) => {
      log.push(`prompt ${label} [${preset}]`);
      onAnswer(deps.answer);
    },
  };
  return { rows, log, deps, folders: () => getFolderList(storage), storage };
}

test('the folder list reads missing, broken or mixed text as names only, each once', () => {
  assert.deepEqual(getFolderList(memoryStorage()), []);
  assert.deepEqual(getFolderList(memoryStorage({ [FOLDERS_KEY]: '{not json' })), []);
  assert.deepEqual(getFolderList(memoryStorage({ [FOLDERS_KEY]: '{"a":1}' })), []);
  assert.deepEqual(getFolderList(memoryStorage({ [FOLDERS_KEY]: '["A", 3, null, "B", "A", ""]' })), ['A', 'B']);
  assert.equal(saveFolderList(['x'], memoryStorage({}, { failWrites: true })), false);
  assert.deepEqual(renamedFolderList(['A', 'B', 'C'], 'C', 'A'), ['A', 'B']);
  assert.deepEqual(renamedFolderList(['A', 'B', 'C'], 'A', 'Z'), ['Z', 'B', 'C']);
});

test('create: trimmed, once, blank does nothing, a refused write is reported and nothing shows', () => {
  const lib = fakeLibrary([], { folders: ['Essays'] });
  assert.equal(createFolderNamed('  Thesis  ', lib.deps), true);
  assert.equal(createFolderNamed('Essays', lib.deps), true);
  assert.equal(createFolderNamed('   ', lib.deps), false);
  assert.deepEqual(lib.folders(), ['Essays', 'Thesis']);
  assert.deepEqual(lib.log, [
    'render',
    'notice Folder "Thesis" created — drag books into it or right-click a book',
    'render',
    'notice Folder "Essays" created — drag books into it or right-click a book',
  ]);

  const full = fakeLibrary([], { failListWrites: true });
  assert.equal(createFolderNamed('Thesis', full.deps), false);
  assert.deepEqual(full.log, ['notice Could not create folder "Thesis" — the folder list could not be saved']);
});

test('move: only the folder changes, a new name joins the list, null unfiles, a failed write says so', async () => {
  const lib = fakeLibrary([{ id: 'a', title: 'A', lastPage: 3 }, { id: 'b', folder: 'Old' }], { folders: ['Old'] });
  // A reading position saved after the menu opened survives the move (re-read inside the update).
  lib.rows.set('a', { ...lib.rows.get('a'), lastPage: 9 });
  assert.equal(await libMoveBookToFolder('a', 'Thesis', lib.deps), true);
  assert.deepEqual(lib.rows.get('a'), { id: 'a', title: 'A', lastPage: 9, folder: 'Thesis' });
  assert.deepEqual(lib.folders(), ['Old', 'Thesis']);
  assert.equal(await libMoveBookToFolder('b', '', lib.deps), true);
  assert.equal(lib.rows.get('b').folder, null);
  assert.equal(await libMoveBookToFolder('missing', 'Thesis', lib.deps), false);
  assert.deepEqual(lib.log.filter((l) => l.startsWith('notice')), ['notice Moved to "Thesis"', 'notice Removed from folder']);

  const refused = fakeLibrary([{ id: 'a' }], { failOn: ['a'] });
  assert.equal(await libMoveBookToFolder('a', 'Thesis', refused.deps), false);
  assert.equal(refused.rows.get('a').folder, undefined);
  assert.deepEqual(refused.folders(), []);
  assert.deepEqual(refused.log, ['notice Could not move the book — database is locked (os error 5)']);
});

test('rename onto an existing folder merges both into one entry; same or empty name changes nothing', async () => {
  const lib = fakeLibrary(
    [{ id: 'a', folder: 'Drafts' }, { id: 'b', folder: 'Drafts' }, { id: 'c', folder: 'Final' }, { id: 'd' }],
    { folders: ['Final', 'Drafts', 'Misc'] },
  );
  assert.equal(await doRenameFolder('Drafts', 'Drafts', lib.deps), false);
  assert.equal(await doRenameFolder('Drafts', '  ', lib.deps), false);
  assert.deepEqual(lib.log, []);
  assert.equal(await doRenameFolder('Drafts', ' Final ', lib.deps), true);
  assert.deepEqual([...lib.rows.values()].map((r) => r.folder), ['Final', 'Final', 'Final', undefined]);
  assert.deepEqual(lib.folders(), ['Final', 'Misc']);
  assert.deepEqual(lib.log, ['write a', 'write b', 'render', 'notice Renamed to "Final"']);
});

test('rename stops at a refused record write, keeps the list and says it failed', async () => {
  const lib = fakeLibrary([{ id: 'a', folder: 'X' }, { id: 'b', folder: 'X' }], { folders: ['X'], failOn: ['b'] });
  assert.equal(await doRenameFolder('X', 'Y', lib.deps), false);
  assert.deepEqual([lib.rows.get('a').folder, lib.rows.get('b').folder], ['Y', 'X']);
  assert.deepEqual(lib.folders(), ['X']);
  assert.equal(lib.log.at(-1), 'notice Could not rename "X" — database is locked (os error 5)');
});

test('delete asks, unfiles its books only, and drops the name', async () => {
  const lib = fakeLibrary([{ id: 'a', folder: 'X', title: 'kept' }, { id: 'b', folder: 'Y' }], { folders: ['X', 'Y'] });
  await libDeleteFolder('X', lib.deps);
  assert.deepEqual(lib.rows.get('a'), { id: 'a', folder: null, title: 'kept' });
  assert.equal(lib.rows.get('b').folder, 'Y');
  assert.deepEqual(lib.folders(), ['Y']);
  assert.deepEqual(lib.log, ['ask Delete folder "X"? Books will move to Uncategorised.', 'write a', 'render', 'notice Folder "X" deleted']);

  const refused = fakeLibrary([{ id: 'a', folder: 'X' }], { folders: ['X'], failOn: ['a'] });
  assert.equal(await deleteFolderNow('X', refused.deps), false);
  assert.deepEqual(refused.folders(), ['X']);
  assert.equal(refused.rows.get('a').folder, 'X');
  assert.match(refused.log.at(-1), /^notice Could not delete folder "X" — /);
});
