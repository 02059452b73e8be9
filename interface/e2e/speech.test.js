// Read aloud in the real window, with the platform's own speech voices: the bar opens on a text
// page and lists the installed voices, Play starts reading and Stop returns to "Ready" for good,
// the palette entry closes the bar, and a PDF page holding only a running head and a page number
// is read from the book's full text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import * as mupdf from 'mupdf';
import { By } from 'selenium-webdriver';
import { fixture, fixturesDir, programPath, clearSavePrompt, openInPage, openBytesInPage } from './harness.js';
import { readerForFile } from './reader-for-file.js';

const haveFixtures = existsSync(fixturesDir);
const screenshotDir = process.env.TAVRO_SCREENSHOT_DIR || join(dirname(programPath), 'screenshots');
const skip = haveFixtures ? false : `sample documents not found at ${fixturesDir}`;

const { run, js } = readerForFile({ when: haveFixtures });

const status = () => js("return document.getElementById('tts-status').textContent");
const waitFor = (script, what, timeout = 20000, ...args) => run.driver.wait(() => js(script, ...args), timeout, what);

const openBytes = (base64, name) => openBytesInPage(run.driver, Buffer.from(base64, 'base64'), name);

async function openFromDisk(path) {
  await openInPage(run.driver, path);
}

// Page 1 holds only a running head and a page number; page 2 has the body text.
function headerOnlyPdf() {
  const builder = new mupdf.PDFDocument();
  const helvetica = new mupdf.Font('Helvetica');
  const resources = builder.addObject({ Font: { F1: builder.addSimpleFont(helvetica) } });
  const page = (lines) => lines.map(([y, text]) => `BT /F1 11 Tf 60 ${y} Td (${text}) Tj ET`).join('\n');
  const body = Array.from({ length: 30 }, (_, i) => [700 - i * 18, `Line ${i + 1} of the body text on the second page.`]);
  builder.insertPage(-1, builder.addPage([0, 0, 595, 842], 0, resources, page([[815, 'Journal of Running Heads'], [20, '1']])));
  builder.insertPage(-1, builder.addPage([0, 0, 595, 842], 0, resources, page([[815, 'Journal of Running Heads'], ...body, [20, '2']])));
  const saved = builder.saveToBuffer();
  const bytes = Buffer.from(saved.asUint8Array()).toString('base64');
  saved.destroy();
  helvetica.destroy();
  builder.destroy();
  return bytes;
}

test('the bar lists the installed voices on a text page; Play reads and Stop returns to "Ready"', { skip }, async () => {
  await openFromDisk(fixture('txt/pride-and-prejudice-pg1342.txt'));
  await waitFor(
    `return state.fileName === 'pride-and-prejudice-pg1342.txt' && !!document.querySelector('#txt-viewer .txt-page')
       && !document.getElementById('loading').classList.contains('active')`,
    'the text book shown',
    90000,
  );
  await clearSavePrompt(run.driver);

  await run.driver.findElement(By.id('tts-btn')).click();
  await waitFor("return document.getElementById('tts-bar').classList.contains('open')", 'the bar open');
  await waitFor(
    "return speechSynthesis.getVoices().length > 0 && document.getElementById('tts-voice').options.length === speechSynthesis.getVoices().filter((v) => v.lang.toLowerCase().startsWith('en')).length",
    'the installed voices listed',
  );
  const listed = await js(`return { options: [...document.getElementById('tts-voice').options].map((o) => o.value),
    voices: speechSynthesis.getVoices().map((v) => v.name), selected: document.getElementById('tts-voice').value,
    btn: document.getElementById('tts-btn').classList.contains('tts-speaking') }`);
  assert.ok(listed.options.length >= 1);
  assert.ok(listed.options.every((name) => listed.voices.includes(name)));
  assert.ok(listed.voices.includes(listed.selected));
  assert.equal(listed.btn, true);
  // The platform's voices are remote by its own account, so the chosen one is probed after 300 ms.
  await waitFor(
    "return !speechSynthesis.speaking && !speechSynthesis.pending && ['Ready', 'Voice ready'].includes(document.getElementById('tts-status').textContent) || /^Switched to/.test(document.getElementById('tts-status').textContent)",
    'the probe answered',
  );

  // At full speed the first chunk ends soon, and the platform's end moves reading to the second.
  await js("const rate = document.getElementById('tts-rate'); rate.value = '2'; rate.dispatchEvent(new Event('input'))");
  assert.equal(await js("return document.getElementById('tts-rate-val').textContent"), '2.0×');
  await run.driver.findElement(By.id('tts-play')).click();
  await waitFor(
    "const s = document.getElementById('tts-status').textContent; return /^\\d+ \\/ \\d+$/.test(s) || s === 'Speaking…'",
    'reading started',
    15000,
  );
  await waitFor("return /^2 \\/ \\d+$/.test(document.getElementById('tts-status').textContent)", 'the second chunk', 60000);
  const playing = await js(`return { speaking: tts.speaking, chunks: tts.chunks.length,
    pause: getComputedStyle(document.getElementById('tts-pause')).display !== 'none',
    play: getComputedStyle(document.getElementById('tts-play')).display !== 'none' }`);
  assert.equal(playing.speaking, true);
  assert.ok(playing.chunks > 1);
  assert.deepEqual([playing.pause, playing.play], [true, false]);
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, 'read-aloud-bar.png'), await run.driver.takeScreenshot(), 'base64');

  await run.driver.findElement(By.id('tts-stop')).click();
  assert.equal(await status(), 'Ready');
  // The platform ends a cancelled utterance with an end event: it must not start the next chunk.
  await waitFor('return !speechSynthesis.speaking && !speechSynthesis.pending', 'the service quiet', 10000);
  // Give a late end of the cancelled chunk, and the 60 ms gap after it, time to do harm.
  const quietAt = await js('return performance.now()');
  await run.driver.wait(async () => (await js('return performance.now()')) > quietAt + 400, 5000);
  const after = await js("return { speaking: tts.speaking, idx: tts.chunkIdx, status: document.getElementById('tts-status').textContent, busy: speechSynthesis.speaking }");
  assert.deepEqual(after, { speaking: false, idx: 0, status: 'Ready', busy: false });

  // The palette's entry toggles the same bar.
  await js("getPaletteCommands().find((c) => c.label === 'Read aloud').action()");
  assert.equal(await js("return document.getElementById('tts-bar').classList.contains('open')"), false);
});

test('a PDF page with only a running head and a page number is read from the full text', { skip }, async () => {
  await openBytes(headerOnlyPdf(), 'running-heads.pdf');
  await waitFor(
    `return state.fileName === 'running-heads.pdf' && state.totalPages === 2 && state.fullText.length > 0
       && !!document.querySelector('#canvas-area .pdf-page-wrap canvas') && !document.getElementById('loading').classList.contains('active')`,
    'the PDF shown',
    60000,
  );
  await clearSavePrompt(run.driver);
  const read = await js(`return { pdf: getPdfPageText(1), page: ttsGetPageText(),
    words: state.fullText.split(/\\s+/).filter(Boolean).slice(0, 1200).join(' '), second: getPdfPageText(2) }`);
  assert.equal(read.pdf, '');
  assert.equal(read.page, read.words);
  assert.match(read.page, /Line 1 of the body text/);
  assert.match(read.second, /^Line 1 of the body text on the second page\./);
  assert.doesNotMatch(read.second, /Journal of Running Heads/);
});

test('an EPUB is read from the section shown, as the view lays it out', { skip }, async () => {
  await openFromDisk(fixture('epub/idpf-childrens-literature.epub'));
  const sectionText = "return (document.querySelector('#epub-container iframe')?.contentDocument?.body?.innerText || '').trim()";
  await waitFor(
    `return state.fileType === 'epub' && state.fullText.length > 0 && !!document.querySelector('#epub-container iframe')?.contentDocument?.body
       && !document.getElementById('loading').classList.contains('active')`,
    'the EPUB shown',
    60000,
  );
  await clearSavePrompt(run.driver);
  // The first section is the cover, an image only: that view is read from the full text.
  if ((await js(sectionText)).length <= 20) {
    assert.equal(await js('return ttsGetPageText()'), await js("return state.fullText.split(/\\s+/).filter(Boolean).slice(0, 1200).join(' ')"));
  }
  for (let turn = 0; turn < 5 && (await js(sectionText)).length <= 20; turn += 1) {
    const before = await js('return state.currentPage');
    await js('nextPage()');
    await run.driver.wait(async () => (await js('return state.currentPage')) !== before, 20000, 'the next section');
    await run.driver.wait(async () => (await js(sectionText)).length > 0, 20000, 'its text laid out').catch(() => {});
  }
  const read = await js(`return { page: ttsGetPageText(),
    section: document.querySelector('#epub-container iframe').contentDocument.body.innerText.trim() }`);
  assert.ok(read.section.length > 20);
  assert.equal(read.page, read.section);
});
