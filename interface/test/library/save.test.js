import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildSavedRecord, savedNotice } from '../../app/library/save.js';
import { promptTitle, countdownText, storageHint } from '../../app/library/save-prompt.js';

test('the prompt title: 30 characters whole, 31 cut to 28 and "…"', () => {
  assert.equal(promptTitle('x'.repeat(30)), 'x'.repeat(30));
  assert.equal(promptTitle('x'.repeat(31)), `${'x'.repeat(28)}…`);
  assert.equal(countdownText(29, 'locate'), 'Auto-saves to location in 29s');
  assert.equal(countdownText(3, 'local'), 'Auto-saves to browser in 3s');
});

test('a re-save over an existing record keeps its own fields and takes the new file', () => {
  const existing = { id: 'old', name: 'old.pdf', folder: 'F', subjects: ['Art'], readStatus: 'read', customCover: 'data:c', addedAt: 5, cover: 'data:old', author: 'A', gutId: 9, _fromTvb: true, _tvbSource: 'Bundle', contentHash: 'h0' };
  const book = { name: 'copy.pdf', size: 10, fileType: 'pdf', title: '', currentPage: 3, totalPages: 7, wordCount: 100, contentHash: 'h1', tvbSource: null };
  const record = buildSavedRecord('old', book, existing, 'data:new', { needsReopen: false, _nativeFs: true }, 1000);
  assert.deepEqual(
    { ...record },
    { id: 'old', name: 'copy.pdf', title: 'Copy', author: 'A', fileType: 'pdf', size: 10, addedAt: 5, lastOpened: 1000, lastPage: 3, totalPages: 7, wordCount: 100, cover: 'data:old', folder: 'F', subjects: ['Art'], contentHash: 'h1', needsReopen: false, _nativeFs: true, _fromTvb: true, _tvbSource: 'Bundle', gutId: 9, readStatus: 'read', customCover: 'data:c' },
  );
  const fresh = buildSavedRecord('n', { ...book, tvbSource: 'Sent', contentHash: null }, null, null, { needsReopen: true, _nativeFs: false }, 1000);
  assert.deepEqual([fresh.addedAt, fresh.cover, fresh._fromTvb, fresh._tvbSource, fresh.subjects, fresh.contentHash], [1000, null, true, 'Sent', [], null]);
});

test('the storage hint of the menu row', () => {
  assert.equal(storageHint({ _nativeFs: true, size: 1.5 * 1048576 }), 'File stored (1.5 MB). Switch to free up space.');
  assert.equal(storageHint({ _nativeFs: false, needsReopen: false, size: 10 }), 'File stored (? MB). Switch to free up space.');
  assert.equal(storageHint({ needsReopen: true }), 'Location only saved. Switch to store file locally.');
});

test('a save whose search text was not stored says so instead of the plain success', () => {
  const cases = [
    [{ mode: 'local', searchable: true }, 'Saved to browser ✓', 'Saved to browser ✓'],
    [{ mode: 'local' }, 'Saved to library ✓', 'Saved to library ✓'],
    [
      { mode: 'local', searchable: false },
      'Saved to browser ✓',
      'Saved to browser, but library search cannot find it yet: its text could not be stored. It is stored again the next time the book opens',
    ],
    [
      { mode: 'locate', searchable: false },
      'Location saved to library ✓',
      'Location saved to library, but library search cannot find it yet: its text could not be stored. It is stored again the next time the book opens',
    ],
  ];
  for (const [result, done, expected] of cases) assert.equal(savedNotice(result, done), expected);
});
