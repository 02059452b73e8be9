// Organising the library in the real program, over ten sample books: a folder made, filled by the
// move menu and by a drop, renamed and deleted; subjects added through the picker, filtered by and
// removed in the manager; a heart and a "to read" book in the Saved tab with its badge; a status
// set and filtered by; the cover style; and all of it again after a restart. A hostile folder
// name stays text throughout.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, waitForStart, RECORD_NOTICES } from './harness.js';
import { LIBRARY_SAMPLES } from './library-samples.js';

// Ten of the samples: the HTML and MOBI books are left out.
const BOOKS = LIBRARY_SAMPLES.slice(0, 10);

const HOSTILE = '<img src=x onerror="window.__pwned=1">';

function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     const until = async (check, ms = 15000) => {
       const end = Date.now() + ms;
       while (Date.now() < end) { if (await check()) return true; await new Promise((r) => setTimeout(r, 40)); }
       throw new Error('timed out waiting for ' + check);
     };
     const card = (id) => document.querySelector('.lib-card[data-book-id="' + CSS.escape(id) + '"]');
     const section = (name) => [...document.querySelectorAll('.lib-section')].find((s) => s.dataset.section === name);
     const lastNotice = () => window.__notices.filter((n) => !n.startsWith('Tip:')).at(-1);
     const prompt = async (text) => {
       await until(() => document.querySelector('#inline-input-dialog .dialog-field'));
       document.querySelector('#inline-input-dialog .dialog-field').value = text;
       [...document.querySelectorAll('#inline-input-dialog button')].find((b) => b.textContent === 'Save').click();
     };
     (async (...args) => { ${body} })(...args).then(done, (e) => done({ error: String(e && e.message || e) }));`,
    ...args,
  );
}

async function start(profile) {
  const run = await startProgram({ profile });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.toggleLibrary && window.libCreateFolder)', 'the page is ready');
  await run.driver.manage().setTimeouts({ script: 90000 });
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  const ready = await inPage(
    run.driver,
    `await TavroNative.preloadSettings;
     ${RECORD_NOTICES}
     return true;`,
  );
  assert.equal(ready.error, undefined, ready.error);
  return run;
}

test('folders, subjects, reading list, status and cover mode, kept across a restart', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  let run = await start(profile);
  t.after(async () => {
    await run.quit();
    profile.remove();
  });

  const ids = await inPage(
    run.driver,
    `const ids = [];
     let t = Date.now() - 3 * 3600 * 1000;
     for (const [path, name] of args[0]) {
       const bytes = new Uint8Array(await TavroNative.readFile(path));
       const { record } = await saveToLibrary(new File([bytes], name), bytes, 'local');
       t += 600000;
       await libUpdate(record.id, (r) => ({ ...r, lastOpened: t }));
       ids.push(record.id);
     }
     // A stored text for the suggestions of the first book.
     await TavroFullTexts.save(ids[0], 'The universe, the galaxy and every star; a planet of dark matter. '.repeat(4));
     return ids;`,
    BOOKS.map(([path, name]) => [fixture(path), name]),
  );
  assert.equal(ids.error, undefined, ids.error);
  assert.equal(ids.length, 10);

  // Folders: New folder, two moves by the menu, one by a drop, rename, a hostile name, delete.
  const folders = await inPage(
    run.driver,
    `await toggleLibrary();
     document.querySelector('.lib-foot-folder').click();
     await prompt('Thesis');
     await until(() => section('Thesis'));
     const emptyHint = section('Thesis').querySelector('.lib-section-empty')?.textContent;
     for (const id of [args[0], args[1]]) {
       card(id).dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 1250, clientY: 880 }));
       await until(() => document.getElementById('folder-move-menu'));
       const menu = document.getElementById('folder-move-menu');
       const place = [parseInt(menu.style.left), parseInt(menu.style.top)];
       [...menu.querySelectorAll('.folder-move-row')].find((r) => r.textContent.endsWith('Thesis')).click();
       await until(async () => (await libGet(id)).folder === 'Thesis');
       window.__menuPlace = place;
     }
     await until(() => section('Thesis')?.querySelectorAll('.lib-card').length === 2);
     // The drag, as the page sees it: the card's dragstart fills the data, the section takes the drop.
     const dt = new DataTransfer();
     card(args[2]).dispatchEvent(new DragEvent('dragstart', { bubbles: true, dataTransfer: dt }));
     const target = section('Thesis');
     target.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: dt }));
     const marked = target.classList.contains('folder-drag-target');
     target.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt }));
     await until(async () => (await libGet(args[2])).folder === 'Thesis');
     await until(() => section('Thesis')?.querySelectorAll('.lib-card').length === 3);
     const dropped = { marked, cleared: !target.classList.contains('folder-drag-target'), notice: lastNotice() };

     // Inline rename.
     const nameEl = section('Thesis').querySelector('.lib-section-name');
     nameEl.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
     const input = nameEl.querySelector('input');
     input.value = 'Dissertation';
     input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
     await until(() => section('Dissertation')?.querySelectorAll('.lib-card').length === 3);
     const renamed = { list: getFolderList(), notice: lastNotice(), records: (await Promise.all(args.slice(0, 3).map(libGet))).map((r) => r.folder) };

     // A folder named like markup, with one book.
     document.querySelector('.lib-foot-folder').click();
     await prompt(args[3]);
     await until(() => section(args[3]));
     await libMoveBookToFolder(args[4], args[3]);
     await until(() => section(args[3])?.querySelectorAll('.lib-card').length === 1);
     const hostile = { shown: section(args[3]).querySelector('.lib-section-name').textContent, images: document.querySelectorAll('#library-modal img[src="x"]').length, pwned: window.__pwned ?? null };

     // Delete the renamed folder: its books go back to the automatic sections.
     section('Dissertation').querySelector('.lib-section-action[title^="Delete"]').click();
     await until(() => document.querySelector('#confirm-dialog'));
     const question = document.querySelector('#confirm-dialog .dialog-message').textContent;
     [...document.querySelectorAll('#confirm-dialog button')].find((b) => b.textContent === 'Confirm').click();
     await until(() => !section('Dissertation'));
     const deleted = { question, notice: lastNotice(), list: getFolderList(), records: (await Promise.all(args.slice(0, 3).map(libGet))).map((r) => r.folder), count: (await libGetAll()).length };
     return { emptyHint, place: window.__menuPlace, dropped, renamed, hostile, deleted };`,
    ids[0], ids[1], ids[2], HOSTILE, ids[3],
  );
  assert.equal(folders.error, undefined, folders.error);
  assert.equal(folders.emptyHint, 'Empty — drag a book here, or right-click a book → Move to folder.');
  assert.deepEqual(folders.place, [1280 - 180, 900 - 200].map((n, i) => Math.min(n, [1250, 880][i])));
  assert.deepEqual(folders.dropped, { marked: true, cleared: true, notice: 'Moved to "Thesis"' });
  assert.deepEqual(folders.renamed, { list: ['Dissertation'], notice: 'Renamed to "Dissertation"', records: ['Dissertation', 'Dissertation', 'Dissertation'] });
  assert.deepEqual(folders.hostile, { shown: HOSTILE, images: 0, pwned: null });
  assert.deepEqual(folders.deleted, {
    question: 'Delete folder "Dissertation"? Books will move to Uncategorised.',
    notice: 'Folder "Dissertation" deleted',
    list: [HOSTILE],
    records: [null, null, null],
    count: 10,
  });

  // Subjects: the picker's suggestion and a subject of one's own; filter by one; remove one in the manager.
  const subjects = await inPage(
    run.driver,
    `const addVia = async (id, choose) => {
       card(id).querySelector('.lib-subject-add').click();
       await until(() => document.getElementById('subject-picker-modal'));
       await choose(document.getElementById('subject-picker-modal'));
       await until(() => !document.getElementById('subject-picker-modal'));
     };
     let recommended;
     await addVia(args[0], async (picker) => {
       await until(() => picker.querySelector('.subject-chip.recommended'));
       recommended = [...picker.querySelectorAll('.subject-chip.recommended')].map((c) => c.dataset.subject);
       picker.querySelector('.subject-chip.recommended[data-subject="Cosmology"]').click();
     });
     await until(async () => (await libGet(args[0])).subjects.includes('Cosmology'));
     for (const id of [args[0], args[1]]) {
       await addVia(id, async (picker) => {
         const field = picker.querySelector('#subject-search');
         field.value = '  Sea stories ';
         field.dispatchEvent(new Event('input'));
         field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
       });
       await until(async () => (await libGet(id)).subjects.includes('Sea stories'));
     }
     const addedNotice = lastNotice();
     await until(() => card(args[1])?.querySelector('.lib-subject-chip')?.textContent === 'Sea stories');
     document.getElementById('lib-btn-subjects').click();
     await until(() => document.querySelector('#lib-filter-bar .lib-filter-chip'));
     const chips = [...document.querySelectorAll('#lib-filter-bar .lib-filter-chip')].map((c) => c.textContent);
     [...document.querySelectorAll('#lib-filter-bar .lib-filter-chip')].find((c) => c.textContent === 'Sea stories').click();
     await until(() => document.querySelectorAll('#lib-content .lib-card').length === 2);
     const filtered = { count: document.getElementById('lib-count').textContent, cards: [...document.querySelectorAll('#lib-content .lib-card')].map((c) => c.dataset.bookId).sort() };
     // Back to all books, then remove "Cosmology" from every book through the manager.
     [...document.querySelectorAll('#lib-filter-bar .lib-filter-chip')].find((c) => c.textContent === 'All books').click();
     await until(() => document.querySelectorAll('#lib-content .lib-card').length === 10);
     document.querySelector('#lib-filter-bar .lib-filter-manage').click();
     await until(() => document.querySelector('#subject-manager-modal .subject-manager-chip'));
     const managerChips = [...document.querySelectorAll('#subject-manager-modal .subject-manager-chip')].map((c) => c.textContent);
     const untagged = document.querySelectorAll('#subject-manager-modal .subject-manager-book').length;
     document.querySelector('#subject-manager-modal .subject-manager-chip[data-subject="Cosmology"] .subject-manager-remove').click();
     await until(async () => !(await libGet(args[0])).subjects.includes('Cosmology'));
     openSubjectManager();
     await until(() => !document.getElementById('subject-manager-modal'));
     return { recommended, addedNotice, chips, filtered, managerChips, untagged, list: getSubjectList(), tags: (await libGet(args[0])).subjects };`,
    ids[0], ids[1],
  );
  assert.equal(subjects.error, undefined, subjects.error);
  assert.ok(subjects.recommended.includes('Cosmology'), JSON.stringify(subjects.recommended));
  assert.equal(subjects.addedNotice, 'Subject "Sea stories" added');
  assert.deepEqual(subjects.chips, ['All books', 'Cosmology', 'Sea stories']);
  assert.deepEqual(subjects.filtered, { count: '2 books', cards: [ids[0], ids[1]].sort() });
  assert.deepEqual(subjects.managerChips, ['Cosmology×1✕', 'Sea stories×2✕']);
  assert.equal(subjects.untagged, 8);
  assert.deepEqual(subjects.list, ['Sea stories']);
  assert.deepEqual(subjects.tags, ['Sea stories']);

  // Reading list and status: a heart, a "to read" book, a "read" book and the status filter.
  const saved = await inPage(
    run.driver,
    `const badge = () => { const b = document.getElementById('readlist-count'); return b.hidden ? '' : b.textContent; };
     const before = badge();
     const item = { source: 'gutenberg', id: 'gb-1342', title: 'Pride and Prejudice', authors: ['Austen, Jane'], year: 1775, url: 'https://example.invalid/1342.epub' };
     const heart = buildHeartBtn(item);
     document.body.appendChild(heart);
     heart.click();
     await until(() => badge() === '1');
     const hearted = [heart.textContent, heart.classList.contains('saved')];
     const pick = async (id, label) => {
       card(id).querySelector('.lib-status-pill').click();
       await until(() => document.querySelector('.lib-status-menu'));
       [...document.querySelectorAll('.lib-status-menu-row')].find((r) => r.textContent.endsWith(label)).click();
       await until(() => !document.querySelector('.lib-status-menu'));
     };
     await pick(args[5], 'To read');
     await until(() => badge() === '2');
     await pick(args[6], 'Read');
     await until(async () => (await libGet(args[6])).readStatus === 'read');
     const statusNotice = lastNotice();
     document.querySelector('.lib-status-fbtn-read').click();
     await until(() => document.querySelectorAll('#lib-content .lib-card').length === 1);
     const onlyRead = card(args[6]).querySelector('.lib-status-pill').textContent;
     document.querySelector('.lib-status-fbtn-all').click();
     await until(() => document.querySelectorAll('#lib-content .lib-card').length === 10);
     document.getElementById('lib-tab-readlist').click();
     await until(() => document.querySelectorAll('#readlist-panel-body .readlist-card').length === 2);
     const tab = [...document.querySelectorAll('#readlist-panel-body .readlist-heading, #readlist-panel-body .readlist-card-title')].map((n) => n.textContent);
     const meta = document.querySelectorAll('#readlist-panel-body .readlist-card-meta')[1].textContent;
     document.getElementById('lib-tab-local').click();
     heart.remove();
     return { before, hearted, statusNotice, onlyRead, tab, meta, badge: badge() };`,
    ...ids,
  );
  assert.equal(saved.error, undefined, saved.error);
  assert.deepEqual(saved.hearted, ['♥', true]);
  assert.equal(saved.before, '');
  assert.equal(saved.statusNotice, 'Tagged: Read');
  assert.equal(saved.onlyRead, '✓ Read');
  assert.equal(saved.tab[0], '📌 In your library');
  assert.equal(saved.tab[2], '♡ Saved from Gutenberg & Research');
  assert.equal(saved.tab[3], 'Pride and Prejudice');
  assert.equal(saved.meta, 'Gutenberg · Austen, Jane (1775)');
  assert.equal(saved.badge, '2');

  // Cover style from the menu.
  const cover = await inPage(
    run.driver,
    `document.getElementById('cover-real-btn').click();
     await until(() => localStorage.getItem('tavro_cover_mode') === 'real');
     return [displaySettings.coverMode, document.getElementById('cover-real-btn').classList.contains('active'), document.getElementById('cover-mode-hint').textContent];`,
  );
  assert.deepEqual(cover, ['real', true, 'Real cover images where available']);

  // Everything is in the settings store file before the restart.
  const settingsFile = join(profile.appData, 'tavro-settings.json');
  await run.driver.wait(() => {
    if (!existsSync(settingsFile)) return false;
    const s = JSON.parse(readFileSync(settingsFile, 'utf8'));
    return s.tavro_cover_mode === 'real' && s.tavro_reading_list?.includes('gb-1342') && s.tavro_subjects?.includes('Sea stories') && s.tavro_folders?.includes('onerror');
  }, 10000);
  await run.quit();
  run = await start(profile);

  const after = await inPage(
    run.driver,
    `await until(() => !document.getElementById('readlist-count').hidden);
     await toggleLibrary();
     await until(() => section(args[0]));
     const records = await Promise.all(args.slice(1).map(libGet));
     return {
       folders: getFolderList(),
       hostileShown: section(args[0]).querySelector('.lib-section-name').textContent,
       images: document.querySelectorAll('#library-modal img[src="x"]').length,
       folderOf: records[3].folder,
       subjects: [records[0].subjects, records[1].subjects],
       status: [records[5].readStatus, records[6].readStatus],
       list: getReadingList().map((i) => i.id),
       badge: document.getElementById('readlist-count').textContent,
       cover: [displaySettings.coverMode, document.getElementById('cover-real-btn').classList.contains('active')],
       pill: card(args[7]).querySelector('.lib-status-pill').textContent,
       pwned: window.__pwned ?? null,
     };`,
    HOSTILE, ...ids,
  );
  assert.equal(after.error, undefined, after.error);
  assert.deepEqual(after, {
    folders: [HOSTILE],
    hostileShown: HOSTILE,
    images: 0,
    folderOf: HOSTILE,
    subjects: [['Sea stories'], ['Sea stories']],
    status: ['want', 'read'],
    list: ['gb-1342'],
    badge: '2',
    cover: ['real', true],
    pill: '✓ Read',
    pwned: null,
  });
});
