// The backup dialog in the page: opening, the export's download and status, the import's status
// for good and bad files, and a .tavro file opened like a book.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { openTavroBackup, closeTavroBackup, bindBackupDialog, tavroExport, tavroImportFile, importTavroFile, runTavroImport, finishInterruptedImport, READY_TEXT } from '../../app/backup/dialog.js';
import { exportSummary, restoreSummary } from '../../app/backup/format.js';

beforeEach(() => installPage({ markup: true }));
afterEach(() => removePage());

const status = () => document.getElementById('backup-status');
const fileOf = (name, text, size) => ({ name, size: size ?? text.length, text: async () => text });
const emptyDoc = (extra = {}) => ({ _tavro: true, version: 3, exportedAt: '2025-03-01T10:00:00.000Z', books: [], highlights: [], bookmarks: [], folders: [], ...extra });

test('the dialog opens at its ready line, refreshes the cloud row and closes from its backdrop', () => {
  let refreshed = 0;
  window.tavroCloudRefreshUI = () => refreshed++;
  bindBackupDialog();
  const modal = document.getElementById('tavro-backup-modal');
  status().textContent = 'old';
  openTavroBackup();
  assert.ok(modal.classList.contains('open'));
  assert.equal(status().textContent, READY_TEXT);
  assert.equal(refreshed, 1);
  modal.querySelector('.modal-box').dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.ok(modal.classList.contains('open'), 'a click inside the box keeps it open');
  modal.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
  assert.ok(!modal.classList.contains('open'));
  openTavroBackup();
  closeTavroBackup();
  assert.ok(!modal.classList.contains('open'));
  assert.deepEqual(
    [...modal.querySelectorAll('button')].map((b) => b.textContent),
    ['Import .tavro', 'Close', 'Export .tavro'],
  );
  assert.equal(document.getElementById('tavro-import-input').getAttribute('accept'), '.tavro,.json');
});

test('export offers the file under its date and reports the counts; a failed build offers nothing', async () => {
  const offered = [];
  const doc = emptyDoc({ books: [{ id: 'a' }], highlights: [{}, {}], folders: ['F'] });
  assert.ok(await tavroExport({ build: async () => doc, offer: (...args) => offered.push(args) }));
  assert.equal(offered.length, 1);
  assert.deepEqual(offered[0].slice(1), ['tavro-backup-2025-03-01.tavro', 'application/json']);
  assert.deepEqual(JSON.parse(offered[0][0]), doc);
  assert.equal(status().textContent, '✓ Exported: 1 book, 2 highlights, 0 bookmarks, 1 folder');
  assert.ok(!status().classList.contains('error'));
  assert.equal(exportSummary(emptyDoc()), '✓ Exported: 0 books, 0 highlights, 0 bookmarks');

  assert.equal(await tavroExport({ build: async () => Promise.reject('database is locked'), offer: (...args) => offered.push(args) }), false);
  assert.equal(offered.length, 1);
  assert.equal(status().textContent, 'Export failed: database is locked');
  assert.ok(status().classList.contains('error'));
});

test('import reports each kind of file, merges only good ones and clears the chooser', async (t) => {
  const cases = [
    { label: 'too large', file: fileOf('big.tavro', '{}', 209715201), text: 'Import failed: File too large for a backup (over 200 MB)' },
    { label: 'truncated', file: fileOf('cut.tavro', '{"_tavro": true, "books": [{"id"'), text: /^Import failed: the file is not valid JSON — it may be damaged or cut short \(.+\)$/ },
    { label: 'no backup', file: fileOf('x.json', '{"hello": 1}'), text: 'Not a valid .tavro file' },
    { label: 'newer', file: fileOf('v4.tavro', '{"_tavro": true, "version": 4}'), text: 'File is from a newer version (v4) — update Tavro Reader to restore it. Nothing was changed.' },
  ];
  for (const { label, file, text } of cases) {
    await t.test(label, async () => {
      const merged = [];
      const input = { files: [file], value: 'C:\\fakepath\\x.tavro' };
      assert.equal(await tavroImportFile({ target: input }, { apply: async (doc) => merged.push(doc) }), null);
      if (typeof text === 'string') assert.equal(status().textContent, text);
      else assert.match(status().textContent, text);
      assert.ok(status().classList.contains('error'));
      assert.deepEqual(merged, []);
      assert.equal(input.value, '');
    });
  }
  await t.test('a good file', async () => {
    const counts = { books: 2, highlights: 5, bookmarks: 1, tags: 3, updated: 1, skipped: 0 };
    const input = { files: [fileOf('ok.tavro', JSON.stringify(emptyDoc()))], value: 'x' };
    const modes = [];
    assert.deepEqual(await tavroImportFile({ target: input }, { apply: async (_doc, options) => (modes.push(options.mode), counts) }), counts);
    assert.deepEqual(modes, ['import']);
    assert.equal(status().textContent, restoreSummary(counts, '2025-03-01T10:00:00.000Z'));
    assert.match(status().textContent, /^✓ Restored \(exported .+\): 2 new book records, 1 updated, 5 highlights, 1 bookmarks, 3 tags$/);
    assert.equal(input.value, '');
  });
  await t.test('a failed merge', async () => {
    const input = { files: [fileOf('ok.tavro', JSON.stringify({ _tavro: true }))], value: 'x' };
    await tavroImportFile({ target: input }, { apply: async () => Promise.reject(new Error('The folder list could not be saved — storage refused the write')) });
    assert.equal(status().textContent, 'Import failed: The folder list could not be saved — storage refused the write');
  });
  assert.equal(restoreSummary({ books: 0, highlights: 0, bookmarks: 0, tags: 0, updated: 0, skipped: 2 }), '✓ Restored: 0 new book records, 0 updated, 0 highlights, 0 bookmarks, 0 tags (2 invalid values skipped)');
});

test('a .tavro file opened like a book asks first and then imports in the dialog', async () => {
  const merged = [];
  const deps = { apply: async (doc) => (merged.push(doc), { books: 0, highlights: 0, bookmarks: 0, tags: 0, updated: 0, skipped: 0 }) };
  const cancelled = importTavroFile(fileOf('b.tavro', JSON.stringify(emptyDoc())), deps);
  assert.ok(document.getElementById('tavro-backup-modal').classList.contains('open'));
  const buttons = () => [...document.querySelectorAll('#confirm-dialog button, .confirm-layer button')];
  assert.match(document.body.textContent, /Restore the backup "b\.tavro"\?/);
  buttons().find((b) => b.textContent === 'Cancel').click();
  assert.equal(await cancelled, null);
  assert.deepEqual(merged, []);
  assert.equal(status().textContent, READY_TEXT);

  const accepted = importTavroFile(fileOf('b.tavro', JSON.stringify(emptyDoc())), deps);
  buttons().find((b) => b.textContent === 'Restore').click();
  await accepted;
  assert.equal(merged.length, 1);
  assert.match(status().textContent, /^✓ Restored/);
});

test('an import is kept on disk until its merge ends; one cut off is merged again at the next start', async () => {
  const disk = new Map();
  const log = [];
  const marker = {
    keepPending: async (text, name) => (log.push('keep'), disk.set('p', { text, name })),
    dropPending: async () => (log.push('drop'), disk.delete('p')),
    takePending: async () => disk.get('p') ?? null,
  };
  const text = JSON.stringify(emptyDoc());
  // While the merge runs the marker is on disk; a process that dies then leaves it there.
  let onDiskDuringMerge = null;
  await runTavroImport(fileOf('big.tavro', text), {
    ...marker,
    apply: async () => {
      log.push('merge');
      onDiskDuringMerge = disk.get('p');
      return { books: 0, highlights: 0, bookmarks: 0, tags: 0, updated: 0, skipped: 0 };
    },
  });
  assert.deepEqual(log, ['keep', 'merge', 'drop']);
  assert.deepEqual(onDiskDuringMerge, { text, name: 'big.tavro' });
  disk.set('p', onDiskDuringMerge);

  // The next start finds it, says so, merges it again and drops it.
  const notices = [];
  const merged = [];
  const counts = await finishInterruptedImport({
    ...marker,
    open: () => log.push('open'),
    notify: (t) => notices.push(t),
    apply: async (doc) => (merged.push(doc), { books: 1, highlights: 2, bookmarks: 0, tags: 0, updated: 0, skipped: 0 }),
  });
  assert.equal(counts.books, 1);
  assert.equal(merged.length, 1);
  assert.equal(disk.has('p'), false);
  assert.deepEqual(notices, ['Finishing the backup import "big.tavro" that was interrupted…', 'Backup import "big.tavro" finished after the interruption']);
  assert.match(status().textContent, /^✓ Restored/);
  assert.equal(await finishInterruptedImport({ ...marker, open: () => assert.fail('nothing to finish') }), null);

  // A refused document drops its marker too: it is not tried at every start.
  await runTavroImport(fileOf('bad.tavro', '{"_tavro": true, "highlights": 3}'), marker);
  assert.equal(disk.has('p'), false);
});

test('an import cut off twice is not merged again: its copy is set aside and the notice names it', async () => {
  const disk = new Map();
  const marker = {
    keepPending: async (text, name, tries = 1) => disk.set('p', { text, name, tries }),
    dropPending: async () => disk.delete('p'),
    takePending: async () => disk.get('p') ?? null,
    setAside: async (pending) => (disk.set('aside', pending), disk.delete('p'), 'tavro-import-failed-20250305-101500.json'),
  };
  const text = JSON.stringify(emptyDoc());
  // A merge the process does not live to finish leaves what was on disk while it ran.
  const dies = () => {
    let seen;
    return {
      apply: async () => ((seen = structuredClone(disk.get('p'))), { books: 0, highlights: 0, bookmarks: 0, tags: 0, updated: 0, skipped: 0 }),
      died: () => disk.set('p', seen),
    };
  };
  let run = dies();
  await runTavroImport(fileOf('huge.tavro', text), { ...marker, apply: run.apply });
  run.died();
  assert.deepEqual(disk.get('p'), { text, name: 'huge.tavro', tries: 1 });

  // The next start merges again, as the second try, and dies again.
  const notices = [];
  run = dies();
  await finishInterruptedImport({ ...marker, open: () => {}, notify: (t) => notices.push(t), apply: run.apply });
  run.died();
  assert.equal(disk.get('p').tries, 2);

  // The start after that merges nothing, keeps the copy aside and says which backup it was.
  notices.length = 0;
  const counts = await finishInterruptedImport({ ...marker, open: () => {}, notify: (t) => notices.push(t), apply: () => assert.fail('not merged again') });
  assert.equal(counts, null);
  assert.equal(disk.has('p'), false);
  assert.deepEqual(disk.get('aside').text, text);
  assert.deepEqual(notices, [
    'The backup "huge.tavro" could not be imported: its merge stopped 2 times before it ended. Its copy is kept as tavro-import-failed-20250305-101500.json in the program\'s data folder',
  ]);
  assert.match(status().textContent, /^The backup "huge\.tavro" could not be imported/);
  assert.equal(await finishInterruptedImport({ ...marker, open: () => assert.fail('nothing left') }), null);
});
