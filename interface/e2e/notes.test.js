// The Notes tab in the real window: passages highlighted in two colours on a text page and on a
// PDF page, with a note and tags, are listed with their pages; a click goes to the passage;
// deleting one removes its mark, its margin glyph and its entry, also after a restart. Renaming the
// colour labels reaches the toolbars and the list and leaves the export dialog's own controls
// working; hostile note and label texts stay text.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { By, Key } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, fixturesDir, clearSavePrompt, openInPage, selectWords as harnessSelectWords, waitForStart, waitForSettings } from './harness.js';

const TXT = fixture('txt/moby-dick-pg2701.txt');
const PDF = fixture('pdf/pride-and-prejudice-pg1342.pdf');
const HOSTILE = '<b>&"x';

let profile;
let run;
let skipReason = existsSync(fixturesDir) ? null : `sample documents not found at ${fixturesDir}`;

async function start() {
  run = await startProgram({ profile });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!window.TavroNative && typeof window.renderNotesPanel === "function"', 'the page is ready');
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  const hasLoadFile = await run.driver
    .wait(() => run.driver.executeScript('return typeof window.loadFile === "function" || null'), 5000)
    .catch(() => false);
  if (!hasLoadFile) skipReason = 'needs loadFile';
}

before(async () => {
  if (skipReason) return;
  profile = makeProfile();
  await start();
});

after(async () => {
  if (run) await run.quit();
  profile?.remove();
});

const exec = (script, ...args) => run.driver.executeScript(script, ...args);
// One limit for every wait of this file, generous enough for a busy two-core machine, where a
// highlight's paint or a page turn was seen to take well over the 5-10 s once allowed here; each
// wait ends as soon as what it waits for is seen.
const LIMIT = 180000;
const waitFor = (script, message, ms = LIMIT, ...args) => run.driver.wait(() => exec(script, ...args), ms, message);

async function open(path) {
  await openInPage(run.driver, path);
}

async function openTxt() {
  await open(TXT);
  await waitFor(
    `return state.fileType === 'txt' && state.txtPages.length > 2 && document.querySelectorAll('#txt-viewer p').length > 0
      && !document.getElementById('loading').classList.contains('active')`,
    'text page shown',
    LIMIT,
  );
  await clearSavePrompt(run.driver);
}

async function showPdfPage(n) {
  await exec('renderPDFPage(arguments[0])', n);
  await waitFor(
    `return state.currentPage === arguments[0]
      && document.querySelectorAll('.pdf-text-layer[data-page="' + arguments[0] + '"] span').length > 50`,
    `PDF page ${n} shown`,
    LIMIT,
    n,
  );
}

async function openPdf() {
  await open(PDF);
  await waitFor("return state.fileType === 'pdf' && !!document.querySelector('.pdf-text-layer span')", 'PDF shown', LIMIT);
  await clearSavePrompt(run.driver);
  await showPdfPage(10);
}

const selectWords = (containerSelector, n, words) => harnessSelectWords(run.driver, containerSelector, n, words, 'style, script, nav, mark');

async function clickSelToolbar(css) {
  await waitFor("return document.getElementById('sel-toolbar').classList.contains('visible')", 'selection toolbar');
  await run.driver.findElement(By.css(`#sel-toolbar ${css}`)).click();
}

const lastId = () => exec('return String(state.highlights.at(-1).id)');

// Highlights a passage; when `tag` is given, types it into the tag prompt that opens by itself.
async function highlightPassage(container, n, color, tag) {
  const count = await exec('return state.highlights.length');
  await selectWords(container, n, 3);
  await clickSelToolbar(`.sel-btn[data-color="${color}"]`);
  await waitFor('return state.highlights.length === arguments[0]', 'highlight made', LIMIT, count + 1);
  const id = await lastId();
  await waitFor(
    "return document.getElementById('tag-prompt').classList.contains('open') && document.activeElement?.id === 'tag-input'",
    'tag prompt open',
  );
  if (tag) {
    await run.driver.findElement(By.id('tag-input')).sendKeys(tag, Key.ENTER);
    await waitFor('return state.highlights.at(-1).tags.length > 0', 'tag added');
  }
  await run.driver.findElement(By.id('tag-prompt-dismiss')).click();
  await waitFor("return !document.getElementById('tag-prompt').classList.contains('open')", 'tag prompt closed');
  return id;
}

async function addNote(container, n, text) {
  await selectWords(container, n, 2);
  await clickSelToolbar('button:nth-of-type(5)');
  const field = await run.driver.wait(async () => (await run.driver.findElements(By.css('#inline-input-dialog input')))[0], LIMIT);
  await field.sendKeys(text);
  await run.driver.findElement(By.xpath("//div[@id='inline-input-dialog']//button[text()='Save']")).click();
  await waitFor('return state.highlights.at(-1).note === arguments[0]', 'note added', LIMIT, text);
  return lastId();
}

async function showNotesTab() {
  await run.driver.findElement(By.xpath("//button[contains(@class,'ptab') and text()='Notes']")).click();
  await waitFor("return document.getElementById('ptab-notes').style.display !== 'none'", 'Notes tab shown');
}

// The list as [id, label, text, meta, tags].
function listedNotes() {
  return exec(`return [...document.querySelectorAll('#notes-list .hl-note-item')].map((item) => [
    item.getAttribute('data-id'),
    item.querySelector('.hl-item-label').textContent,
    item.querySelector('.hl-text').textContent,
    item.querySelector('.hl-meta').textContent,
    [...item.querySelectorAll('.hl-tag-chip')].map((c) => c.textContent),
  ])`);
}

const marksOf = (id) => exec("return document.querySelectorAll('mark[data-tavro-hl=\"' + arguments[0] + '\"]').length", id);

async function clickItem(id) {
  await run.driver.findElement(By.css(`#notes-list .hl-note-item[data-id="${id}"] .hl-text`)).click();
}

async function deleteItem(id) {
  const item = await run.driver.findElement(By.css(`#notes-list .hl-note-item[data-id="${id}"]`));
  // The delete control shows while the item is under the pointer.
  await run.driver.actions({ async: true }).move({ origin: item }).perform();
  await item.findElement(By.css('.hl-del')).click();
  await waitFor("return !document.querySelector('#notes-list .hl-note-item[data-id=\"' + arguments[0] + '\"]')", 'entry gone', LIMIT, id);
}

function storedIds() {
  return exec("return JSON.parse(localStorage.getItem('tavro_highlights') || '[]').map((h) => String(h.id))");
}

const kept = {};
const deleted = [];

test('TXT: three passages in two colours, a note and tags; list, visit and delete', { timeout: 300000 }, async (t) => {
  if (skipReason) return t.skip(skipReason);
  await openTxt();
  const a = await highlightPassage('#txt-viewer', 0, 'yellow', 'Irony Device!');
  const b = await highlightPassage('#txt-viewer', 1, 'teal', '#plot');
  const note = await addNote('#txt-viewer', 2, `Ahab ${HOSTILE}`);
  await exec('nextPage()');
  await waitFor("return state.currentPage === 2 && document.querySelectorAll('#txt-viewer p').length > 0", 'page 2');
  const c = await highlightPassage('#txt-viewer', 0, 'yellow');
  await waitFor('return arguments[0] > 0', 'page 2 highlight painted', LIMIT, await marksOf(c));

  await showNotesTab();
  const notes = await listedNotes();
  assert.deepEqual(
    notes.map(([id, label, , meta, tags]) => [id, label, meta.split(' · ')[0], tags]),
    [
      [c, 'Key idea', 'Page 2', []],
      [note, 'Key idea', 'Page 1', []],
      [b, 'Evidence', 'Page 1', ['##plot']],
      [a, 'Key idea', 'Page 1', ['#ironydevice']],
    ],
  );
  assert.ok(notes[1][3].endsWith(` · Ahab ${HOSTILE}`), notes[1][3]);
  assert.equal(await exec("return document.querySelector('#notes-list b, #notes-list img')"), null);
  // Margin strip: one glyph per annotated page.
  assert.deepEqual(await exec("return [...document.querySelectorAll('#txt-margin-col .margin-glyph')].map((g) => [g.textContent, g.title])"), [
    ['✎', 'p.1'],
    ['●', 'p.2'],
  ]);

  // A click goes to the passage; a click on its mark comes back to the entry.
  await clickItem(a);
  await waitFor('return state.currentPage === 1', 'back on page 1');
  await run.driver.wait(async () => (await marksOf(a)) > 0, LIMIT, 'passage painted');
  await exec("document.querySelector('#notes-list').scrollTop = 0; filterNotes('rose')");
  await run.driver.findElement(By.css(`#txt-viewer mark[data-tavro-hl="${a}"]`)).click();
  await waitFor(
    "return document.querySelector('#notes-list .hl-note-item[data-id=\"' + arguments[0] + '\"]')?.classList.contains('hl-note-focus')",
    'mark click shows its entry',
    LIMIT,
    a,
  );

  // Delete the page-2 passage while it is shown.
  await clickItem(c);
  await waitFor('return state.currentPage === 2', 'on page 2');
  await run.driver.wait(async () => (await marksOf(c)) > 0, LIMIT, 'page 2 painted');
  await deleteItem(c);
  assert.equal(await marksOf(c), 0);
  await waitFor("return ![...document.querySelectorAll('#txt-margin-col .margin-glyph')].some((g) => g.title === 'p.2')", 'p.2 glyph gone');
  assert.ok(!(await storedIds()).includes(c));
  Object.assign(kept, { a, b, note });
  deleted.push(c);
});

test('PDF: two pages of highlights, list with pages, visit and delete', { timeout: 300000 }, async (t) => {
  if (skipReason) return t.skip(skipReason);
  await openPdf();
  const d = await highlightPassage('.pdf-text-layer', 0, 'teal', 'evidence');
  const e = await highlightPassage('.pdf-text-layer', 1, 'yellow');
  await showPdfPage(11);
  const f = await highlightPassage('.pdf-text-layer', 0, 'teal');
  await showNotesTab();
  const notes = await listedNotes();
  assert.deepEqual(
    notes.map(([id, label, , meta]) => [id, label, meta.split(' · ')[0]]),
    [
      [f, 'Evidence', 'Page 11'],
      [e, 'Key idea', 'Page 10'],
      [d, 'Evidence', 'Page 10'],
    ],
  );
  await waitFor("return !!document.querySelector('.pdf-page-wrap[data-page=\"11\"] .margin-mark-col .margin-glyph-hl')", 'page 11 glyph');

  await clickItem(d);
  await waitFor('return state.currentPage === 10', 'back on page 10');
  await run.driver.wait(async () => (await marksOf(d)) > 0, LIMIT, 'page 10 painted');
  await waitFor(
    "return document.querySelector('.pdf-page-wrap[data-page=\"10\"] .margin-glyph-hl')?.title === '2 highlights'",
    'page 10 glyph counts two',
  );

  await clickItem(f);
  await waitFor('return state.currentPage === 11', 'on page 11');
  await run.driver.wait(async () => (await marksOf(f)) > 0, LIMIT, 'page 11 painted');
  await deleteItem(f);
  assert.equal(await marksOf(f), 0);
  await waitFor("return !document.querySelector('.pdf-page-wrap[data-page=\"11\"] .margin-mark-col')", 'page 11 glyph gone');
  Object.assign(kept, { d, e });
  deleted.push(f);
});

test('renaming the labels reaches toolbars and list; the export dialog keeps its controls', { timeout: 120000 }, async (t) => {
  if (skipReason) return t.skip(skipReason);
  // Probes on the export dialog's own nodes: they survive only if the same nodes come back.
  await exec(`window.__exportClicks = 0;
    document.getElementById('export-fmt-csv').addEventListener('click', () => window.__exportClicks++);
    document.getElementById('export-text').__probe = 'kept';`);

  await exec('document.activeElement?.blur()');
  await run.driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform();
  const palette = await run.driver.wait(async () => {
    const [input] = await run.driver.findElements(By.id('palette-input'));
    return input && (await input.isDisplayed()) ? input : null;
  }, LIMIT);
  await palette.sendKeys('Rename highlight', Key.ENTER);
  await waitFor("return document.getElementById('export-modal').classList.contains('open') && !!document.getElementById('hl-label-form')", 'label editor open');

  const inputs = await run.driver.findElements(By.css('#hl-label-form .hl-label-input'));
  assert.equal(inputs.length, 4);
  await inputs[0].clear();
  await inputs[0].sendKeys(HOSTILE);
  await inputs[1].clear();
  await run.driver.findElement(By.xpath("//form[@id='hl-label-form']//button[text()='Save labels']")).click();
  await waitFor("return !document.getElementById('export-modal').classList.contains('open')", 'editor closed');

  assert.equal(await exec("return document.getElementById('hl-label-yellow').textContent"), HOSTILE);
  assert.equal(await exec("return document.getElementById('hl-label-teal').textContent"), 'Evidence');
  assert.equal(await exec("return document.getElementById('hl-btn-yellow').dataset.tip"), `● ${HOSTILE} — select text first`);
  assert.equal(await exec("return document.getElementById('sel-label-yellow').textContent"), HOSTILE);
  const labels = (await listedNotes()).map(([id, label]) => [id, label]);
  assert.deepEqual(labels, [
    [kept.e, HOSTILE],
    [kept.d, 'Evidence'],
  ]);
  assert.equal(await exec("return document.querySelector('#annotation-btns b, #notes-list b')"), null);

  // The export dialog: its own title, format buttons, text area and actions, the same nodes.
  const exportState = await exec(`const box = document.querySelector('#export-modal .modal-box');
    return {
      title: document.getElementById('export-modal-title')?.textContent,
      formats: ['md', 'txt', 'csv'].every((f) => box.contains(document.getElementById('export-fmt-' + f))),
      probe: document.getElementById('export-text')?.__probe,
      actions: [...box.querySelectorAll('.modal-actions button')].map((b) => b.textContent),
      editorLeft: !document.getElementById('hl-label-form'),
    };`);
  assert.deepEqual(exportState, {
    title: 'Export annotations',
    formats: true,
    probe: 'kept',
    actions: ['Copy', 'Download file', 'Close'],
    editorLeft: true,
  });
  await exec("document.getElementById('export-fmt-csv').click()");
  assert.equal(await exec('return window.__exportClicks'), 1);
  if (await exec("return typeof window.openExport === 'function'")) {
    await exec('openExport()');
    await waitFor("return document.getElementById('export-modal').classList.contains('open')", 'export dialog opens');
    await exec("if (typeof closeExport === 'function') closeExport()");
  }
});

test('after a restart the deletions, tags and labels are still there', { timeout: 240000 }, async (t) => {
  if (skipReason) return t.skip(skipReason);
  await run.quit();
  await start();
  // The stored annotations are read once the settings are restored, a moment after the page is up.
  await waitForSettings(run.driver);
  await waitFor('return state.highlights.length > 0', 'the highlights read back');
  const ids = await exec('return state.highlights.map((h) => String(h.id))');
  for (const id of deleted) assert.ok(!ids.includes(id), `deleted ${id} stays deleted`);
  for (const id of Object.values(kept)) assert.ok(ids.includes(id), `kept ${id}`);
  assert.deepEqual(await exec('return getAllTags()'), ['#plot', 'evidence', 'ironydevice']);
  await waitFor("return document.getElementById('hl-label-yellow').textContent === arguments[0]", 'label restored', LIMIT, HOSTILE);

  await openTxt();
  await showNotesTab();
  assert.deepEqual((await listedNotes()).map(([id]) => id), [kept.note, kept.b, kept.a]);
  await waitFor("return [...document.querySelectorAll('#txt-margin-col .margin-glyph')].map((g) => g.title).join() === 'p.1'", 'only page 1 marked');
});
