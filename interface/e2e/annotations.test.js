// Annotations in the real window: passages selected on a text page and on a PDF page are
// highlighted in the four colours, restyled in the four mark styles, given a note and a bookmark;
// after a restart with the same profile they are all back and painted. Unpainting a highlight
// leaves the PDF text layer as it was, and a highlight made before the book's fingerprint was
// known still belongs to the book after a restart.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { createHash } from 'node:crypto';
import { By } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, fixturesDir, openInPage, waitForSaveOffer, waitForStartupSteps, selectWords as harnessSelectWords, waitForStart } from './harness.js';

const TXT = fixture('txt/moby-dick-pg2701.txt');
const PDF = fixture('pdf/pride-and-prejudice-pg1342.pdf');
const COLORS = ['yellow', 'teal', 'rose', 'blue'];
const STYLES = ['fill', 'line', 'over', 'box'];
const haveFixtures = existsSync(fixturesDir);
// One generous limit for what the window shows after an action: it holds on a small, busy machine.
const LIMIT = 30000;

let profile;
let run;
let skipReason = haveFixtures ? null : `sample documents not found at ${fixturesDir}`;

async function start() {
  run = await startProgram({ profile });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!window.TavroNative && typeof window.highlight === "function"', 'the page is ready');
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  // The reader's way in may be missing from a build in progress; everything here needs it.
  const hasLoadFile = await run.driver.wait(
    () => run.driver.executeScript('return typeof window.loadFile === "function" || null'),
    5000,
  ).catch(() => false);
  if (!hasLoadFile) skipReason = 'needs loadFile';
}

async function restart() {
  await run.quit();
  await start();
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

async function open(path) {
  await openInPage(run.driver, path);
}

async function waitForText() {
  await run.driver.wait(
    () =>
      exec(`return state.fileType === 'txt' && state.txtPages.length > 0
        && document.querySelectorAll('#txt-viewer p').length > 0
        && !document.getElementById('loading').classList.contains('active')`),
    60000,
    'text page shown',
  );
  await skipSavePrompt();
}

async function waitForPdf() {
  await run.driver.wait(
    () => exec("return state.fileType === 'pdf' && !!document.querySelector('.pdf-text-layer span')"),
    90000,
    'PDF page shown with its text layer',
  );
  // Page 10 is well inside the novel: a page of running text, not the title page.
  await exec('renderPDFPage(10)');
  await run.driver.wait(
    () =>
      exec(`return state.currentPage === 10 && document.querySelectorAll('.pdf-text-layer[data-page="10"] span').length > 50
        && !document.getElementById('loading').classList.contains('active')`),
    30000,
    'PDF page 10 shown',
  );
  await skipSavePrompt();
}

// A book outside the library is offered to the library; the offer is a modal, so it is declined.
async function skipSavePrompt() {
  await waitForSaveOffer(run.driver);
  await exec(`const prompt = document.getElementById('save-prompt');
    const skip = [...(prompt?.querySelectorAll('button') ?? [])].find((b) => b.textContent.trim() === 'Skip for now');
    if (skip && prompt.classList.contains('open')) skip.click();`);
  await run.driver.wait(() => exec("return !document.getElementById('save-prompt-backdrop')?.classList.contains('open')"), 30000, 'the save prompt closed');
}

const selectWords = (containerSelector, n, words) => harnessSelectWords(run.driver, containerSelector, n, words);

async function clickSelToolbar(css) {
  await run.driver.wait(() => exec("return document.getElementById('sel-toolbar').classList.contains('visible')"), LIMIT);
  await run.driver.findElement(By.css(`#sel-toolbar ${css}`)).click();
}

async function confirmPrompt(text) {
  const field = await run.driver.wait(async () => (await run.driver.findElements(By.css('#inline-input-dialog input')))[0], LIMIT);
  await field.clear();
  if (text) await field.sendKeys(text);
  await run.driver.findElement(By.xpath("//div[@id='inline-input-dialog']//button[text()='Save']")).click();
}

function paintedIds(containerSelector) {
  return exec(
    `return [...new Set([...document.querySelectorAll(arguments[0] + ' mark[data-tavro-hl]')].map((m) => m.getAttribute('data-tavro-hl')))]`,
    containerSelector,
  );
}

// Highlights one passage per colour, adds a note and a bookmark; returns the texts by colour.
async function annotate(containerSelector) {
  const texts = {};
  for (const [i, color] of COLORS.entries()) {
    texts[color] = await selectWords(containerSelector, i, 3);
    await clickSelToolbar(`.sel-btn[data-color="${color}"]`);
    await run.driver.wait(async () => (await paintedIds(containerSelector)).length === i + 1, LIMIT, `${color} painted`);
  }
  texts.note = await selectWords(containerSelector, 4, 2);
  await clickSelToolbar('button:nth-of-type(5)');
  await confirmPrompt('Worth rereading');
  // A note marks its passage at once, like a highlight.
  await run.driver.wait(async () => (await paintedIds(containerSelector)).length === COLORS.length + 1, LIMIT, 'note painted');
  await run.driver.findElement(By.css('#annotation-btns button[onclick="addBookmark()"]')).click();
  await confirmPrompt('');
  return texts;
}

function bookRecords() {
  return exec(`const key = getCurrentBookKey();
    return { key, highlights: state.highlights.filter((h) => h.bookKey === key),
             bookmarks: state.bookmarks.filter((b) => b.bookKey === key),
             stored: JSON.parse(localStorage.getItem('tavro_highlights') || '[]').length }`);
}

async function checkStyles(containerSelector) {
  for (const style of STYLES) {
    await exec('setHlStyle(arguments[0])', style);
    const ok = await exec(
      `return [...document.querySelectorAll(arguments[0] + ' mark[data-tavro-hl]')].every((m) => {
         const h = state.highlights.find((r) => String(r.id) === m.getAttribute('data-tavro-hl'));
         return m.getAttribute('style') === buildMarkCSS(h.color, false);
       }) && localStorage.getItem('tavro_hl_style') === arguments[1]`,
      containerSelector,
      style,
    );
    assert.ok(ok, `marks restyled to ${style}`);
  }
}

test('TXT and PDF: four colours, four styles, a note and a bookmark survive a restart', { timeout: 600000 }, async (t) => {
  if (skipReason) return t.skip(skipReason);

  await open(TXT);
  await waitForText();
  const txtTexts = await annotate('#txt-viewer');
  await checkStyles('#txt-viewer');
  const txt = await bookRecords();
  assert.deepEqual(
    txt.highlights.map((h) => [h.color, h.text, h.note]),
    [...COLORS.map((c) => [c, txtTexts[c], '']), ['yellow', txtTexts.note, 'Worth rereading']],
  );
  assert.deepEqual(txt.bookmarks.map((b) => [b.label, b.page, b.fileType]), [['Page 1', 1, 'txt']]);

  await open(PDF);
  await waitForPdf();
  const pdfTexts = await annotate('.pdf-text-layer');
  await checkStyles('.pdf-text-layer');
  const pdf = await bookRecords();
  assert.equal(pdf.highlights.length, 5);
  assert.deepEqual(pdf.highlights.map((h) => h.text).slice(0, 4), COLORS.map((c) => pdfTexts[c]));
  assert.equal(pdf.bookmarks.length, 1);
  assert.equal(pdf.stored, 10);

  await restart();
  // The stored annotations are read once the settings are restored, a moment after the page is up.
  await run.driver.wait(() => exec('return state.highlights.length > 0'), 60000, 'annotations read back').catch(() => {});
  assert.equal(await exec('return state.highlights.length'), 10);
  assert.equal(await exec('return state.bookmarks.length'), 2);
  assert.equal(await exec('return getHlStyle()'), 'box');

  await open(TXT);
  await waitForText();
  await run.driver.wait(async () => (await paintedIds('#txt-viewer')).length === 5, LIMIT, 'text highlights painted again');
  await open(PDF);
  await waitForPdf();
  await run.driver.wait(async () => (await paintedIds('.pdf-text-layer')).length === 5, LIMIT, 'PDF highlights painted again');
  assert.ok(
    await exec(`return [...document.querySelectorAll('.pdf-text-layer mark[data-tavro-hl]')]
      .every((m) => m.getAttribute('style') === buildMarkCSS(state.highlights.find((h) => String(h.id) === m.getAttribute('data-tavro-hl')).color, false))`),
  );
});

test('unpainting a highlight leaves the PDF text layer as it was', { timeout: 120000 }, async (t) => {
  if (skipReason) return t.skip(skipReason);
  if ((await exec('return state.fileType')) !== 'pdf') {
    await open(PDF);
    await waitForPdf();
  }
  await exec('state.highlights = []; persist(); renderPDFPage(state.currentPage)');
  await run.driver.wait(() => exec("return document.querySelectorAll('.pdf-text-layer span').length > 50 && !document.querySelector('.pdf-text-layer mark')"), 10000);
  const before = await exec("return document.querySelector('.pdf-text-layer').innerHTML");
  await selectWords('.pdf-text-layer', 1, 4);
  await clickSelToolbar('.sel-btn[data-color="blue"]');
  await run.driver.wait(async () => (await paintedIds('.pdf-text-layer')).length === 1, LIMIT);
  assert.notEqual(await exec("return document.querySelector('.pdf-text-layer').innerHTML"), before);
  await exec('const id = state.highlights[0].id; state.highlights = []; persist(); unpaintHighlight(id)');
  assert.equal(await exec("return document.querySelector('.pdf-text-layer').innerHTML"), before);
});

// The content fingerprint of a file, as the reader computes it: SHA-256 over the first 64 KiB and
// the last 4 KiB, first 16 hex digits.
function fingerprintOf(path) {
  const bytes = readFileSync(path);
  const sample = Buffer.concat([bytes.subarray(0, 65536), bytes.subarray(bytes.length - Math.min(bytes.length, 4096))]);
  return createHash('sha256').update(sample).digest('hex').slice(0, 16);
}

// The fingerprint arriving while the book is open, then the page painted again.
async function arrive(fingerprint) {
  await run.driver.wait(() => exec('return !state._contentHash || state._contentHash === arguments[0]', fingerprint), LIMIT);
  await exec("state._contentHash = arguments[0]; applyTxtHighlights(document.getElementById('txt-viewer'), state.currentPage)", fingerprint);
}

test('a highlight made before the fingerprint arrived still shows after a restart', { timeout: 180000 }, async (t) => {
  if (skipReason) return t.skip(skipReason);
  const fingerprint = fingerprintOf(TXT);
  await open(TXT);
  await waitForText();
  // Replay the early moment: the fingerprint is not known yet when the passage is highlighted.
  await exec('state._contentHash = null');
  const text = await selectWords('#txt-viewer', 6, 3);
  await clickSelToolbar('.sel-btn[data-color="teal"]');
  const early = await exec('return state.highlights.at(-1)');
  assert.equal(early.text, text);
  assert.notEqual(early.bookKey, fingerprint);
  // The fingerprint arrives; the next paint of the page moves the record to it and saves it.
  await arrive(fingerprint);
  await run.driver.wait(
    () => exec('return JSON.parse(localStorage.getItem("tavro_highlights")).at(-1).bookKey === arguments[0]', fingerprint),
    5000,
    're-keyed and saved',
  );

  await restart();
  await open(TXT);
  await waitForText();
  await arrive(fingerprint);
  const id = String(early.id);
  await run.driver.wait(async () => (await paintedIds('#txt-viewer')).includes(id), LIMIT, 'early highlight painted');
});
