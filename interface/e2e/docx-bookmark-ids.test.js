// Word bookmarks named like the page's own elements ("notif", "panel") in the real window: the
// book's anchors never take the place of the page's elements, and the book's own links to them
// still lead to their page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { clearSavePrompt, openBytesInPage } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { docxPackage, wordPara, wordRun } from './docx-builder.js';

const { run, js } = readerForFile();

// A small Word package: two links near the start, filler, then the two bookmarks on page 5.
function docxWithPageIds() {
  return docxPackage([
    wordPara(wordRun('A document whose bookmarks carry the names of the reader’s own parts.')),
    wordPara(`<w:hyperlink w:anchor="notif">${wordRun('to the notice bookmark')}</w:hyperlink>`),
    wordPara(`<w:hyperlink w:anchor="panel">${wordRun('to the panel bookmark')}</w:hyperlink>`),
    ...Array.from({ length: 30 }, (_, i) => wordPara(wordRun(`Filler paragraph ${i} of the test document, with a few more words.`))),
    wordPara(`<w:bookmarkStart w:id="0" w:name="notif"/>${wordRun('The notice bookmark paragraph.')}<w:bookmarkEnd w:id="0"/>`),
    wordPara(`<w:bookmarkStart w:id="1" w:name="panel"/>${wordRun('The panel bookmark paragraph.')}<w:bookmarkEnd w:id="1"/>`),
  ]);
}

const openBytes = (bytes, name) => openBytesInPage(run.driver, bytes, name);

// Who answers to each of the page's ids, and where the book's anchors went.
const idOwners = () =>
  js(`const viewer = document.getElementById('txt-viewer');
      return ['notif', 'panel'].map((id) => ({
        id,
        count: document.querySelectorAll('[id="' + id + '"]').length,
        inBook: viewer.contains(document.getElementById(id)),
        windowName: window[id] === document.getElementById(id),
      }));`);

test('Word bookmarks named like the page’s elements do not replace them, and links to them still work', async () => {
  await openBytes(await docxWithPageIds(), 'page-ids.docx');
  await run.driver.wait(
    () => js("return state.fileName === 'page-ids.docx' && state.txtPages.length >= 5 && !!document.querySelector('#txt-viewer .txt-page') && !document.getElementById('loading').classList.contains('active')"),
    60000,
    'the document shown',
  );
  await clearSavePrompt(run.driver);
  const expected = [
    { id: 'notif', count: 1, inBook: false, windowName: true },
    { id: 'panel', count: 1, inBook: false, windowName: true },
  ];
  assert.deepEqual(await idOwners(), expected);

  // The book's link leads to its bookmark's page, where the anchor stands under its own name.
  await run.driver.findElement(By.xpath("//div[@id='txt-viewer']//a[contains(., 'to the panel bookmark')]")).click();
  await run.driver.wait(() => js('return state.currentPage === 5'), 20000, 'the bookmark’s page');
  const target = await js(`const anchor = document.querySelector('#txt-viewer [id="user-content-panel"]');
    return anchor && anchor.closest('p') ? anchor.closest('p').textContent : null`);
  assert.equal(target, 'The panel bookmark paragraph.');
  assert.deepEqual(await idOwners(), expected);

  // A bookmark added with the keys reports in the page's own notice, not inside the book.
  await js("document.getElementById('notif').textContent = '';");
  await run.driver.actions().keyDown(Key.CONTROL).sendKeys('b').keyUp(Key.CONTROL).perform();
  const field = await run.driver.wait(
    () => run.driver.findElements(By.css('#inline-input-dialog input')).then((found) => found[0]),
    10000,
    'the bookmark name prompt',
  );
  await run.driver.wait(() => js("return document.activeElement === document.querySelector('#inline-input-dialog input')"), 5000);
  await field.sendKeys(Key.ENTER);
  // The open's reading tip may come up meanwhile in the same notice; the bookmark's report is awaited.
  await run.driver.wait(() => js("return /bookmark/i.test(document.getElementById('notif').textContent)"), 10000, 'the bookmark notice');
  const notice = await js(`const n = document.getElementById('notif');
    return { text: n.textContent, shown: n.classList.contains('show'), inBook: document.getElementById('txt-viewer').contains(n) }`);
  assert.equal(notice.inBook, false);
  assert.equal(notice.shown, true);
  assert.match(notice.text, /bookmark/i);
});
