// The library window in the real program, over a library of the sample books saved through the
// library code: views, sort orders and sections, opening from a card at the last page, storage
// switches while the book is open, deleting, clearing, custom covers and the storage check.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, fixture, skipWithoutFixtures, waitForStart, RECORD_NOTICES } from './harness.js';
import { LIBRARY_SAMPLES } from './library-samples.js';

const SHOTS = process.env.TAVRO_SHOTS_DIR || '/tmp/tavro-library-shots';

const BOOKS = LIBRARY_SAMPLES;

function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const until = async (check, ms = 15000) => {
       const end = Date.now() + ms;
       while (Date.now() < end) { if (await check()) return true; await new Promise((r) => setTimeout(r, 40)); }
       return false;
     };
     const confirmText = () => document.querySelector('#confirm-dialog .dialog-message')?.textContent;
     const answer = (label) => [...document.querySelectorAll('#confirm-dialog button')].find((b) => b.textContent === label).click();
     (async (...args) => { ${body} })(...args).then(done, (e) => done({ error: String(e && e.message || e) }));`,
    ...args,
  );
}

async function startWithLibrary(t, books = BOOKS) {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.toggleLibrary && window.libGet)', 'the page is ready');
  await run.driver.manage().setTimeouts({ script: 90000 });
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  const saved = await inPage(
    run.driver,
    `await TavroNative.preloadSettings;
     // Every notice shown from now on, so one replaced at once (the first-run tip) is still seen.
     ${RECORD_NOTICES}
     const ids = [];
     let t = Date.now() - 3 * 3600 * 1000;
     for (const [path, name] of args[0]) {
       const bytes = new Uint8Array(await TavroNative.readFile(path));
       const { record } = await saveToLibrary(new File([bytes], name), bytes, 'local');
       t += 600000;
       await libUpdate(record.id, (r) => ({ ...r, lastOpened: t, totalPages: r.totalPages || 40 }));
       ids.push(record.id);
     }
     return ids;`,
    books.map(([path, name]) => [fixture(path), name]),
  );
  assert.equal(saved.error, undefined, saved.error);
  return { run, ids: saved };
}

function shot(driver, name) {
  mkdirSync(SHOTS, { recursive: true });
  return driver.takeScreenshot().then((png) => writeFileSync(join(SHOTS, name), png, 'base64'));
}

test('a dozen books: grid and list, sections, sort orders, flat view', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { run, ids } = await startWithLibrary(t);
  await inPage(run.driver, `await libUpdate(args[0], (r) => ({ ...r, lastPage: 20, totalPages: 40, readStatus: 'reading' }));
    await libUpdate(args[1], (r) => ({ ...r, readStatus: 'want' }));`, ids[3], ids[5]);
  const grid = await inPage(
    run.driver,
    `await toggleLibrary();
     return {
       open: document.getElementById('library-modal').classList.contains('open'),
       count: document.getElementById('lib-count').textContent,
       cards: document.querySelectorAll('#lib-content .lib-card').length,
       sections: [...document.querySelectorAll('.lib-section-name')].map((n) => n.textContent),
       badges: [...document.querySelectorAll('.lib-storage-badge')].map((n) => n.textContent),
       covers: await until(() => document.querySelectorAll('.lib-cover-img[src^="data:image"]').length >= 3, 30000),
       debug: [document.querySelectorAll('.lib-cover-img').length, document.querySelectorAll('.lib-cover-img[src]').length, typeof IntersectionObserver, JSON.stringify(document.querySelector('.lib-cover-img')?.getBoundingClientRect()), displaySettings.coverMode],
     };`,
  );
  assert.equal(grid.error, undefined, grid.error);
  assert.deepEqual([grid.open, grid.count, grid.cards], [true, '12 books', 12]);
  assert.ok(grid.sections.length >= 2, JSON.stringify(grid.sections));
  assert.ok(grid.sections.includes('Love & Desire') && grid.sections.includes('War & Conflict'), JSON.stringify(grid.sections));
  assert.ok(grid.badges.every((b) => b === '💾 SAVED'));
  assert.ok(grid.covers, 'covers painted ' + JSON.stringify(grid.debug));
  await shot(run.driver, 'library-grid.png');

  const list = await inPage(
    run.driver,
    `await setLibView('list');
     const rows = document.querySelectorAll('#lib-content .lib-row').length;
     await setLibGrouped(false);
     const flat = document.querySelectorAll('#lib-content > .lib-list > .lib-row').length;
     const sort = document.getElementById('lib-sort');
     const orders = {};
     for (const value of ['title', 'progress', 'recent']) {
       const drawn = document.getElementById('lib-content').firstElementChild;
       sort.value = value;
       sort.dispatchEvent(new Event('change'));
       // The change starts a render that reads the library first; the render awaited here comes
       // after it and resolves once the rows of this order are written.
       await renderLibrary();
       orders[value] = [...document.querySelectorAll('.lib-row-title')].map((n) => n.textContent);
     }
     return { rows, flat, sections: document.querySelectorAll('.lib-section').length, orders };`,
  );
  assert.equal(list.error, undefined, list.error);
  assert.deepEqual([list.rows, list.flat, list.sections], [12, 12, 0]);
  const byTitle = [...list.orders.title].sort((a, b) => a.localeCompare(b));
  assert.deepEqual(list.orders.title, byTitle);
  assert.equal(list.orders.progress[0], list.orders.recent[12 - 1 - 3], 'the half-read book leads the progress order');
  await shot(run.driver, 'library-list.png');
  await inPage(run.driver, `await setLibView('grid'); await setLibGrouped(true);`);
});

test('open from a card at its last page; switch its storage to location and back while it is open; delete keeps highlights', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { run, ids } = await startWithLibrary(t, BOOKS.slice(0, 3));
  const id = ids[0];
  const bookFile = join(run.profile.appData, 'books', id);
  const opened = await inPage(
    run.driver,
    `await libUpdate(args[0], (r) => ({ ...r, lastPage: 2 }));
     await toggleLibrary();
     document.querySelector('.lib-card[data-book-id="' + CSS.escape(args[0]) + '"]').click();
     await until(() => state._libId === args[0] && state.currentPage === 2);
     return { page: state.currentPage, libId: state._libId, windowOpen: document.getElementById('library-modal').classList.contains('open') };`,
    id,
  );
  assert.equal(opened.error, undefined, opened.error);
  assert.deepEqual(opened, { page: 2, libId: id, windowOpen: false });

  const toLocation = await inPage(
    run.driver,
    `await toggleLibrary();
     const card = document.querySelector('.lib-card[data-book-id="' + CSS.escape(args[0]) + '"]');
     const [file, loc] = card.querySelectorAll('.lib-store-btn');
     loc.click();
     // The stored copy is only deleted once the user agrees.
     await until(() => confirmText());
     const asked = confirmText().startsWith('Remove the stored file of');
     const storedWhileAsking = (await libGet(args[0]))._nativeFs;
     answer('Remove file');
     await until(() => window.__notices.includes('File data removed — location saved'));
     const r = await libGet(args[0]);
     return { asked, storedWhileAsking, needsReopen: r.needsReopen, nativeFs: r._nativeFs, active: [file.classList.contains('active'), loc.classList.contains('active')], notice: window.__notices.filter((n) => !n.startsWith('Tip:')).at(-1) };`,
    id,
  );
  assert.equal(toLocation.error, undefined, toLocation.error);
  assert.deepEqual(toLocation, { asked: true, storedWhileAsking: true, needsReopen: true, nativeFs: false, active: [false, true], notice: 'File data removed — location saved' });
  assert.equal(existsSync(bookFile), false, 'the book file is removed');

  const back = await inPage(
    run.driver,
    `const card = document.querySelector('.lib-card[data-book-id="' + CSS.escape(args[0]) + '"]');
     card.querySelectorAll('.lib-store-btn')[0].click();
     await until(() => window.__notices.includes('File stored locally ✓'));
     const r = await libGet(args[0]);
     return { needsReopen: r.needsReopen, nativeFs: r._nativeFs, notice: window.__notices.filter((n) => !n.startsWith('Tip:')).at(-1) };`,
    id,
  );
  assert.deepEqual(back, { needsReopen: false, nativeFs: true, notice: 'File stored locally ✓' });
  assert.ok(readFileSync(bookFile).equals(readFileSync(fixture(BOOKS[0][0]))), 'the open book’s own bytes are stored');

  const deleted = await inPage(
    run.driver,
    `const highlight = [{ id: 'h1', bookKey: args[0], text: 'kept', color: 'yellow', page: 1 }];
     localStorage.setItem('tavro_highlights', JSON.stringify(highlight));
     document.querySelector('.lib-card[data-book-id="' + CSS.escape(args[0]) + '"] .lib-del-btn').click();
     const question = confirmText();
     answer('Confirm');
     await until(async () => !(await libGet(args[0])));
     await until(() => !document.querySelector('.lib-card[data-book-id="' + CSS.escape(args[0]) + '"]'));
     return { question, record: await libGet(args[0]), highlights: localStorage.getItem('tavro_highlights'), count: document.getElementById('lib-count').textContent, tip: document.getElementById('library-btn').title };`,
    id,
  );
  assert.equal(deleted.error, undefined, deleted.error);
  assert.equal(deleted.question, 'Remove this book from your library?');
  assert.equal(deleted.record, null);
  assert.match(deleted.highlights, /"kept"/);
  assert.equal(deleted.count, '2 books');
  assert.equal(deleted.tip, '2 books in library');
  assert.equal(existsSync(bookFile), false);
});

test('custom cover set and removed; clear all with its exact texts', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { run, ids } = await startWithLibrary(t, BOOKS.slice(2, 4));
  const cover = await inPage(
    run.driver,
    `// Stand in for the user's choice in the image chooser, which would open a native dialog.
     const click = HTMLInputElement.prototype.click;
     HTMLInputElement.prototype.click = function () { if (this.type === 'file' && this.accept.includes('image/')) window.__chooser = this; else click.call(this); };
     await toggleLibrary();
     const canvas = Object.assign(document.createElement('canvas'), { width: 40, height: 60 });
     const ctx = canvas.getContext('2d'); ctx.fillStyle = '#c03'; ctx.fillRect(0, 0, 40, 60);
     const png = await new Promise((r) => canvas.toBlob(r, 'image/png'));
     const sel = '.lib-card[data-book-id="' + CSS.escape(args[0]) + '"]';
     document.querySelector(sel + ' .lib-cover-btn').click();
     await until(() => window.__chooser);
     const dt = new DataTransfer(); dt.items.add(new File([png], 'cover.png', { type: 'image/png' }));
     window.__chooser.files = dt.files;
     window.__chooser.dispatchEvent(new Event('change'));
     await until(async () => (await libGet(args[0])).customCover && window.__notices.includes('Custom cover set ✓'));
     const setNotice = window.__notices.filter((n) => !n.startsWith('Tip:')).at(-1);
     await until(() => document.querySelector(sel + ' .lib-cover-btn').title === 'Replace / remove custom cover');
     // The card reads its image once it is on screen.
     const stored = (await libGet(args[0])).customCover;
     const shown = await until(() => document.querySelector(sel + ' .lib-cover-img')?.src === stored);
     document.querySelector(sel + ' .lib-cover-btn').click();
     await until(() => confirmText());
     const question = confirmText();
     answer('Remove');
     await until(async () => !(await libGet(args[0])).customCover && window.__notices.includes('Custom cover removed'));
     HTMLInputElement.prototype.click = click;
     return { setNotice, shown, question, removedNotice: window.__notices.filter((n) => !n.startsWith('Tip:')).at(-1) };`,
    ids[0],
  );
  assert.equal(cover.error, undefined, cover.error);
  assert.deepEqual(cover, {
    setNotice: 'Custom cover set ✓',
    shown: true,
    question: 'Remove the custom cover for this book? The default cover (Art / Real) will be used instead.',
    removedNotice: 'Custom cover removed',
  });

  const cleared = await inPage(
    run.driver,
    `document.querySelector('.lib-foot-clear').click();
     await until(() => confirmText());
     const question = confirmText();
     const buttons = [...document.querySelectorAll('#confirm-dialog button')].map((b) => b.textContent);
     answer('Clear all');
     await until(async () => (await libGetAll()).length === 0);
     await until(() => window.__notices.some((n) => n.startsWith('Library cleared')));
     const notice = window.__notices.find((n) => n.startsWith('Library cleared'));
     document.querySelector('.lib-foot-clear').click();
     await until(() => window.__notices.includes('Library is already empty'), 3000);
     return { question, buttons, notice, again: window.__notices.filter((n) => !n.startsWith('Tip:')).at(-1), dialog: !!confirmText(), empty: !document.getElementById('lib-empty').hidden };`,
  );
  assert.equal(cleared.error, undefined, cleared.error);
  assert.deepEqual(cleared, {
    question: 'Remove 2 books from your library? This cannot be undone.\n\nTip: export a .tavro backup first to keep your data.',
    buttons: ['Cancel', 'Clear all'],
    notice: 'Library cleared — 2 books removed',
    again: 'Library is already empty',
    dialog: false,
    empty: true,
  });
  assert.deepEqual(readdirSync(join(run.profile.appData, 'books')), []);
});

test('the storage check reports a book file removed by hand and "Fix now" turns it location-only', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { run, ids } = await startWithLibrary(t, BOOKS.slice(0, 2));
  rmSync(join(run.profile.appData, 'books', ids[1]));
  const checked = await inPage(
    run.driver,
    `const logged = [];
     const log = console.log;
     console.log = (...a) => { logged.push(a.join(' ')); log.apply(console, a); };
     diagLibrary();
     await until(() => window.__notices.some((n) => n.startsWith('Library:')));
     const summary = window.__notices.find((n) => n.startsWith('Library:'));
     await until(() => confirmText(), 3000);
     const question = confirmText();
     answer('Fix now');
     await until(async () => (await libGet(args[1])).needsReopen);
     await until(() => window.__notices.includes('Fixed — books reset to location mode'));
     console.log = log;
     const [kept, fixed] = [await libGet(args[0]), await libGet(args[1])];
     return { summary, question, report: logged.join('\\n'), notice: window.__notices.filter((n) => !n.startsWith('Tip:')).at(-1),
       kept: [kept.needsReopen, kept._nativeFs], fixed: [fixed.needsReopen, fixed._nativeFs] };`,
    ...ids,
  );
  assert.equal(checked.error, undefined, checked.error);
  assert.equal(checked.summary, 'Library: 2 books — 1 stored in browser, 0 location-only, 1 corrupt');
  assert.equal(checked.question, '1 book(s) are marked as "stored" but have no data. Reset them to location-mode?');
  assert.match(checked.report, /=== TAVRO LIBRARY DIAGNOSTIC ===/);
  assert.match(checked.report, /⚠️ CORRUPT {2}Battle Report — marked stored but data missing/);
  assert.equal(checked.notice, 'Fixed — books reset to location mode');
  assert.deepEqual([checked.kept, checked.fixed], [[false, true], [true, false]]);
});
