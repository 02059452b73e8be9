// The backup file in the real program: a profile with three library books (one stored whole), a
// highlight, a folder, subjects, real covers and a reading session is exported through the backup
// dialog's button into the downloads folder; a fresh profile imports it by a drop, shows the
// books with their covers, folder and subjects, asks for the whole-file book's file and paints its
// highlight; the same file imported again changes nothing; a truncated file is refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, clearSavePrompt, waitForStart, RECORD_NOTICES } from './harness.js';

const TXT = fixture('txt/pride-and-prejudice-pg1342.txt');
const EPUB = fixture('epub/epubjs-alice-epub3-nav-illustrated.epub');
const PDF = fixture('pdf/pypdf-pdflatex-outline.pdf');

function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const until = async (check, what, ms = 20000) => {
       const end = Date.now() + ms;
       while (Date.now() < end) { if (await check()) return true; await new Promise((r) => setTimeout(r, 50)); }
       throw new Error('timed out waiting for ' + what);
     };
     const fileAt = async (path, name) => new File([new Uint8Array(await TavroNative.readFile(path))], name);
     const status = () => document.getElementById('backup-status').textContent;
     const records = async () => JSON.stringify(await libGetAll());
     (async (...args) => { ${body} })(...args).then(done, (e) => done({ error: String(e && e.message || e) }));`,
    ...args,
  );
}

async function start(profile) {
  const run = await startProgram({ profile });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.openTavroBackup && window.saveToLibrary)', 'the page is ready');
  await run.driver.manage().setTimeouts({ script: 120000 });
  const ready = await inPage(
    run.driver,
    `await TavroNative.preloadSettings;
     ${RECORD_NOTICES}
     return true;`,
  );
  assert.equal(ready.error, undefined, ready.error);
  return run;
}

const ok = (value) => {
  assert.equal(value?.error, undefined, value?.error);
  return value;
};

test('a library moves to a fresh profile through one .tavro file, and a second import changes nothing', { timeout: 400000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const source = makeProfile();
  const fresh = makeProfile();
  let run = await start(source);
  t.after(async () => {
    await run.quit();
    source.remove();
    fresh.remove();
  });

  // The first profile: the text book stored whole, the other two by location only.
  const ids = ok(
    await inPage(
      run.driver,
      `const saved = [];
       for (const [path, name, mode] of args[0]) {
         const file = await fileAt(path, name);
         const { record } = await saveToLibrary(file, new Uint8Array(await file.arrayBuffer()), mode);
         saved.push(record.id);
       }
       return saved;`,
      [
        [TXT, 'pride.txt', 'local'],
        [EPUB, 'alice.epub', 'locate'],
        [PDF, 'outline.pdf', 'locate'],
      ],
    ),
  );
  const [txtId, epubId, pdfId] = ids;

  // Open the stored book and highlight the start of its first page; it is closed into a session below.
  ok(
    await inPage(
      run.driver,
      `await openFromLibrary(args[0]);
       await until(() => state._libId === args[0] && state.txtPages.length > 2 && document.querySelector('#txt-viewer p')
         && !document.getElementById('loading').classList.contains('active'), 'the text book open', 60000);
       const viewer = document.getElementById('txt-viewer');
       const firstLongText = () => {
         const walker = document.createTreeWalker(viewer, NodeFilter.SHOW_TEXT);
         let node = walker.nextNode();
         while (node && (node.nodeValue.trim().length < 40 || node.parentElement.closest('style, script, nav, mark'))) node = walker.nextNode();
         return node ? node.nodeValue.trim().slice(0, 30) : null;
       };
       await until(firstLongText, 'the first page shown');
       // A highlight as the selection toolbar makes it.
       state.highlights.push({ id: Date.now(), bookKey: getCurrentBookKey(), text: firstLongText(), color: 'teal', page: 1, epubHref: null, note: '', tags: [], ts: new Date().toISOString() });
       persist();
       renderTxtPage(1);
       await until(() => viewer.querySelector('mark.tavro-hl'), 'the highlight painted');
       await until(async () => (await TavroFullTexts.read(args[0]))?.length > 1000, 'the full-text copy');
       saveFolderList(['Classics']);
       await libMoveBookToFolder(args[0], 'Classics');
       saveSubjectList(['Literature', 'Fantasy']);
       await libUpdate(args[0], (r) => ({ ...r, subjects: ['Literature'] }));
       await libUpdate(args[1], (r) => ({ ...r, subjects: ['Fantasy'], readStatus: 'want' }));
       setCoverMode('real');
       setTheme('sepia');
       return true;`,
      txtId,
      epubId,
    ),
  );
  await clearSavePrompt(run.driver);
  // Opening another book ends the text book's session.
  ok(
    await inPage(
      run.driver,
      `loadFile(await fileAt(args[1], 'alice.epub'));
       await until(() => localStorage.getItem('tavro_sess_' + args[0]), 'the session stored');
       return true;`,
      txtId,
      EPUB,
    ),
  );

  // Export through the dialog's button.
  await run.driver.executeScript('openTavroBackup()');
  const statusText = () => run.driver.executeScript("return document.getElementById('backup-status').textContent");
  assert.equal(await statusText(), 'Ready — click Export to download your .tavro file');
  await run.driver.wait(async () => (await run.driver.findElement(By.id('tavro-backup-modal')).getCssValue('opacity')) === '1', 5000);
  const exportButton = await run.driver.findElement(By.xpath("//div[@id='tavro-backup-modal']//button[normalize-space()='Export .tavro']"));
  await exportButton.click();
  const downloads = join(source.home, 'Downloads');
  await run.driver.wait(() => existsSync(downloads) && readdirSync(downloads).some((f) => /^tavro-backup-\d{4}-\d{2}-\d{2}\.tavro$/.test(f)), 20000, 'the backup downloaded');
  const exported = await run.driver.wait(async () => {
    const text = await statusText();
    return text.startsWith('✓') ? text : null;
  }, 10000);
  assert.equal(exported, '✓ Exported: 3 books, 1 highlight, 0 bookmarks, 1 folder');
  const fileName = readdirSync(downloads).find((f) => f.endsWith('.tavro'));
  const backupPath = join(downloads, fileName);
  await run.driver.wait(() => {
    try {
      return JSON.parse(readFileSync(backupPath, 'utf8'))._tavro === true;
    } catch {
      return false;
    }
  }, 10000, 'the download complete');
  const backup = JSON.parse(readFileSync(backupPath, 'utf8'));
  assert.equal(fileName, `tavro-backup-${backup.exportedAt.slice(0, 10)}.tavro`);
  assert.deepEqual(backup.books.map((b) => b.id).sort(), [...ids].sort());
  assert.equal(backup.books.find((b) => b.id === txtId).needsReopen, false);
  assert.ok(backup.books.every((b) => b._nativeFs === undefined));
  assert.deepEqual([backup.folders, backup.bookFolders, backup.settings.coverMode, backup.settings.theme], [['Classics'], { [txtId]: 'Classics' }, 'real', 'sepia']);
  assert.ok(backup.fullTexts[txtId].length > 1000);
  assert.ok(backup.books.find((b) => b.id === epubId).cover?.startsWith('data:image/'), 'the EPUB cover travels');
  const truncatedPath = join(source.home, 'truncated.tavro');
  const whole = readFileSync(backupPath, 'utf8');
  writeFileSync(truncatedPath, whole.slice(0, Math.floor(whole.length / 2)));
  await run.quit();

  // A fresh profile: the file dropped on the window, the restore confirmed.
  run = await start(fresh);
  const restored = ok(
    await inPage(
      run.driver,
      `const dt = new DataTransfer();
       dt.items.add(await fileAt(args[0], 'backup.tavro'));
       document.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
       await until(() => [...document.querySelectorAll('.confirm-layer button, #confirm-dialog button')].some((b) => b.textContent === 'Restore'), 'the restore question');
       [...document.querySelectorAll('.confirm-layer button, #confirm-dialog button')].find((b) => b.textContent === 'Restore').click();
       await until(() => status().startsWith('✓') || status().includes('failed'), 'the import', 60000);
       const line = status();
       await toggleLibrary();
       await until(() => document.querySelectorAll('#library-modal .lib-card').length === 3, 'three cards');
       const card = (id) => document.querySelector('.lib-card[data-book-id="' + CSS.escape(id) + '"]');
       const classics = [...document.querySelectorAll('.lib-section')].find((s) => s.dataset.section === 'Classics');
       const cover = card(args[2]).querySelector('img.lib-cover-img');
       // Covers are read for the cards in view, after the cards are built.
       card(args[2]).scrollIntoView();
       await until(() => cover.getAttribute('src'), 'the cover read');
       // The card's image loads lazily; the same picture decoded apart shows that it is whole.
       const probe = new Image();
       probe.src = cover.src;
       await probe.decode();
       return {
         line,
         modalOpen: document.getElementById('tavro-backup-modal').classList.contains('open'),
         inClassics: [...(classics?.querySelectorAll('.lib-card') ?? [])].map((c) => c.dataset.bookId),
         chips: [...card(args[1]).querySelectorAll('.lib-subject-chip:not(.lib-subject-add)')].map((c) => c.textContent),
         coverSrc: cover.src.slice(0, 11),
         realCover: !cover.classList.contains('lib-cover-art') && cover.src === (await libGet(args[2])).cover,
         theme: document.documentElement.getAttribute('data-theme'),
         subjects: getSubjectList(),
         record: await libGet(args[1]),
         texts: (await TavroFullTexts.read(args[1]))?.length ?? 0,
         highlights: state.highlights.length,
       };`,
      backupPath,
      txtId,
      epubId,
    ),
  );
  assert.match(restored.line, /^✓ Restored \(exported .+\): 3 new book records, 0 updated, 1 highlights, 0 bookmarks, 0 tags$/);
  assert.deepEqual([restored.modalOpen, restored.inClassics, restored.chips, restored.coverSrc, restored.realCover, restored.theme], [true, [txtId], ['Literature'], 'data:image/', true, 'sepia']);
  assert.deepEqual(restored.subjects, ['Literature', 'Fantasy']);
  assert.deepEqual([restored.record.needsReopen, restored.record._nativeFs, restored.record.folder], [true, false, 'Classics']);
  assert.ok(restored.texts > 1000);
  assert.equal(restored.highlights, 1);

  // The whole-file book has no file here: opening it asks for the file.
  const asked = ok(
    await inPage(
      run.driver,
      `TavroFiles.openPicker = () => new Promise(() => {});
       closeTavroBackup();
       document.querySelector('.lib-card[data-book-id="' + CSS.escape(args[0]) + '"]').click();
       await until(() => window.__notices.some((n) => n.startsWith('📂 Select')), 'the request for the file');
       closeLibrary();
       return window.__notices.find((n) => n.startsWith('📂 Select'));`,
      txtId,
    ),
  );
  assert.match(asked, /^📂 Select ".+" from your device to open it$/);

  // The same file again, through the dialog's chooser: nothing new, nothing changed; then a
  // truncated copy: refused, nothing changed.
  const again = ok(
    await inPage(
      run.driver,
      `const before = await records();
       const hl = localStorage.getItem('tavro_highlights');
       openTavroBackup();
       const input = document.getElementById('tavro-import-input');
       await tavroImportFile({ target: { files: [await fileAt(args[0], 'backup.tavro')], value: '' } });
       const line = status();
       const same = (await records()) === before && localStorage.getItem('tavro_highlights') === hl;
       await tavroImportFile({ target: { files: [await fileAt(args[1], 'truncated.tavro')], value: '' } });
       return { line, same, truncated: status(), isError: document.getElementById('backup-status').classList.contains('error'), unchanged: (await records()) === before, inputCleared: input.value === '' };`,
      backupPath,
      truncatedPath,
    ),
  );
  assert.match(again.line, /: 0 new book records, 0 updated, 0 highlights, 0 bookmarks, 0 tags$/);
  assert.equal(again.same, true);
  assert.match(again.truncated, /^Import failed: the file is not valid JSON — it may be damaged or cut short/);
  assert.deepEqual([again.isError, again.unchanged], [true, true]);

  // Choosing the book's file opens it with its restored highlight painted.
  const painted = ok(
    await inPage(
      run.driver,
      `closeTavroBackup();
       handleFileSelect({ target: { files: [await fileAt(args[1], 'pride.txt')] } });
       await until(() => state._libId === args[0] && state.txtPages.length > 0, 'the book open');
       renderTxtPage(1);
       await until(() => document.querySelector('#txt-viewer mark.tavro-hl'), 'the highlight painted');
       return document.querySelector('#txt-viewer mark.tavro-hl').textContent.length;`,
      txtId,
      TXT,
    ),
  );
  assert.ok(painted > 0);
});

// The import's copy on disk, or null while there is none.
function keptImport(profile) {
  try {
    const kept = JSON.parse(readFileSync(join(profile.appData, 'tavro-import.json'), 'utf8'));
    return typeof kept.text === 'string' && kept.text ? kept : null;
  } catch {
    return null;
  }
}

async function untilTrue(check, what, ms = 120000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// The backup dialog's status line, or null while the page cannot answer.
async function backupStatus(run) {
  try {
    return await run.driver.executeScript("return document.getElementById('backup-status')?.textContent ?? null");
  } catch {
    return null;
  }
}

// Ends the program by its id the moment its merge has begun on the copy's `tries`-th try: the
// dialog is reading the backup and the copy on disk is that try's (a copy without a count is
// taken as any try).
async function killDuringMerge(run, tries) {
  await untilTrue(async () => {
    const kept = keptImport(run.profile);
    if (!kept || (kept.tries !== undefined && kept.tries !== tries)) return false;
    return tries === 1 || (await backupStatus(run)) === 'Reading file…';
  }, `merge try ${tries} under way`);
  process.kill(run.programPid, 'SIGKILL');
  await run.quit();
}

test('an import whose merge never ends is tried once more at the next start, then set aside with a notice', { timeout: 600000 }, async (t) => {
  const profile = makeProfile();
  t.after(() => profile.remove());
  // Enough book records that their merge takes a while even on a fast machine.
  const books = Array.from({ length: 8000 }, (_, i) => ({
    id: `book-${i}`, name: `book-${i}.txt`, title: `Book ${i}`, contentHash: null, folder: null, subjects: [], fileType: 'txt', size: 1000 + i,
    addedAt: 1700000000000 + i, lastOpened: 1700000000000 + i, lastPage: 1, totalPages: 3, wordCount: 900, needsReopen: true, cover: null, readStatus: null,
  }));
  const backupPath = join(profile.home, 'big.tavro');
  writeFileSync(backupPath, JSON.stringify({ _tavro: true, version: 3, exportedAt: '2025-03-01T10:00:00.000Z', books, highlights: [], bookmarks: [], folders: [] }));

  let run = await start(profile);
  t.after(() => run.quit());
  assert.ok(run.programPid, 'the program is known by its id');
  await run.driver.executeScript(
    `(async () => {
       const file = new File([new Uint8Array(await TavroNative.readFile(arguments[0]))], 'big.tavro');
       openTavroBackup();
       tavroImportFile({ target: { files: [file], value: '' } });
     })();`,
    backupPath,
  );
  await killDuringMerge(run, 1);
  assert.equal(keptImport(profile)?.name, 'big.tavro', 'the copy outlives the process');

  // The next start merges it again, as its second try; that one is cut off too.
  run = await startProgram({ profile });
  await killDuringMerge(run, 2);

  // The start after that merges nothing: it says which backup could not be imported and where its
  // copy is, and that copy holds the backup.
  run = await start(profile);
  const aside = () => readdirSync(profile.appData).filter((name) => /^tavro-import-failed-\d{8}-\d{6}\.json$/.test(name));
  await untilTrue(() => aside().length === 1 && keptImport(profile) === null, 'the copy set aside');
  const [name] = aside();
  const line = await run.driver.wait(async () => {
    const text = await run.driver.executeScript("return document.getElementById('backup-status')?.textContent ?? ''");
    return text.startsWith('The backup') ? text : null;
  }, 60000, 'the notice in the backup dialog');
  assert.equal(line, `The backup "big.tavro" could not be imported: its merge stopped 2 times before it ended. Its copy is kept as ${name} in the program's data folder`);
  const kept = JSON.parse(readFileSync(join(profile.appData, name), 'utf8'));
  assert.equal(kept.name, 'big.tavro');
  assert.equal(kept.text, readFileSync(backupPath, 'utf8'));
  const shown = await inPage(run.driver, "return { records: (await libGetAll()).length, notices: window.__notices.filter((n) => n.startsWith('Finishing')) };");
  assert.deepEqual(shown, { records: 0, notices: [] });
});
