// The marks of the in-book search as a person sees them: typed into the search box with the keys,
// a hit clicked in the list, the box closed with its button. An EPUB hit's mark shows over the
// reader's theme and goes when the box closes, and a hit in a published book's chapter is marked
// as soon as its section is laid out; on a PDF page a phrase running over a line end is found,
// marked inside its lines, nothing is drawn at the page's corner, and nothing of it stays painted
// once the box is closed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { openInPage, clearSavePrompt, fixture, skipWithoutFixtures, paintedFrames } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { writeEpub, xhtml, prose } from './epub-builder.js';
import { clickElement, dragSelectPhrase } from './pointer.js';

const work = mkdtempSync(join(tmpdir(), 'tavro-search-marks-e2e-'));

const { run, js } = readerForFile({ cleanUp: () => rmSync(work, { recursive: true, force: true }) });

const until = (script, timeout, what) => run.driver.wait(() => js(`return ${script}`), timeout, what);

// Ctrl+F opens the box; the query is typed key by key.
async function typeSearch(query) {
  await js("document.activeElement?.blur?.(); document.body.focus()");
  await run.driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('f').keyUp(Key.CONTROL).perform();
  const input = await run.driver.wait(async () => {
    const found = await run.driver.findElement(By.id('search-input'));
    return (await found.isDisplayed()) ? found : null;
  }, 10000, 'the search box');
  await input.sendKeys(query);
}

async function closeBox() {
  await clickElement(run.driver, '#search-box .search-close');
  await until("!document.getElementById('search-box').classList.contains('open')", 10000, 'the box closed');
}

test('EPUB: the clicked hit is marked visibly in its section, and closing the box removes the mark', async () => {
  const path = await writeEpub(work, 'search-marks.epub', {
    manifest: [
      { id: 'a', href: 'a.xhtml', type: 'application/xhtml+xml', body: xhtml('A', `<h1>Opening</h1><p>${prose('Openingwords', 30)}</p>`) },
      { id: 'b', href: 'b.xhtml', type: 'application/xhtml+xml', body: xhtml('B', `<h1>Second</h1><p>${prose('Secondwords', 30)}</p><p>Here stands the quillwortian marsh.</p><p>${prose('Afterwords', 30)}</p>`) },
      { id: 'nav', href: 'nav.xhtml', type: 'application/xhtml+xml', properties: 'nav', body: xhtml('Nav', '<nav epub:type="toc"><ol><li><a href="a.xhtml">A</a></li><li><a href="b.xhtml">B</a></li></ol></nav>') },
    ],
    spine: ['a', 'b'],
  });
  await openInPage(run.driver, path);
  await until(`state.fileName === 'search-marks.epub' && state.fullText.includes('quillwortian') && !document.getElementById('loading').classList.contains('active')`, 60000, 'the EPUB and its text');
  await clearSavePrompt(run.driver);

  await typeSearch('quillwortian');
  await until("document.querySelectorAll('#search-results .search-result').length === 1", 10000, 'one hit listed');
  await clickElement(run.driver, '#search-results .search-result');
  const SECTION_MARKS = `[...(state.epubRendition?.getContents?.() ?? [])].flatMap((c) => [...c.document.querySelectorAll('mark.tavro-search')])`;
  await until(`${SECTION_MARKS}.length > 0`, 30000, 'the hit marked in its section');
  const look = await js(`const mark = ${SECTION_MARKS}[0];
    return { text: mark.textContent, background: mark.ownerDocument.defaultView.getComputedStyle(mark).backgroundColor };`);
  assert.equal(look.text.toLowerCase(), 'quillwortian');
  assert.ok(!/rgba\(0, 0, 0, 0\)|transparent/.test(look.background), `the mark shows: ${look.background}`);

  await closeBox();
  await until(`${SECTION_MARKS}.length === 0`, 10000, 'no search mark left in the section');
});

test('PDF: a phrase over a line end is marked inside its lines; nothing is marked at the page corner; closing clears', async (t) => {
  if (skipWithoutFixtures(t)) return;
  await openInPage(run.driver, fixture('pdf/pride-and-prejudice-pg1342.pdf'));
  await until("state.fileType === 'pdf' && state.pdfPageOffsets.length > 10 && document.querySelector('.pdf-text-layer span') && !document.getElementById('loading').classList.contains('active')", 120000, 'PDF open');
  await clearSavePrompt(run.driver);
  // The last word of a line and the first of the next, as the page shows them.
  const words = await js(`const spans = [...document.querySelectorAll('.pdf-text-layer[data-page="' + state.currentPage + '"] > span')];
    for (let i = 0; i + 1 < spans.length; i += 1) {
      const last = spans[i].textContent.trim().split(/\\s+/).pop();
      const first = spans[i + 1].textContent.trim().split(/\\s+/)[0];
      if (/^[A-Za-z]{4,}$/.test(last) && /^[A-Za-z]{4,}$/.test(first)) return { last, first };
    }
    return null;`);
  assert.ok(words, 'two lines to join');
  const LAYER_MARKS = `[...document.querySelectorAll('.pdf-text-layer[data-page="' + state.currentPage + '"] mark.tavro-search')]`;
  const CORNER_MARKS = `${LAYER_MARKS}.filter((m) => m.parentElement.classList.contains('pdf-text-layer'))`;

  // The two words as the book's text has them, with a space, and as one word broken over the line
  // end (the layer has a space there that the text has not).
  for (const query of [`${words.last} ${words.first}`, `${words.last}${words.first}`]) {
    await typeSearch(query);
    await until(`${LAYER_MARKS}.some((m) => m.textContent.trim() === ${JSON.stringify(words.last)}) && ${LAYER_MARKS}.some((m) => m.textContent.trim() === ${JSON.stringify(words.first)})`, 15000, `"${query}" marked on both lines`);
    assert.equal(await js(`return ${CORNER_MARKS}.length`), 0, `"${query}": a mark outside the lines`);
    await closeBox();
    await until(`${LAYER_MARKS}.length === 0`, 10000, 'no search mark left');
  }

  // A highlight dragged over the same line end is painted inside the two lines only.
  const layer = '.pdf-text-layer[data-page="' + (await js('return state.currentPage')) + '"]';
  const before = await js('return state.highlights.length');
  await dragSelectPhrase(run.driver, layer, `${words.last} ${words.first}`);
  await until("document.getElementById('sel-toolbar').classList.contains('visible')", 10000, 'the selection toolbar');
  await clickElement(run.driver, '#sel-toolbar button[data-color="teal"]');
  await until(`state.highlights.length === ${before + 1}`, 10000, 'the highlight recorded');
  const id = await js('return String(state.highlights[state.highlights.length - 1].id)');
  const HL_MARKS = `[...document.querySelectorAll('${layer} mark.tavro-hl')].filter((m) => m.getAttribute('data-tavro-hl') === ${JSON.stringify(id)})`;
  await until(`${HL_MARKS}.some((m) => m.textContent.trim() === ${JSON.stringify(words.first)})`, 10000, 'the highlight painted on both lines');
  assert.equal(await js(`return ${HL_MARKS}.filter((m) => m.parentElement.classList.contains('pdf-text-layer')).length`), 0, 'a highlight mark outside the lines');
});

// The pixels of a window screenshot inside the element's box, compared in the page itself (it
// decodes PNG): how many differ between two screenshots.
const DIFFERING_PIXELS = `
  const [a, b, selector] = arguments;
  const box = document.querySelector(selector).getBoundingClientRect();
  const area = document.getElementById('canvas-area').getBoundingClientRect();
  const scale = window.devicePixelRatio || 1;
  const left = Math.max(box.left, area.left), top = Math.max(box.top, area.top);
  const width = Math.min(box.right, area.right) - left, height = Math.min(box.bottom, area.bottom) - top;
  const pixels = (data) => new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = Math.round(width * scale);
      canvas.height = Math.round(height * scale);
      const ctx = canvas.getContext('2d');
      ctx.drawImage(img, -left * scale, -top * scale);
      resolve(ctx.getImageData(0, 0, canvas.width, canvas.height).data);
    };
    img.onerror = reject;
    img.src = 'data:image/png;base64,' + data;
  });
  return Promise.all([pixels(a), pixels(b)]).then(([x, y]) => {
    let differing = 0;
    for (let i = 0; i < x.length; i += 4) if (x[i] !== y[i] || x[i + 1] !== y[i + 1] || x[i + 2] !== y[i + 2]) differing += 1;
    return { differing, width, height };
  });`;

// A screenshot once the page has stopped changing inside `selector`: the page's drawing goes on in
// bands and its text layer after it, so two screenshots in a row must agree there.
async function settledScreenshot(selector) {
  // A notice left by an earlier step stands over the page until it fades.
  await until("!document.getElementById('notif')?.classList.contains('show')", 15000, 'no notice over the page');
  let last = await run.driver.takeScreenshot();
  for (let tries = 0; tries < 20; tries += 1) {
    await paintedFrames(run.driver, 3);
    const next = await run.driver.takeScreenshot();
    const compared = await run.driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; (() => { ${DIFFERING_PIXELS} })().then(done, (err) => done({ error: String(err) }));`, last, next, selector);
    if (compared.differing === 0) return next;
    last = next;
  }
  return last;
}

test('PDF: a phrase typed over a line end is found and counted, and nothing of its marks stays painted after closing', async (t) => {
  if (skipWithoutFixtures(t)) return;
  if ((await js('return state.fileName')) !== 'pride-and-prejudice-pg1342.pdf') {
    await openInPage(run.driver, fixture('pdf/pride-and-prejudice-pg1342.pdf'));
    await until("state.fileType === 'pdf' && state.pdfPageOffsets.length > 10 && document.querySelector('.pdf-text-layer span') && !document.getElementById('loading').classList.contains('active')", 120000, 'PDF open');
    await clearSavePrompt(run.driver);
  }
  // Page 5 by the page box, as a reader types it.
  const box = await run.driver.findElement(By.id('page-input'));
  await box.clear();
  await box.sendKeys('5', Key.ENTER);
  await until(`state.currentPage === 5 && !!document.querySelector('.pdf-text-layer[data-page="5"] span')`, 30000, 'page 5');
  const phrase = 'not venture somebody else';
  assert.match(await js('return state.fullText.slice(state.pdfPageOffsets[4], state.pdfPageOffsets[5])'), /not venture\s*\n\s*somebody else/, 'the phrase runs over a line end on page 5');
  await js("document.activeElement?.blur?.()");
  const before = await settledScreenshot('.pdf-page-wrap[data-page="5"]');

  await typeSearch(phrase);
  const LAYER_MARKS = `[...document.querySelectorAll('.pdf-text-layer[data-page="5"] mark.tavro-search')]`;
  await until(`${LAYER_MARKS}.map((m) => m.textContent).join('').replace(/\\s+/g, ' ').trim() === ${JSON.stringify(phrase)}`, 15000, 'the phrase marked on its two lines');
  const listed = await js("return { count: document.getElementById('search-count').textContent, hits: document.querySelectorAll('#search-results .search-result').length }");

  await closeBox();
  await until(`${LAYER_MARKS}.length === 0 && document.querySelectorAll('.pdf-text-layer mark').length === 0`, 10000, 'no search mark left');
  const after = await settledScreenshot('.pdf-page-wrap[data-page="5"]');
  const compared = await run.driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; (() => { ${DIFFERING_PIXELS} })().then(done, (err) => done({ error: String(err) }));`, before, after, '.pdf-page-wrap[data-page="5"]');
  assert.ok(compared.width > 100 && compared.height > 100, `the page compared: ${JSON.stringify(compared)}`);
  assert.deepEqual(
    { ...listed, differingPixels: compared.differing },
    { count: '1 result found', hits: 1, differingPixels: 0 },
    'the marked phrase is counted and listed, and the page is as it was before the search once the box is closed',
  );
});

test('EPUB: a hit in a chapter whose last paragraph keeps its bottom margin is marked and in view as soon as the chapter is laid out', async (t) => {
  if (skipWithoutFixtures(t)) return;
  await openInPage(run.driver, fixture('epub/epubjs-alice-epub3-nav-illustrated.epub'));
  await until("state.fileType === 'epub' && state.fullText.length > 10000 && !document.getElementById('loading').classList.contains('active')", 120000, 'the EPUB and its text');
  await clearSavePrompt(run.driver);
  await typeSearch('Dinah');
  await until("document.querySelectorAll('#search-results .search-result').length > 3", 15000, 'hits listed');
  // The last hit: in a later chapter than the one on screen.
  const last = await js("const all = document.querySelectorAll('#search-results .search-result'); all[all.length - 1].scrollIntoView({ block: 'center' }); return all.length - 1;");
  await js("window.__hitClickedAt = null; document.getElementById('search-results').addEventListener('click', () => { window.__hitClickedAt ??= performance.now(); }, { capture: true, once: true })");
  await clickElement(run.driver, '#search-results .search-result', 0.5, 0.5, last);
  const MARK_IN_VIEW = `(() => {
    const area = document.getElementById('epub-container').getBoundingClientRect();
    for (const c of state.epubRendition.getContents()) {
      const frame = c.document.defaultView.frameElement.getBoundingClientRect();
      for (const mark of c.document.querySelectorAll('mark.tavro-search')) {
        const r = mark.getBoundingClientRect();
        if (/dinah/i.test(mark.textContent) && r.height > 0 && frame.top + r.top >= area.top && frame.top + r.bottom <= area.bottom) return true;
      }
    }
    return false;
  })()`;
  await until(MARK_IN_VIEW, 40000, 'the hit marked and in view');
  const took = await js('return performance.now() - window.__hitClickedAt');
  // The wait for the section's layout gives up after 15 s and marks the hit where it stands: a
  // hit that comes only then came from a wait that never saw the section laid out.
  assert.ok(took < 15000, `the hit was marked ${Math.round(took)} ms after the click`);
  const geometry = await js(`return state.epubRendition.getContents().map((c) => ({ frame: c.document.defaultView.frameElement.offsetHeight, document: c.document.documentElement.scrollHeight, text: c.textHeight() }))`);
  assert.ok(geometry.some((g) => g.document > g.frame), `a chapter whose document stands below its frame: ${JSON.stringify(geometry)}`);
  await closeBox();
});
