// The library store in the real window: the row mapping over the real migrated database, saving a
// book's bytes as its book file, reading the record back after a restart, the repair of a record
// whose book file was deleted, and a save into a books folder that cannot be created.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, rmSync, existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, inPage, waitForStart, waitForSettings, waitForStartupSteps } from './harness.js';

const SAMPLE_PDF = 'pdf/pypdf-pdflatex-outline.pdf';

async function libraryReady(run) {
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings && window.libGet)', 'the page is ready');
  await waitForSettings(run.driver);
}

// Page code that turns a base64 argument into the bytes and a File of the given name.
const FILE_FROM_ARGS = `const [b64, name] = args;
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const file = new File([bytes], name);`;

// Records every notice text shown from now on, so a notice replaced at once is still seen.
const WATCH_NOTICES = `window.__notices = [];
  const watch = () => {
    let el = document.getElementById('notif');
    if (!el) { el = document.createElement('div'); el.id = 'notif'; document.body.appendChild(el); }
    // Observers run after the task, so a notice replaced at once survives only as a removed node.
    new MutationObserver((records) => {
      for (const record of records) for (const node of record.removedNodes) window.__notices.push(node.textContent);
      window.__notices.push(el.textContent);
    }).observe(el, { childList: true, characterData: true, subtree: true });
  };
  watch();`;

test('row mapping over the real database: defaults, empty values, flags, bad subjects', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await libraryReady(run);
  // The start-up's storage check marks a library that holds records; done before the rows go in,
  // the marker read below is the refused write's alone.
  await waitForStartupSteps(run.driver);
  const result = await inPage(
    run.driver,
    `const db = await TavroNative.Database.load('sqlite:tavro.db');
     await db.execute("INSERT INTO library (id, name) VALUES ('bare', 'bare.pdf')");
     await db.execute("INSERT INTO library (id, name, subjects, needs_reopen, native_fs, from_tvb, gut_id, title, read_status, size, last_page) VALUES ('odd', 'odd.epub', 'not json', 5, 1, 0, 0, '', '', 'big', 0)");
     await db.execute("INSERT INTO library (id, name, subjects) VALUES ('numbers', 'n.pdf', '[1,2]')");
     await db.execute("INSERT INTO library (id, name, subjects, last_opened) VALUES ('good', 'g.pdf', '[\\"History\\"]', 99)");
     const out = {};
     for (const id of ['bare', 'odd', 'numbers', 'good']) out[id] = await libGet(id);
     out.missing = await libGet('nothing');
     localStorage.removeItem('tavro_had_library');
     let refused = null;
     try { await libPut({ id: 'nameless' }); } catch (e) { refused = String(e && e.message || e); }
     out.refused = refused;
     out.markerAfterRefusal = localStorage.getItem('tavro_had_library');
     out.namelessRow = await libGet('nameless');
     await libPut({ id: 'put', name: 'p.pdf', lastPage: 0, gutId: 0, title: '', readStatus: 'read', needsReopen: true, lastOpened: 1000 });
     out.put = await libGet('put');
     out.marker = localStorage.getItem('tavro_had_library');
     await libPut({ id: 'put', name: 'p.pdf', lastOpened: 1000 });
     out.statusAfterWholePut = (await libGet('put')).readStatus;
     out.order = (await libGetAll()).map((r) => r.id);
     await libDelete('bare');
     await libDelete('bare');
     out.afterDelete = (await libGetAll()).length;
     await libClear();
     out.afterClear = (await libGetAll()).length;
     return out;`,
  );
  assert.equal(result.error, undefined, result.error);
  const bare = result.bare;
  assert.deepEqual(
    [bare.size, bare.lastPage, bare.subjects, bare.needsReopen, bare._nativeFs, bare._fromTvb, bare.title, bare.gutId, bare.readStatus, bare.customCover],
    [0, 1, [], false, false, false, null, null, null, null],
  );
  const odd = result.odd;
  assert.deepEqual([odd.subjects, odd.needsReopen, odd._nativeFs, odd.gutId, odd.title, odd.readStatus, odd.size, odd.lastPage], [[], true, true, null, null, null, 0, 1]);
  assert.deepEqual(result.numbers.subjects, []);
  assert.deepEqual(result.good.subjects, ['History']);
  assert.equal(result.missing, null);
  assert.match(result.refused, /NOT NULL/i);
  assert.equal(result.markerAfterRefusal, null);
  assert.equal(result.namelessRow, null);
  assert.deepEqual([result.put.lastPage, result.put.gutId, result.put.title, result.put.needsReopen, result.put.readStatus], [1, null, null, true, 'read']);
  assert.equal(result.marker, '1');
  assert.equal(result.statusAfterWholePut, null, 'a put replaces the whole row');
  assert.equal(result.order[0], 'put', 'most recently opened first');
  assert.equal(result.afterDelete, 4);
  assert.equal(result.afterClear, 0);
});

test('a saved PDF is byte-identical in books/<id>, survives a restart, and reopens without its lost file as location only', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const source = readFileSync(fixture(SAMPLE_PDF));
  const profile = makeProfile();
  t.after(() => profile.remove());
  const id = `outline_pdf_${source.length}`;

  const first = await startProgram({ profile });
  try {
    await libraryReady(first);
    const saved = await inPage(
      first.driver,
      `${FILE_FROM_ARGS}
       const { record, mode } = await saveToLibrary(file, bytes, 'local');
       return { id: record.id, mode, nativeFs: record._nativeFs, needsReopen: record.needsReopen, title: record.title, cover: record.cover };`,
      source.toString('base64'),
      'outline.pdf',
    );
    assert.equal(saved.error, undefined, saved.error);
    assert.deepEqual([saved.id, saved.mode, saved.nativeFs, saved.needsReopen, saved.title], [id, 'local', true, false, 'Outline']);
    const stored = readFileSync(join(profile.appData, 'books', id));
    assert.ok(stored.equals(source), 'the book file holds the bytes unchanged');
  } finally {
    await first.quit();
  }

  const second = await startProgram({ profile });
  try {
    await libraryReady(second);
    await second.driver.manage().setTimeouts({ script: 150000 });
    const back = await inPage(second.driver, `const r = await libGet(args[0]); const b = await TavroStorage.loadFile(r); return { r, length: b.length };`, id);
    assert.equal(back.error, undefined, back.error);
    assert.deepEqual([back.r.name, back.r.fileType, back.r.size, back.r._nativeFs, back.length], ['outline.pdf', 'pdf', source.length, true, source.length]);

    rmSync(join(profile.appData, 'books', id));
    const reopened = await inPage(
      second.driver,
      `${WATCH_NOTICES}
       await openFromLibrary(args[0]);
       // Done once the reader waits for the file to be picked and the record says so.
       const end = Date.now() + 60000;
       while (Date.now() < end && !(state._pendingLibraryId === args[0] && window.__notices.some((n) => n.startsWith('📂 Select')) && (await libGet(args[0])).needsReopen)) {
         await new Promise((r) => setTimeout(r, 50));
       }
       const r = await libGet(args[0]);
       return { notices: window.__notices, nativeFs: r._nativeFs, needsReopen: r.needsReopen, pending: state._pendingLibraryId };`,
      id,
    );
    assert.equal(reopened.error, undefined, reopened.error);
    assert.ok(reopened.notices.includes('Stored file missing — please re-select it'), JSON.stringify(reopened.notices));
    assert.ok(reopened.notices.includes('📂 Select "Outline" from your device to open it'), JSON.stringify(reopened.notices));
    assert.deepEqual([reopened.nativeFs, reopened.needsReopen, reopened.pending], [false, true, id]);
  } finally {
    await second.quit();
  }
});

test('an unreadable book file that is not missing leaves the record as it was', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await libraryReady(run);
  // A folder where the book file should be: reading it fails, but the file is not "missing".
  mkdirSync(join(run.profile.appData, 'books', 'folder_book'), { recursive: true });
  const result = await inPage(
    run.driver,
    `${WATCH_NOTICES}
     await libPut({ id: 'folder_book', name: 'f.pdf', _nativeFs: true, lastOpened: 1 });
     await openFromLibrary('folder_book');
     const r = await libGet('folder_book');
     return { notices: window.__notices, nativeFs: r._nativeFs, needsReopen: r.needsReopen };`,
  );
  assert.equal(result.error, undefined, result.error);
  assert.ok(result.notices.some((n) => n.startsWith('Could not open: ')), JSON.stringify(result.notices));
  assert.deepEqual([result.nativeFs, result.needsReopen], [true, false]);
});

test('an unwritable books folder gives "Save failed: …" and stores no record', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await libraryReady(run);
  // A plain file in the place of the books folder: the folder cannot be created.
  mkdirSync(run.profile.appData, { recursive: true });
  writeFileSync(join(run.profile.appData, 'books'), 'not a folder');
  const source = readFileSync(fixture(SAMPLE_PDF));
  const result = await inPage(
    run.driver,
    `${FILE_FROM_ARGS}
     ${WATCH_NOTICES}
     let failed = false;
     try { await saveToLibrary(file, bytes, 'local'); } catch { failed = true; }
     return { failed, notices: window.__notices, record: await libGet(${JSON.stringify(`blocked_pdf_${source.length}`)}) };`,
    source.toString('base64'),
    'blocked.pdf',
  );
  assert.equal(result.error, undefined, result.error);
  assert.equal(result.failed, true);
  assert.ok(result.notices.some((n) => n.startsWith('Save failed: ')), JSON.stringify(result.notices));
  assert.equal(result.record, null);
  assert.equal(existsSync(join(run.profile.appData, 'books')), true);
});

// Opens a book through the reader's own way in and waits until it is shown.
const OPEN_BOOK = `${FILE_FROM_ARGS}
  if (typeof window.loadFile !== 'function') return { skip: 'the reader cannot open books in this build' };
  loadFile(file);
  const until = async (check, ms = 15000) => {
    const end = Date.now() + ms;
    while (Date.now() < end) { if (await check()) return true; await new Promise((r) => setTimeout(r, 50)); }
    return false;
  };
  const offersSettled = () => performance.getEntriesByName('tavro-save-offer-settled').length;`;

test('a PDF opened in the reader is offered, saved whole with its cover, and reopens at its last page after a restart', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const source = readFileSync(fixture(SAMPLE_PDF));
  const profile = makeProfile();
  t.after(() => profile.remove());
  const id = `opened_pdf_${source.length}`;

  const first = await startProgram({ profile });
  try {
    await libraryReady(first);
    await first.driver.manage().setTimeouts({ script: 150000 });
    const saved = await inPage(
      first.driver,
      `${OPEN_BOOK}
       if (!(await until(() => document.getElementById('save-prompt').classList.contains('open')))) return { error: 'no save prompt' };
       const title = document.getElementById('save-prompt-title').textContent;
       document.getElementById('save-btn-local').click();
       await until(() => state._libId && !state._lastPendingSave, 60000);
       // The record is complete once the book file, its cover and its fingerprint are stored.
       await until(async () => { const r = await libGet(args[2]); return r && r._nativeFs && r.cover && r.contentHash; }, 60000);
       const r = await libGet(args[2]);
       await libUpdate(args[2], (rec) => ({ ...rec, lastPage: 2 }));
       return { title, libId: state._libId, nativeFs: r && r._nativeFs, needsReopen: r && r.needsReopen, cover: r && r.cover && r.cover.slice(0, 23), hash: r && r.contentHash };`,
      source.toString('base64'),
      'opened.pdf',
      id,
    );
    if (saved.skip) return t.skip(saved.skip);
    assert.equal(saved.error, undefined, saved.error);
    assert.match(saved.title, /^Add ".+" to library\?$/);
    assert.deepEqual([saved.libId, saved.nativeFs, saved.needsReopen, saved.cover], [id, true, false, 'data:image/jpeg;base64,']);
    assert.match(saved.hash, /^[0-9a-f]{16}$/);
    assert.ok(readFileSync(join(profile.appData, 'books', id)).equals(source));
  } finally {
    await first.quit();
  }

  const second = await startProgram({ profile });
  try {
    await libraryReady(second);
    const reopened = await inPage(
      second.driver,
      `const until = async (check, ms = 15000) => {
         const end = Date.now() + ms;
         while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
         return false;
       };
       await openFromLibrary(args[0]);
       await until(() => state._libId === args[0] && state.currentPage === 2);
       return { libId: state._libId, page: state.currentPage, prompt: document.getElementById('save-prompt').classList.contains('open') };`,
      id,
    );
    assert.equal(reopened.error, undefined, reopened.error);
    assert.deepEqual(reopened, { libId: id, page: 2, prompt: false });
  } finally {
    await second.quit();
  }
});

test('a copy of a library PDF under a new name opens linked to the original, without a prompt', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const source = readFileSync(fixture(SAMPLE_PDF));
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await libraryReady(run);
  await run.driver.manage().setTimeouts({ script: 150000 });
  const result = await inPage(
    run.driver,
    `${FILE_FROM_ARGS}
     const original = new File([bytes], 'original.pdf');
     await saveToLibrary(original, bytes, 'local', { book: { ...{ name: 'original.pdf', size: bytes.length, fileType: 'pdf', title: '', currentPage: 1, totalPages: 0, wordCount: 0, tvbSource: null }, contentHash: await computeContentHash(bytes) } });
     ${OPEN_BOOK.replace(FILE_FROM_ARGS, '')}
     await until(() => state._libId, 60000);
     // Whether the prompt opens is settled once the open's save offer has run.
     await until(() => offersSettled() > 0, 60000);
     return { libId: state._libId, prompt: document.getElementById('save-prompt').classList.contains('open'), count: (await libGetAll()).length };`,
    source.toString('base64'),
    'renamed copy.pdf',
  );
  if (result.skip) return t.skip(result.skip);
  assert.equal(result.error, undefined, result.error);
  assert.deepEqual(result, { libId: `original_pdf_${source.length}`, prompt: false, count: 1 });
});

test('after 30 s the prompt applies the default storage mode', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const source = readFileSync(fixture(SAMPLE_PDF));
  // The prompt's 30 s run a fifth as long: its countdown ticks every 200 ms.
  const run = await startProgram({ env: { TAVRO_TEST_TIME_SCALE: '0.2' } });
  t.after(() => run.quit().then(() => run.profile.remove()));
  await libraryReady(run);
  const result = await inPage(
    (await run.driver.manage().setTimeouts({ script: 150000 }), run.driver),
    `localStorage.setItem('tavro_default_storage', 'locate');
     // The countdown's first change, kept the moment it happens, however late this script reads it.
     const ticks = [];
     new MutationObserver(() => {
       const line = document.getElementById('save-prompt-countdown');
       if (line && ticks.length === 0 && line.textContent.startsWith('Auto-saves to')) ticks.push(line.textContent);
     }).observe(document.getElementById('save-prompt'), { childList: true, characterData: true, subtree: true });
     ${OPEN_BOOK}
     if (!(await until(() => document.getElementById('save-prompt').classList.contains('open'), 60000))) return { error: 'no save prompt' };
     const before = await libGet(args[2]);
     await until(() => ticks.length > 0, 60000);
     const tick = ticks[0];
     await until(() => state._libId, 60000);
     await until(async () => !document.getElementById('save-prompt').classList.contains('open') && (await libGet(args[2])), 60000);
     const r = await libGet(args[2]);
     return { tick, before, needsReopen: r && r.needsReopen, nativeFs: r && r._nativeFs, open: document.getElementById('save-prompt').classList.contains('open') };`,
    source.toString('base64'),
    'waited.pdf',
    `waited_pdf_${source.length}`,
  );
  if (result.skip) return t.skip(result.skip);
  assert.equal(result.error, undefined, result.error);
  assert.match(result.tick, /^Auto-saves to location in 2[89]s$/);
  assert.equal(result.before, null);
  assert.deepEqual([result.needsReopen, result.nativeFs, result.open], [true, false, false]);
  assert.equal(existsSync(join(run.profile.appData, 'books', `waited_pdf_${source.length}`)), false);
});

test('a save running while another book opens keeps both books’ records right', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const first = readFileSync(fixture(SAMPLE_PDF));
  const second = readFileSync(fixture('pdf/ocrmypdf-c02-22.pdf'));
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await libraryReady(run);
  await run.driver.manage().setTimeouts({ script: 150000 });
  const result = await inPage(
    run.driver,
    `${OPEN_BOOK}
     const b = Uint8Array.from(atob(args[2]), (c) => c.charCodeAt(0));
     if (!(await until(() => document.getElementById('save-prompt').classList.contains('open')))) return { error: 'no save prompt' };
     document.getElementById('save-btn-local').click();
     loadFile(new File([b], 'second.pdf'));
     await until(() => state.fileName === 'second.pdf' && document.getElementById('save-prompt').classList.contains('open'), 60000);
     // The first book's save has finished once its record says its file is stored.
     await until(async () => (await libGetAll()).some((r) => r.name === 'first.pdf' && r._nativeFs), 60000);
     const records = await libGetAll();
     return { records: records.map((r) => ({ id: r.id, name: r.name, size: r.size, nativeFs: r._nativeFs })), libId: state._libId, file: state.fileName };`,
    first.toString('base64'),
    'first.pdf',
    second.toString('base64'),
  );
  if (result.skip) return t.skip(result.skip);
  assert.equal(result.error, undefined, result.error);
  assert.deepEqual(result.records, [{ id: `first_pdf_${first.length}`, name: 'first.pdf', size: first.length, nativeFs: true }]);
  assert.equal(result.file, 'second.pdf');
  assert.equal(result.libId, null, 'the second book is not linked to the first one’s record');
  assert.ok(readFileSync(join(run.profile.appData, 'books', `first_pdf_${first.length}`)).equals(first));
});

test('an EPUB kept as location only asks for its file after a restart and then opens', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const source = readFileSync(fixture('epub/epubjs-alice-epub3-nav-illustrated.epub'));
  const profile = makeProfile();
  t.after(() => profile.remove());
  const id = `alice_epub_${source.length}`;

  const first = await startProgram({ profile });
  try {
    await libraryReady(first);
    const saved = await inPage(
      first.driver,
      `${FILE_FROM_ARGS}
       const { mode } = await saveToLibrary(file, bytes, 'locate');
       const r = await libGet(args[2]);
       return { mode, needsReopen: r.needsReopen, nativeFs: r._nativeFs, cover: String(r.cover).slice(0, 23) };`,
      source.toString('base64'),
      'alice.epub',
      id,
    );
    assert.equal(saved.error, undefined, saved.error);
    assert.deepEqual(saved, { mode: 'locate', needsReopen: true, nativeFs: false, cover: 'data:image/jpeg;base64,' });
    assert.equal(existsSync(join(profile.appData, 'books', id)), false);
  } finally {
    await first.quit();
  }

  const second = await startProgram({ profile });
  try {
    await libraryReady(second);
    const reopened = await inPage(
      second.driver,
      `${FILE_FROM_ARGS}
       ${WATCH_NOTICES}
       const until = async (check, ms = 15000) => {
         const end = Date.now() + ms;
         while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
         return false;
       };
       // The chooser itself is the desktop's (reopen-chooser.test.js drives it); here it stays open
       // and the chosen file goes to the input's handler directly.
       TavroFiles.openPicker = () => new Promise(() => {});
       await openFromLibrary(args[2]);
       const asked = window.__notices.slice();
       const pending = state._pendingLibraryId;
       handleFileSelect({ target: { files: [file] } });
       await until(() => state._libId === args[2] && state.fileName === 'alice.epub');
       return { asked, pending, libId: state._libId, cached: _sessionFileCache.has(args[2]) };`,
      source.toString('base64'),
      'alice.epub',
      id,
    );
    assert.equal(reopened.error, undefined, reopened.error);
    assert.ok(reopened.asked.some((n) => /^📂 Select ".+" from your device to open it$/.test(n)), JSON.stringify(reopened.asked));
    assert.deepEqual([reopened.pending, reopened.libId, reopened.cached], [id, id, true]);
  } finally {
    await second.quit();
  }
});
