// Word bookmarks named like the page's own elements ("notif", "panel") in the real window: the
// book's anchors never take the place of the page's elements, and the book's own links to them
// still lead to their page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { By, Key } from 'selenium-webdriver';
import { startReader, clearSavePrompt } from './harness.js';

let run;

before(async () => {
  run = await startReader();
});

after(async () => {
  if (run) await run.quit().then(() => run.profile.remove());
});

const js = (script, ...args) => run.driver.executeScript(script, ...args);

// A small Word package: two links near the start, filler, then the two bookmarks on page 5.
async function docxWithPageIds() {
  const zip = new JSZip();
  const w = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
  const r = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
  zip.file(
    '[Content_Types].xml',
    '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">' +
      '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
      '<Default Extension="xml" ContentType="application/xml"/>' +
      '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
  );
  zip.file(
    '_rels/.rels',
    '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' +
      `<Relationship Id="rId1" Type="${r}/officeDocument" Target="word/document.xml"/></Relationships>`,
  );
  const text = (words) => `<w:r><w:t xml:space="preserve">${words}</w:t></w:r>`;
  const para = (inner) => `<w:p>${inner}</w:p>`;
  const body = [
    para(text('A document whose bookmarks carry the names of the reader’s own parts.')),
    para(`<w:hyperlink w:anchor="notif">${text('to the notice bookmark')}</w:hyperlink>`),
    para(`<w:hyperlink w:anchor="panel">${text('to the panel bookmark')}</w:hyperlink>`),
    ...Array.from({ length: 30 }, (_, i) => para(text(`Filler paragraph ${i} of the test document, with a few more words.`))),
    para(`<w:bookmarkStart w:id="0" w:name="notif"/>${text('The notice bookmark paragraph.')}<w:bookmarkEnd w:id="0"/>`),
    para(`<w:bookmarkStart w:id="1" w:name="panel"/>${text('The panel bookmark paragraph.')}<w:bookmarkEnd w:id="1"/>`),
  ].join('');
  zip.file('word/document.xml', `<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="${w}" xmlns:r="${r}"><w:body>${body}</w:body></w:document>`);
  return zip.generateAsync({ type: 'uint8array' });
}

async function openBytes(bytes, name) {
  await run.driver.executeAsyncScript(
    `const [data, name, done] = arguments;
     loadFile(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name)); done();`,
    Buffer.from(bytes).toString('base64'),
    name,
  );
}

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
  await run.driver.wait(() => js("return document.getElementById('notif').textContent !== ''"), 10000, 'a notice');
  const notice = await js(`const n = document.getElementById('notif');
    return { text: n.textContent, shown: n.classList.contains('show'), inBook: document.getElementById('txt-viewer').contains(n) }`);
  assert.equal(notice.inBook, false);
  assert.equal(notice.shown, true);
  assert.match(notice.text, /bookmark/i);
});
