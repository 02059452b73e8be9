// The page a person (or a script) turns to stays: no late step of an open draws its first or stored
// page over a page turned to as soon as the overlay went, and no EPUB display asked for before a
// newer navigation (a contents entry landing once its pictures are laid out, a resize going back to
// its place) lands after it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { fixture, fixturesDir, openInPage, paintedFrames, clearSavePrompt } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { clickElement } from './pointer.js';

const haveFixtures = existsSync(fixturesDir);

const { run, js: exec } = readerForFile({ when: haveFixtures });

const overlayGone = "!document.getElementById('loading').classList.contains('active')";
const pageShown = () => exec("return [state.currentPage, document.getElementById('page-input').value]");

// Each kind's mark that its open has drawn its first page and finished.
const OPEN_DONE = {
  txt: "performance.getEntriesByName('open:finish').length > 0",
  pdf: "performance.getEntriesByName('pdf-open:shown').length > 0",
};
const clearOpenMarks = () => exec("performance.clearMeasures('open:finish'); performance.clearMarks('pdf-open:shown');");

async function waitForOpenDone(kind) {
  await run.driver.wait(() => exec(`return ${OPEN_DONE[kind]}`), 240000, 'the open finished');
  // The PDF's stored page would follow 100 ms after its first page; frames pass well beyond that.
  await paintedFrames(run.driver, 12);
}

const BOOKS = [
  ['txt', 'txt/pride-and-prejudice-pg1342.txt'],
  ['pdf', 'pdf/pride-and-prejudice-pg1342.pdf'],
];

for (const [kind, relative] of BOOKS) {
  test(`${kind}: pages turned by key as soon as the overlay goes stay turned`, { skip: !haveFixtures, timeout: 400000 }, async () => {
    await clearOpenMarks();
    await openInPage(run.driver, fixture(relative));
    const name = relative.split('/').pop();
    await run.driver.wait(() => exec(`return state.fileName === arguments[0] && state.totalPages > 5 && ${overlayGone}`, name), 240000, `${name} handed over`);
    await exec("document.activeElement?.blur?.()");
    for (let i = 0; i < 4; i += 1) await run.driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await run.driver.wait(async () => (await pageShown())[0] === 5, 60000, 'page 5 shown');
    await waitForOpenDone(kind);
    assert.deepEqual(await pageShown(), [5, '5'], 'the reader stays on the page the keys reached');
    await clearSavePrompt(run.driver);
  });

  test(`${kind}: goToPage(10) from a script as the overlay goes stays on page 10`, { skip: !haveFixtures, timeout: 400000 }, async () => {
    await clearOpenMarks();
    // The script watches the overlay and asks for page 10 the moment it goes, as a script (or a
    // very quick person) may.
    const asked = await run.driver.executeAsyncScript(
      `const [path, name, done] = arguments;
       const overlay = document.getElementById('loading');
       let opening = false;
       const watch = new MutationObserver(() => {
         const up = overlay.classList.contains('active');
         if (up) opening = true;
         if (opening && !up && state.fileName === name && state.totalPages > 10) {
           watch.disconnect();
           goToPage(10);
           done(state.currentPage);
         }
       });
       watch.observe(overlay, { attributes: true, attributeFilter: ['class'] });
       TavroNative.readFile(path).then((bytes) => loadFile(new File([new Uint8Array(bytes)], name)), (e) => done('read failed: ' + e));`,
      fixture(relative),
      `copy-${relative.split('/').pop()}`,
    );
    assert.equal(typeof asked, 'number', String(asked));
    await waitForOpenDone(kind);
    assert.deepEqual(await pageShown(), [10, '10'], 'the reader stays on page 10');
    await clearSavePrompt(run.driver);
  });
}

const EPUB_FRAME = '#epub-container iframe';

async function openEpub(relative) {
  const name = relative.split('/').pop();
  await openInPage(run.driver, fixture(relative));
  await run.driver.wait(
    () => exec(`return state.fileName === arguments[0] && ${overlayGone} && !!document.querySelector(arguments[1])?.contentDocument?.body && document.querySelectorAll('#toc-list .toc-item[data-href]').length > 0`, name, EPUB_FRAME),
    240000,
    `${name} shown`,
  );
  await clearSavePrompt(run.driver);
}

async function clickContentsEntry(label) {
  await exec(`const entry = [...document.querySelectorAll('#toc-list .toc-item')].find((e) => e.textContent.trim().toLowerCase().includes(arguments[0].toLowerCase())); entry.scrollIntoView({ block: 'center' }); entry.dataset.probe = '1';`, label);
  await clickElement(run.driver, '#toc-list .toc-item[data-probe="1"]');
  await exec("document.querySelector('#toc-list .toc-item[data-probe]')?.removeAttribute('data-probe')");
}

// The renderer has nothing left to do: its queue is empty and a few frames have passed.
async function renditionIdle() {
  await run.driver.wait(() => exec('const q = state.epubRendition?.q; return !!q && !q.running && q._q.length === 0'), 60000, 'the renderer idle');
  await paintedFrames(run.driver, 6);
  await run.driver.wait(() => exec('const q = state.epubRendition?.q; return !!q && !q.running && q._q.length === 0'), 60000, 'the renderer idle');
}

test('epub: a page turned while a contents entry waits for its section to lay out stays turned', { skip: !haveFixtures, timeout: 400000 }, async () => {
  await openEpub('epub/idpf-childrens-literature.epub');
  // Stands for a web font that takes its time: the section's fonts are ready only when released.
  await exec(`window.__releaseFonts = [];
    state.epubRendition.hooks.content.register((contents) => {
      const held = new Promise((resolve) => window.__releaseFonts.push(resolve));
      Object.defineProperty(contents.document.fonts, 'ready', { configurable: true, get: () => held });
    });`);
  await clickContentsEntry('True Charity');
  await run.driver.wait(async () => (await pageShown())[0] === 3, 60000, 'the section of the entry shown');
  await exec("document.activeElement?.blur?.()");
  await run.driver.actions().sendKeys(Key.ARROW_LEFT).perform();
  await run.driver.wait(async () => (await pageShown())[0] === 2, 60000, 'the previous section shown');
  await exec('window.__releaseFonts.forEach((release) => release())');
  await renditionIdle();
  assert.deepEqual(await pageShown(), [2, '2'], 'the page turned to stays');
});

test('epub: a contents entry clicked while a resize waits is not undone by it', { skip: !haveFixtures, timeout: 400000 }, async () => {
  await openEpub('epub/epubjs-alice-epub3-nav-illustrated.epub');
  const items = await exec('return state.epubBook.spine.spineItems.map((item) => item.href)');
  const pageOf = (part) => items.findIndex((href) => href.includes(part)) + 1;
  // Stands for a long section still being prepared when the next things are asked for.
  await exec(`window.__releaseSection = null;
    const held = new Promise((resolve) => { window.__releaseSection = resolve; });
    state.epubBook.spine.hooks.serialize.register((output, section) => (String(section.href).includes('chapter_002') ? held : undefined));`);
  await clickContentsEntry('Pool of Tears');
  const area = () => exec("return document.getElementById('canvas-area').clientWidth");
  const before = await area();
  await clickElement(run.driver, 'button[aria-label="Toggle analysis panel"]');
  await run.driver.wait(async () => (await area()) !== before, 30000, 'the reading area resized');
  await run.driver.wait(() => exec("return document.getElementById('epub-container').style.width === document.getElementById('canvas-area').clientWidth + 'px'"), 30000, 'the view asked to resize');
  await clickContentsEntry('Caucus-Race');
  await exec('window.__releaseSection()');
  const wanted = pageOf('chapter_003');
  await run.driver.wait(async () => (await pageShown())[0] === wanted, 60000, 'the last entry clicked shown').catch(() => {});
  await renditionIdle();
  assert.deepEqual(await pageShown(), [wanted, String(wanted)], 'the last contents entry clicked stays');
  await clickElement(run.driver, 'button[aria-label="Toggle analysis panel"]');
});
