// Bookmarks and highlights in an EPUB whose spine lists one file three times: a bookmark made with
// Ctrl+B, or a highlight made by dragging over words and picking a colour, on the second or third
// copy, clicked in the notes panel, goes back to that copy, not to the first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { openInPage, clearSavePrompt } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { pointerClick } from './native-chooser.js';
import { clickElement, dragSelectPhrase, scrollPhraseIntoView } from './pointer.js';
import { writeEpub, xhtml, prose } from './epub-builder.js';

const work = mkdtempSync(join(tmpdir(), 'tavro-repeated-'));
const { run, js } = readerForFile({ cleanUp: () => rmSync(work, { recursive: true, force: true }) });

const section = (word) => xhtml(word, `<h1>${word}</h1>${Array.from({ length: 4 }, () => `<p>${prose(word, 12)}</p>`).join('')}`);

function writeBook() {
  return writeEpub(work, 'repeated-interlude.epub', {
    title: 'Repeated Interlude',
    manifest: [
      { id: 'open', href: 'open.xhtml', type: 'application/xhtml+xml', body: section('Opening') },
      { id: 'interlude', href: 'interlude.xhtml', type: 'application/xhtml+xml', body: section('Interlude') },
      { id: 'close', href: 'close.xhtml', type: 'application/xhtml+xml', body: section('Closing') },
    ],
    // The interlude stands at spine positions 2, 3 and 4 (pages 2 to 4).
    spine: ['open', 'interlude', 'interlude', 'interlude', 'close'],
  });
}

const page = () => js('return state.currentPage');

async function turnTo(wanted) {
  await js('document.activeElement?.blur?.()');
  while ((await page()) !== wanted) {
    const before = await page();
    await run.driver.actions().sendKeys(before < wanted ? Key.ARROW_RIGHT : Key.ARROW_LEFT).perform();
    await run.driver.wait(async () => (await page()) !== before, 30000, `a page turned towards ${wanted}`);
  }
  await run.driver.wait(() => js("const q = state.epubRendition.q; return !q.running && q._q.length === 0"), 30000, 'the section shown');
}

async function bookmarkHere() {
  const count = await js('return state.bookmarks.length');
  await js('document.activeElement?.blur?.()');
  await run.driver.actions().keyDown(Key.CONTROL).sendKeys('b').keyUp(Key.CONTROL).perform();
  await run.driver.wait(() => js("return document.activeElement?.classList.contains('dialog-field')"), 30000, 'the bookmark prompt takes the keys');
  await run.driver.actions().sendKeys(Key.ENTER).perform();
  await run.driver.wait(async () => (await js('return state.bookmarks.length')) === count + 1, 30000, 'the bookmark added');
}

// The section document on screen in the renderer's frame.
const EPUB_FRAME = '#epub-container iframe';

async function highlightHere() {
  const count = await js('return state.highlights.length');
  await scrollPhraseIntoView(run.driver, 'body', 'the quiet page', { frameSelector: EPUB_FRAME });
  const selected = await dragSelectPhrase(run.driver, 'body', 'the quiet page', { frameSelector: EPUB_FRAME });
  assert.equal(selected.trim(), 'the quiet page');
  await run.driver.wait(() => js("return document.getElementById('sel-toolbar').classList.contains('visible')"), 10000, 'the selection toolbar');
  await clickElement(run.driver, '#sel-toolbar button[data-color="rose"]');
  await run.driver.wait(async () => (await js('return state.highlights.length')) === count + 1, 30000, 'the highlight added');
  // The tag prompt opens after each new highlight and takes the keys; Escape closes it.
  await run.driver.wait(() => js("return document.getElementById('tag-prompt').classList.contains('open') && document.activeElement?.id === 'tag-input'"), 30000, 'the tag prompt');
  await run.driver.actions().sendKeys(Key.ESCAPE).perform();
  await run.driver.wait(() => js("return !document.getElementById('tag-prompt').classList.contains('open')"), 30000, 'the tag prompt closed');
}

// [what, how one is made, the notes panel's rows of that kind, the row of the one made on a page]
const MARKS = [
  ['bookmark', bookmarkHere, '#bm-list .bm-item', "[...document.querySelectorAll('#bm-list .bm-item')].find((row) => row.querySelector('.bm-label').textContent === 'Page ' + arguments[0])"],
  [
    'highlight',
    highlightHere,
    '#notes-list .hl-note-item',
    "document.querySelector('#notes-list .hl-note-item[data-id=\"' + state.highlights.find((h) => h.page === arguments[0]).id + '\"]')",
  ],
];

test('a bookmark or a highlight on a later copy of a repeated section goes back to that copy', async () => {
  const path = await writeBook();
  await openInPage(run.driver, path);
  await run.driver.wait(
    () => js("return state.fileName === 'repeated-interlude.epub' && state.totalPages === 5 && !document.getElementById('loading').classList.contains('active') && !!document.querySelector('#epub-container iframe')?.contentDocument?.body"),
    120000,
    'the book shown',
  );
  await clearSavePrompt(run.driver);

  for (const [what, make, rows, rowOn] of MARKS) {
    for (const copy of [3, 4]) {
      await turnTo(copy);
      await make();
    }
    await turnTo(5);
    await pointerClick(run.driver, 'button.ptab[onclick*="notes"]');
    assert.equal(await js(`return document.querySelectorAll('${rows}').length`), 2, `two ${what}s listed`);

    for (const copy of [3, 4]) {
      await js(`document.querySelectorAll('${rows}').forEach((row) => row.removeAttribute('data-probe')); ${rowOn}.dataset.probe = '1'`, copy);
      const before = await page();
      await pointerClick(run.driver, `${rows}[data-probe="1"] ${what === 'bookmark' ? '.bm-body' : '.hl-text'}`);
      await run.driver.wait(async () => (await page()) !== before, 30000, `the ${what} on page ${copy} went somewhere`).catch(() => {});
      await run.driver.wait(() => js("const q = state.epubRendition.q; return !q.running && q._q.length === 0"), 30000, 'the section shown');
      assert.equal(await page(), copy, `the ${what} made on page ${copy} shows page ${copy}`);
      assert.equal(await js('return document.getElementById("page-input").value'), String(copy));
    }
  }
});
