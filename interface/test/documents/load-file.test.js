// loadFile's own rules in a page: refusals that change nothing, the reset of the open book, the
// empty-file path, and an open that a newer one supersedes before its bytes arrive.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { state } from '../../app/shell/state.js';
import { loadFile, resetReader, setBookTitle, registerPreOpenCheck } from '../../app/documents/load-file.js';
import { registerLoader } from '../../app/documents/loaders.js';
import { bookId, computeContentHash, sessionFileCache, provideNeighbour, withdrawNeighbour } from '../../app/documents/neighbours.js';

const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

// Waits for what an accepted open leads to (the fingerprint look-up before the loader is real
// asynchronous work, slower on a busy machine); fails after a generous limit.
async function until(check, what) {
  const end = Date.now() + 10000;
  while (!check()) {
    if (Date.now() > end) assert.fail(`timed out waiting for ${what}`);
    await settle();
  }
}
const loadedLast = (name) => until(() => loaded.at(-1)?.name === name, `${name} to reach its loader`);

// A file whose bytes arrive only when the test releases them.
function heldFile(name, bytes) {
  let release;
  const ready = new Promise((resolve) => {
    release = () => resolve(bytes.buffer);
  });
  return { file: { name, size: bytes.length, arrayBuffer: () => ready }, release };
}

const fileOf = (name, text, size) => {
  const bytes = new TextEncoder().encode(text);
  return { name, size: size ?? bytes.length, arrayBuffer: async () => bytes.buffer };
};

const notice = () => document.getElementById('notif')?.textContent ?? '';

let loaded;
beforeEach(() => {
  installPage({ markup: true });
  loaded = [];
  registerLoader(['epub', 'txt', 'fb2'], async ({ file, isCurrent }) => {
    loaded.push({ name: file.name, current: isCurrent() });
  });
  resetReader();
  state.fileName = 'open-book.epub';
  state.bookTitle = 'Open Book';
  state.totalPages = 12;
});
afterEach(() => removePage());

test('refused files leave the open book untouched', async (t) => {
  const cases = [
    { label: 'one byte over the limit', file: fileOf('big.epub', 'x', 209715201), message: 'File too large (>200MB). Try a smaller file.' },
    { label: 'no extension', file: fileOf('notes', 'x'), message: 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.' },
    { label: 'two extensions', file: fileOf('archive.tar.gz', 'x'), message: 'Unsupported file type. Please use PDF, EPUB, TXT or DOCX.' },
  ];
  for (const { label, file, message } of cases) {
    await t.test(label, async () => {
      loadFile(file);
      await settle();
      assert.equal(notice(), message);
      assert.deepEqual([state.fileName, state.bookTitle, state.totalPages], ['open-book.epub', 'Open Book', 12]);
      assert.deepEqual(loaded, []);
    });
  }
});

test('a backup file goes to the backup import and leaves the open book open', async () => {
  const imported = [];
  provideNeighbour('importTavroFile', async (file) => imported.push(file.name));
  try {
    loadFile(fileOf('Backup.TAVRO', '{"_tavro":true}'));
    await settle();
    assert.deepEqual(imported, ['Backup.TAVRO']);
    assert.deepEqual([state.fileName, state.bookTitle, state.totalPages], ['open-book.epub', 'Open Book', 12]);
    assert.deepEqual(loaded, []);
    provideNeighbour('importTavroFile', async () => {
      throw new Error('backup import is not connected');
    });
    loadFile(fileOf('backup.tavro', '{}'));
    await settle();
    assert.equal(notice(), '.tavro error: backup import is not connected');
    assert.equal(state.fileName, 'open-book.epub');
  } finally {
    withdrawNeighbour('importTavroFile');
  }
});

test('a file of exactly the limit is opened', async () => {
  loadFile(fileOf('Exactly_The-Limit.epub', 'PK', 209715200));
  assert.equal(state.fileName, 'Exactly_The-Limit.epub');
  assert.equal(document.getElementById('book-title').textContent, 'Exactly The Limit');
  assert.ok(document.getElementById('drop-zone').classList.contains('hidden'));
  await loadedLast('Exactly_The-Limit.epub');
  assert.deepEqual(loaded, [{ name: 'Exactly_The-Limit.epub', current: true }]);
});

test('an accepted file resets the reader and consumes the pending-open context', async () => {
  state._resumePage = 40;
  state._pendingLibraryId = 'lost-pick';
  state.chapterTexts = [{ title: 'x', text: 'y' }];
  loadFile(fileOf('next.epub', 'PK'));
  assert.equal(state._resumePage, null);
  assert.equal(state._pendingLibraryId, null);
  assert.deepEqual(state.chapterTexts, []);
  assert.equal(document.getElementById('page-total').textContent, '/ —');
  await until(() => sessionFileCache.has(bookId('next.epub', 2)), 'the file to be kept for the session');
  assert.equal(sessionFileCache.get(bookId('next.epub', 2)).file.name, 'next.epub');
});

test('empty files and blank text give "File appears to be empty." and show the drop zone', async (t) => {
  for (const file of [fileOf('zero.epub', ''), fileOf('blank.txt', '  \n\n\t ')]) {
    await t.test(file.name, async () => {
      loadFile(file);
      await settle();
      assert.equal(notice(), 'File appears to be empty.');
      assert.ok(!document.getElementById('drop-zone').classList.contains('hidden'));
      assert.deepEqual(loaded, []);
    });
  }
});

test('an open superseded before its bytes arrive never reaches its loader or the reader', async () => {
  const first = heldFile('first.epub', new Uint8Array([1, 2, 3]));
  loadFile(first.file);
  loadFile(fileOf('second.txt', 'Some text'));
  first.release();
  await loadedLast('second.txt');
  await settle();
  assert.deepEqual(loaded, [{ name: 'second.txt', current: true }]);
  assert.equal(state.currentFile.name, 'second.txt');
});

test('setBookTitle falls back to the cleaned file name', () => {
  state.fileName = 'TheHTMLParser_v2.epub';
  setBookTitle('');
  assert.equal(state.bookTitle, 'The HTML Parser V2');
  setBookTitle('A Real Title');
  assert.equal(document.getElementById('book-title').textContent, 'A Real Title');
});

test('the name-and-size id and the fingerprint', async () => {
  assert.equal(bookId('Été-2024 (2nd).epub', 5), '_t__2024__2nd__epub_5');
  assert.equal(await computeContentHash(new TextEncoder().encode('abc')), 'bbb59da3af939f7a');
  assert.equal(await computeContentHash(new Uint8Array(0)), null);
});

// The FB2 kind here has a check that refuses files whose text starts with "bad".
registerPreOpenCheck('fb2', (bytes) => (new TextDecoder().decode(bytes).startsWith('bad') ? 'FB2 error: refused' : null));

test('refusals before the reset keep the open book, its title and its unfinished open', async (t) => {
  await t.test('a kind with no loader in this build', async () => {
    loadFile(fileOf('comic.cbz', 'PK'));
    await settle();
    assert.equal(notice(), 'This kind of document cannot be opened in this build.');
    assert.deepEqual([state.fileName, state.bookTitle, state.totalPages], ['open-book.epub', 'Open Book', 12]);
  });
  await t.test('a file its pre-open check refuses', async () => {
    loadFile(fileOf('broken.fb2', 'bad bytes'));
    await settle();
    assert.equal(notice(), 'FB2 error: refused');
    assert.deepEqual([state.fileName, state.bookTitle, state.totalPages], ['open-book.epub', 'Open Book', 12]);
    assert.equal(document.getElementById('loading').classList.contains('active'), false);
  });
  await t.test('a refused file does not cancel the open still under way', async () => {
    const first = heldFile('first.epub', new Uint8Array([1, 2, 3]));
    loadFile(first.file);
    loadFile(fileOf('broken.fb2', 'bad bytes'));
    await settle();
    first.release();
    await loadedLast('first.epub');
    assert.deepEqual(loaded, [{ name: 'first.epub', current: true }]);
    assert.equal(state.fileName, 'first.epub');
  });
  await t.test('a checked file that passes opens; a newer file wins over one still being checked', async () => {
    const checked = heldFile('slow.fb2', new TextEncoder().encode('fine'));
    loadFile(checked.file);
    loadFile(fileOf('quick.txt', 'Some text'));
    checked.release();
    await loadedLast('quick.txt');
    await settle();
    assert.deepEqual(loaded.slice(-1), [{ name: 'quick.txt', current: true }]);
    loadFile(fileOf('good.fb2', 'fine'));
    await loadedLast('good.fb2');
    assert.deepEqual(loaded.slice(-1), [{ name: 'good.fb2', current: true }]);
  });
});

test('the stored-file repair runs for plain text too, through the record updater', async () => {
  const record = { id: bookId('novel.txt', 9), name: 'novel.txt', _nativeFs: false, needsReopen: true };
  const writes = [];
  provideNeighbour('libUpdate', async (id, change) => {
    const next = await change({ ...record });
    writes.push([id, next]);
    return next;
  });
  provideNeighbour('saveBookFile', async (r, bytes) => ({ ...r, _nativeFs: bytes.length > 0, needsReopen: false }));
  try {
    state._needsAutoSaveToDisk = record.id;
    loadFile(fileOf('novel.txt', 'Some text'));
    await settle();
    assert.deepEqual(writes, [[record.id, { ...record, _nativeFs: true, needsReopen: false }]]);
    assert.equal(notice(), 'Bytes restored to disk — future opens will skip the picker');
    // Another book's bytes are never filed under the record.
    state._needsAutoSaveToDisk = record.id;
    loadFile(fileOf('other.txt', 'Other text'));
    await settle();
    assert.equal(writes.length, 1);
  } finally {
    withdrawNeighbour('libUpdate');
    withdrawNeighbour('saveBookFile');
  }
});

test('the reset lets go of what the book it closes held', async () => {
  const steps = [];
  try {
    state.pdfDoc = { destroy: () => steps.push('document freed') };
    const wrap = document.createElement('div');
    wrap.className = 'pdf-page-wrap';
    const canvas = document.createElement('canvas');
    canvas.width = 900;
    canvas.height = 1200;
    wrap.append(canvas);
    document.getElementById('canvas-area').append(wrap);
    state._docxHtml = '<p>the last Word book</p>';
    state._sectionStarts = { text: 'the last EPUB', starts: [{ index: 0, start: 0 }] };
    resetReader();
    assert.deepEqual(steps, ['document freed']);
    // A removed canvas keeps its pixels until it is collected: it is emptied as it goes.
    assert.deepEqual([canvas.width, canvas.height, canvas.isConnected], [0, 0, false]);
    assert.deepEqual([state._docxHtml, state._sectionStarts], [null, null]);
    // Without a document nothing is freed twice.
    resetReader();
    assert.equal(steps.length, 1);
  } finally {
    state.pdfDoc = null;
  }
});
