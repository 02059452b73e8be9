// Bookmarks in an EPUB whose spine lists one file three times: a bookmark made with Ctrl+B on the
// second or third copy, clicked in the notes panel, goes back to that copy, not to the first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { openInPage, clearSavePrompt } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { pointerClick } from './native-chooser.js';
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

test('a bookmark on a later copy of a repeated section goes back to that copy', async () => {
  const path = await writeBook();
  await openInPage(run.driver, path);
  await run.driver.wait(
    () => js("return state.fileName === 'repeated-interlude.epub' && state.totalPages === 5 && !document.getElementById('loading').classList.contains('active') && !!document.querySelector('#epub-container iframe')?.contentDocument?.body"),
    120000,
    'the book shown',
  );
  await clearSavePrompt(run.driver);

  for (const copy of [3, 4]) {
    await turnTo(copy);
    await bookmarkHere();
  }
  await turnTo(5);
  await pointerClick(run.driver, 'button.ptab[onclick*="notes"]');
  const labels = await js("return [...document.querySelectorAll('#bm-list .bm-label')].map((e) => e.textContent)");
  assert.deepEqual(labels.sort(), ['Page 3', 'Page 4']);

  for (const copy of [3, 4]) {
    await js("document.querySelectorAll('#bm-list .bm-item').forEach((row) => row.removeAttribute('data-probe')); [...document.querySelectorAll('#bm-list .bm-item')].find((row) => row.querySelector('.bm-label').textContent === arguments[0]).dataset.probe = '1'", `Page ${copy}`);
    const before = await page();
    await pointerClick(run.driver, '#bm-list .bm-item[data-probe="1"] .bm-body');
    await run.driver.wait(async () => (await page()) !== before, 30000, `the bookmark "Page ${copy}" went somewhere`).catch(() => {});
    await run.driver.wait(() => js("const q = state.epubRendition.q; return !q.running && q._q.length === 0"), 30000, 'the section shown');
    assert.equal(await page(), copy, `the bookmark "Page ${copy}" shows page ${copy}`);
    assert.equal(await js('return document.getElementById("page-input").value'), String(copy));
  }
});
