// Highlights made on PDF pages are painted there: a phrase is selected by dragging the pointer
// over the page's text layer, a colour is clicked in the selection toolbar, the page is drawn
// again, and the mark is present and lies over the phrase's words. One row per sample PDF.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { fixture, fixturesDir, openInPage } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { clickElement, dragSelectPhrase, scrollPhraseIntoView } from './pointer.js';

const haveFixtures = existsSync(fixturesDir);

const { run, js: exec } = readerForFile({ when: haveFixtures });

const opened = new Set();

// The save prompt always comes for a book outside the library: wait for it and skip it by its
// button, so that no backdrop lies over the page while the pointer drags.
async function skipSavePrompt() {
  await run.driver.wait(() => exec("return document.getElementById('save-prompt').classList.contains('open') && document.getElementById('save-prompt').style.opacity === '1'"), 120000, 'the save prompt');
  await clickElement(run.driver, '#save-prompt button:not([id])', 0.5, 0.5, 1);
  await run.driver.wait(() => exec("return !document.getElementById('save-prompt-backdrop').classList.contains('open')"), 10000, 'the prompt closed');
}

async function openPdfAt(path, page) {
  const name = path.split('/').pop();
  if (!opened.has(name)) {
    await openInPage(run.driver, path);
    await run.driver.wait(
      () => exec('return state.fileType === "pdf" && state.fileName === arguments[0] && !!state.pdfDoc && state.totalPages > 0', name),
      120000,
      `${path} opened`,
    );
    await skipSavePrompt();
    opened.add(name);
  }
  await exec('goToPage(arguments[0])', page);
  await run.driver.wait(
    () => exec(`return state.currentPage === arguments[0] && !!document.querySelector('.pdf-text-layer[data-page="' + arguments[0] + '"] span')`, page),
    30000,
    `page ${page} drawn with its text layer`,
  );
}

// The marks of highlight `id` on page `page`, and how much of each selected word they cover.
function markCoverage(id, page, phrase) {
  return exec(
    `const [id, page, phrase] = arguments;
     const layer = document.querySelector('.pdf-text-layer[data-page="' + page + '"]');
     const marks = [...layer.querySelectorAll('mark.tavro-hl')].filter((m) => m.getAttribute('data-tavro-hl') === String(id));
     const text = marks.map((m) => m.textContent).join(' ').replace(/\\s+/g, ' ').trim();
     const boxes = marks.flatMap((m) => [...m.getClientRects()]).filter((r) => r.width > 0 && r.height > 0);
     const styled = marks.every((m) => (m.getAttribute('style') || '').length > 0);
     // A mark outside the positioned lines (around the space the layer keeps between two lines)
     // would sit at the page's top-left corner.
     const outside = marks.filter((m) => m.parentElement === layer).length;
     return { count: marks.length, text, boxes: boxes.length, styled, outside };`,
    id,
    page,
    phrase,
  );
}

const rows = [
  { label: 'the 234-page novel, a hyphenated phrase ending a sentence', file: 'pdf/pride-and-prejudice-pg1342.pdf', page: 5, phrase: 'To-morrow fortnight.' },
  { label: 'the 234-page novel, words inside a line', file: 'pdf/pride-and-prejudice-pg1342.pdf', page: 10, phrase: null },
  { label: 'the outlined article, words inside a line', file: 'pdf/pypdf-pdflatex-outline.pdf', page: 2, phrase: null },
];

// A phrase of three words from the middle of a long line of the page, when the row names none.
function pickPhrase(page) {
  return exec(
    `const spans = [...document.querySelectorAll('.pdf-text-layer[data-page="' + arguments[0] + '"] span')];
     for (const span of spans.slice(Math.floor(spans.length / 3))) {
       const words = span.textContent.trim().split(/\\s+/);
       if (words.length >= 7 && words.slice(2, 5).every((w) => /^[A-Za-z]{3,}$/.test(w))) return words.slice(2, 5).join(' ');
     }
     return null;`,
    page,
  );
}

test('a highlight made on a PDF page is painted there, over its words, also after the page is drawn again', { skip: !haveFixtures, timeout: 600000 }, async (t) => {
  for (const row of rows) {
    await t.test(row.label, async () => {
      await openPdfAt(fixture(row.file), row.page);
      const phrase = row.phrase ?? (await pickPhrase(row.page));
      assert.ok(phrase, 'a phrase to select on the page');
      const before = await exec('return state.highlights.length');
      await scrollPhraseIntoView(run.driver, `.pdf-text-layer[data-page="${row.page}"]`, phrase);
      const selected = await dragSelectPhrase(run.driver, `.pdf-text-layer[data-page="${row.page}"]`, phrase);
      assert.equal(selected.replace(/\s+/g, ''), phrase.replace(/\s+/g, ''), 'the phrase is selected');
      await run.driver.wait(() => exec("return document.getElementById('sel-toolbar').classList.contains('visible')"), 10000, 'the selection toolbar');
      await clickElement(run.driver, '#sel-toolbar button[data-color="teal"]');
      await run.driver.wait(() => exec('return state.highlights.length === arguments[0] + 1', before), 10000, 'the highlight is recorded');
      const record = await exec('return state.highlights[state.highlights.length - 1]');
      assert.equal(record.page, row.page);
      await run.driver.wait(async () => (await markCoverage(record.id, row.page, phrase)).count > 0, 10000, 'the highlight is painted');

      // Drawn again, the page paints it again.
      await exec(`document.querySelector('.pdf-text-layer[data-page="' + arguments[0] + '"]').dataset.before = '1'; renderPDFPage(state.currentPage);`, row.page);
      await run.driver.wait(
        () => exec(`const layer = document.querySelector('.pdf-text-layer[data-page="' + arguments[0] + '"]'); return !!layer && !layer.dataset.before && !!layer.querySelector('span');`, row.page),
        30000,
        'the page drawn again',
      );
      await run.driver.wait(async () => (await markCoverage(record.id, row.page, phrase)).count > 0, 10000, 'painted after the page is drawn again');
      const coverage = await markCoverage(record.id, row.page, phrase);
      // Every occurrence on the page is marked: the marks hold the phrase, once or more.
      const held = coverage.text.replace(/\s+/g, '').toLowerCase();
      const wanted = phrase.replace(/\s+/g, '').toLowerCase();
      assert.equal(held, wanted.repeat(Math.max(1, Math.round(held.length / wanted.length))), 'the marks hold the phrase');
      assert.ok(coverage.boxes > 0 && coverage.styled, 'the marks are laid out and tinted');
      assert.equal(coverage.outside, 0, 'no mark outside the lines of the page');
    });
  }
});

test('the scanned page has no text layer to select, and nothing is painted on it', { skip: !haveFixtures, timeout: 180000 }, async () => {
  await openInPage(run.driver, fixture('pdf/ocrmypdf-c02-22.pdf'));
  await run.driver.wait(() => exec('return state.fileType === "pdf" && state.fileName === "ocrmypdf-c02-22.pdf" && !!document.querySelector(".pdf-text-layer")'), 60000);
  await skipSavePrompt();
  assert.equal(await exec('return document.querySelectorAll(".pdf-text-layer span").length'), 0);
  assert.equal(await exec('return document.querySelectorAll(".pdf-text-layer mark").length'), 0);
});
