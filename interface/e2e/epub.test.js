// EPUB books in the real window: a section full of hostile markup that must never run while its
// images still show, the sample books with their titles, contents, text and chapters, contents
// entries with fragments, themes inside the sections, and a truncated book refused at once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, existsSync, readdirSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, fixture, fixturesDir, projectRoot, openInPage, waitForReader, waitForStartupSteps, waitForStoredSetting, waitForStart, waitForSettings, showEpubSectionWithProse, clearSavePrompt, paintedFrames } from './harness.js';
import { clickElement } from './pointer.js';
import { hostileEpub as writeHostileEpub } from './hostile-epub.js';

const screenshotDir = process.env.TAVRO_SCREENSHOTS || join(projectRoot, 'build', 'screenshots');
const haveFixtures = existsSync(fixturesDir);
const work = mkdtempSync(join(tmpdir(), 'tavro-epub-e2e-'));

let run;

before(async () => {
  run = await startProgram();
  await run.waitForPage();
  await waitForStart(run.driver, 'return typeof window.loadFile === "function" && !!window.TavroNative', 'the page is ready');
  await waitForSettings(run.driver);
  await waitForStartupSteps(run.driver);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
});

after(async () => {
  if (run) await run.quit().then(() => run.profile.remove());
  rmSync(work, { recursive: true, force: true });
});

// ── Page helpers ──────────────────────────────────────────────────────────────────────────────

const notice = () => run.driver.executeScript("return document.getElementById('notif')?.textContent ?? ''");

// Waits until the section frame shows text containing `marker`.
async function waitForSection(marker, timeout = 30000) {
  await run.driver.wait(
    () =>
      run.driver.executeScript(
        `const frame = document.querySelector('#epub-container iframe');
         const text = frame?.contentDocument?.body?.textContent || '';
         return text.includes(arguments[0]) && !document.getElementById('loading').classList.contains('active');`,
        marker,
      ),
    timeout,
    `section with "${marker}"`,
  );
}

async function waitForText(timeout = 60000) {
  await run.driver.wait(
    () => run.driver.executeScript('return state.fullText.length > 0 && state.chapterTexts.length > 0'),
    timeout,
    'text and chapters',
  );
}

async function screenshot(name) {
  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, name), await run.driver.takeScreenshot(), 'base64');
}

// A click inside the section frame. WebKitWebDriver does not enter the renderer's frame, so the
// element is clicked from the page: a full mouse-event sequence at the element, which runs
// handlers and follows links as a user's click does.
async function clickInSection(id) {
  const found = await run.driver.executeScript(
    `const doc = document.querySelector('#epub-container iframe').contentDocument;
     const el = doc.getElementById(arguments[0]);
     if (!el) return false;
     const view = doc.defaultView;
     // SVG elements have no click(); the event itself does the same for every element.
     for (const type of ['mousedown', 'mouseup', 'click']) el.dispatchEvent(new view.MouseEvent(type, { bubbles: true, cancelable: true, view }));
     return true;`,
    id,
  );
  assert.equal(found, true, `#${id} in the section`);
  await run.driver.sleep(300);
}

// ── Tests ─────────────────────────────────────────────────────────────────────────────────────

test('a hostile section: nothing of it runs, before or after clicks, and its images still show', async () => {
  const path = await writeHostileEpub(work);
  await run.driver.executeScript(`window.__ran = []; window.__opened = [];
    TavroNative.openUrl = (url) => { window.__opened.push(url); return Promise.resolve(); };`);
  await openInPage(run.driver, path);
  await waitForSection('Hostile section');
  await run.driver.sleep(1800); // past the one-second refresh
  for (const id of ['clickme', 'jslink', 'extlink', 'svgtext', 'resourcelink']) await clickInSection(id);
  await run.driver.sleep(1200);

  const seen = await run.driver.executeScript(`
    const doc = document.querySelector('#epub-container iframe').contentDocument;
    const raster = doc.getElementById('raster');
    const vector = doc.getElementById('vector');
    const svgImage = doc.getElementById('svg-image');
    return {
      ran: window.__ran,
      opened: window.__opened,
      title: state.bookTitle,
      stillHere: doc.body.textContent.includes('Hostile section'),
      scripts: doc.querySelectorAll('script').length,
      frames: doc.querySelectorAll('iframe, object, embed').length,
      handlers: [...doc.querySelectorAll('*')].some((el) => [...el.attributes].some((a) => /^on/i.test(a.name))),
      jsHref: doc.getElementById('jslink')?.getAttribute('href') ?? null,
      refresh: doc.querySelectorAll('meta[http-equiv="refresh" i]').length,
      bases: [...doc.querySelectorAll('base')].map((b) => b.getAttribute('href')),
      policy: doc.head.firstElementChild?.getAttribute('http-equiv'),
      raster: raster && raster.complete ? raster.naturalWidth : 0,
      vector: vector && vector.complete ? vector.naturalWidth : 0,
      svgImageHref: svgImage?.getAttribute('xlink:href') || svgImage?.getAttribute('href') || '',
      svgImageBox: svgImage ? svgImage.getBoundingClientRect().width : 0,
      page: state.currentPage,
      pages: state.totalPages,
    };`);
  await screenshot('epub-hostile.png');
  assert.deepEqual(seen.ran, [], `ran: ${seen.ran}`);
  assert.deepEqual(seen.opened, ['https://example.org/tavro-test', 'https://example.org/svg-link']);
  assert.equal(seen.title, 'Hostile Test Book');
  assert.equal(seen.stillHere, true, 'the section stays in its frame (no refresh, no navigation)');
  assert.equal(seen.scripts, 0);
  assert.equal(seen.frames, 0);
  assert.equal(seen.handlers, false);
  assert.equal(seen.jsHref, null);
  assert.equal(seen.refresh, 0);
  assert.equal(seen.bases.length, 1, 'only the section’s own base');
  assert.match(seen.bases[0], /\/OEBPS\/hostile\.xhtml$/);
  assert.equal(seen.policy, 'Content-Security-Policy');
  assert.equal(seen.raster, 6, 'the raster image shows');
  assert.ok(seen.vector > 0, 'the SVG image shows');
  assert.match(seen.svgImageHref, /^blob:/);
  assert.ok(seen.svgImageBox > 0);
  assert.deepEqual([seen.page, seen.pages], [1, 2]);

  // A link inside the book still leads to its section.
  await clickInSection('inlink');
  await waitForSection('Second section');
  assert.equal(await run.driver.executeScript('return state.currentPage'), 2);
  assert.deepEqual(await run.driver.executeScript('return window.__ran'), []);
});

test('the sample books open with title, contents, text, chapters and spine pages', async (t) => {
  if (!haveFixtures) return t.skip(`sample documents not found at ${fixturesDir}`);
  for (const name of readdirSync(join(fixturesDir, 'epub')).sort()) {
    await t.test(name, async () => {
      await openInPage(run.driver, fixture(`epub/${name}`));
      // The book before it is still on screen until the reset: wait for this one.
      await run.driver.wait(
        () => run.driver.executeScript('return state.fileName === arguments[0] && !!state.epubRendition && state.totalPages > 0', name),
        30000,
      );
      await waitForText();
      const book = await run.driver.executeScript(`return {
        title: state.bookTitle,
        cleanName: cleanFileName(state.fileName),
        pages: state.totalPages,
        spine: state.epubBook.spine.spineItems.length,
        entries: document.querySelectorAll('#toc-list .toc-item').length,
        hrefs: [...document.querySelectorAll('#toc-list .toc-item[data-href]')].map((e) => e.dataset.href),
        textLength: state.fullText.length,
        chapters: state.chapterTexts.map((c) => ({ title: c.title, href: c.href, length: c.text.length })),
      }`);
      assert.ok(book.title.length > 0 && book.title !== book.cleanName, `title from the book: ${book.title}`);
      assert.equal(book.pages, book.spine);
      assert.ok(book.entries > 0, 'contents listed');
      // The minimal sample holds one short title page; the others are whole books.
      assert.ok(book.textLength > (name.includes('minimal') ? 100 : 1000), `text extracted: ${book.textLength}`);
      assert.ok(book.chapters.length > 0);
      for (const chapter of book.chapters) {
        assert.ok(chapter.title && chapter.href && chapter.length > 100, JSON.stringify(chapter));
      }

      // A contents entry with a fragment shows the page of its spine item.
      const target = book.hrefs.find((href) => href.includes('#')) ?? book.hrefs[book.hrefs.length - 1];
      const expected = await run.driver.executeScript(
        `const items = state.epubBook.spine.spineItems; const bare = arguments[0].split('#')[0];
         return items.findIndex((i) => i.href === bare || i.href.endsWith(bare) || bare.endsWith(i.href)) + 1;`,
        target,
      );
      await run.driver.executeScript(
        `document.querySelector('#toc-list .toc-item[data-href="' + CSS.escape(arguments[0]) + '"]').click()`,
        target,
      );
      await run.driver.wait(() => run.driver.executeScript('return state.currentPage === arguments[0]', expected), 15000, `page ${expected} for ${target}`);
    });
  }
});

// Nothing is left in the renderer's queue and no display is running.
const RENDERER_IDLE = 'const r = state.epubRendition; return !!r && !r.q.running && r.q._q.length === 0 && !r.displaying';

test('a contents entry clicked while the reading area changes size lands on its section', async (t) => {
  if (!haveFixtures) return t.skip(`sample documents not found at ${fixturesDir}`);
  const js = (script, ...args) => run.driver.executeScript(script, ...args);
  const name = 'epubjs-alice-epub3-nav-illustrated.epub';
  await openInPage(run.driver, fixture(`epub/${name}`));
  await run.driver.wait(
    () => js("return state.fileName === arguments[0] && state.totalPages > 0 && document.querySelectorAll('#toc-list .toc-item[data-href]').length > 1", name),
    30000,
    'the book and its contents',
  );
  await clearSavePrompt(run.driver);
  await run.driver.wait(() => js(RENDERER_IDLE), 30000, 'the first page shown');
  // The last entry without a fragment, in a section other than the one on screen: it is shown by
  // one display, with no second landing that could hide a lost place.
  const target = await js(`const items = state.epubBook.spine.spineItems;
    const pageOf = (href) => items.findIndex((i) => i.href === href || i.href.endsWith(href) || href.endsWith(i.href)) + 1;
    const entry = [...document.querySelectorAll('#toc-list .toc-item[data-href]')].reverse()
      .find((e) => !e.dataset.href.includes('#') && pageOf(e.dataset.href) > 0 && pageOf(e.dataset.href) !== state.currentPage);
    entry.scrollIntoView({ block: 'center' });
    entry.dataset.probe = '1';
    return { href: entry.dataset.href, page: pageOf(entry.dataset.href) };`);
  // The entry's section is held half drawn (its frame made, its markup not yet in it) until the
  // window has changed size: the moment a slow machine leaves open on every display.
  await js(`const r = state.epubRendition; const m = r.manager; const create = m.createView.bind(m);
    const hold = (window.__sectionHold = { started: false });
    const gate = new Promise((resolve) => { hold.release = resolve; });
    m.createView = (...args) => {
      m.createView = create;
      const view = create(...args);
      const draw = view.display.bind(view);
      view.display = (request) => { hold.started = true; return gate.then(() => draw(request)); };
      return view;
    };`);
  const width = () => js("return document.getElementById('canvas-area').clientWidth");
  const areaTook = (before) =>
    run.driver.wait(
      () => js("const area = document.getElementById('canvas-area'); return area.clientWidth !== arguments[0] && document.getElementById('epub-container').style.width === area.clientWidth + 'px'", before),
      15000,
      'the reading area took its new size',
    );
  try {
    await clickElement(run.driver, '#toc-list .toc-item[data-probe="1"]');
    await run.driver.wait(() => js('return window.__sectionHold.started'), 15000, `the section of ${target.href} being drawn`);
    const before = await width();
    await run.driver.manage().window().setRect({ width: 1100, height: 900 });
    await areaTook(before);
    await js('window.__sectionHold.release()');
    // Every display asked for has run and the place it reached has been reported.
    await run.driver.wait(() => js(RENDERER_IDLE), 30000, 'the displays ended');
    await paintedFrames(run.driver, 2);
    await run.driver.wait(() => js(RENDERER_IDLE), 30000, 'the displays ended');
    const shown = await js(`return { page: state.currentPage, at: state.epubRendition.location?.start?.href,
      active: [...document.querySelectorAll('#toc-list .toc-item.active')].map((e) => e.dataset.href) }`);
    assert.equal(shown.page, target.page, `the page of ${target.href}: ${JSON.stringify(shown)}`);
    assert.ok(shown.at && target.href.endsWith(shown.at.split('/').pop()), `the renderer rests on ${target.href}: ${shown.at}`);
    assert.ok(shown.active.includes(target.href), `the entry is marked: ${shown.active}`);
  } finally {
    await js("window.__sectionHold?.release?.(); document.querySelector('#toc-list .toc-item[data-probe]')?.removeAttribute('data-probe')");
    const narrow = await width();
    await run.driver.manage().window().setRect({ width: 1280, height: 900 });
    await areaTook(narrow);
    await run.driver.wait(() => js(RENDERER_IDLE), 30000, 'the displays ended');
  }
});

test('themes restyle the open section at once', async (t) => {
  if (!haveFixtures) return t.skip(`sample documents not found at ${fixturesDir}`);
  await openInPage(run.driver, fixture('epub/pride-and-prejudice-pg1342-epub2-ncx.epub'));
  // The book open before stays on screen until the archive of this one has been checked.
  await run.driver.wait(() => run.driver.executeScript('return state.fileName === "pride-and-prejudice-pg1342-epub2-ncx.epub" && !!document.querySelector("#epub-container iframe")?.contentDocument?.getElementById("tavro-theme")'), 30000);
  const colours = {};
  const expected = {
    dark: ['rgb(24, 22, 15)', 'rgb(240, 237, 230)'],
    sepia: ['rgb(245, 237, 216)', 'rgb(42, 32, 24)'],
    light: ['rgb(250, 248, 244)', 'rgb(26, 24, 20)'],
  };
  const sectionColours = () =>
    run.driver.executeScript(`
      const doc = document.querySelector('#epub-container iframe')?.contentDocument;
      return doc?.body ? [getComputedStyle(doc.body).backgroundColor, getComputedStyle(doc.body).color] : null;`);
  for (const theme of ['dark', 'sepia', 'light']) {
    await run.driver.executeScript('window.setTheme(arguments[0])', theme);
    // The section's own colours settle on the theme's (the section may be shown again for it);
    // a theme that never reaches the section is reported by the comparison below.
    await run.driver
      .wait(async () => JSON.stringify(await sectionColours()) === JSON.stringify(expected[theme]), 30000)
      .catch(() => {});
    colours[theme] = await sectionColours();
    if (theme === 'dark') await screenshot('epub-dark.png');
  }
  assert.deepEqual(colours.dark, ['rgb(24, 22, 15)', 'rgb(240, 237, 230)']);
  assert.deepEqual(colours.sepia, ['rgb(245, 237, 216)', 'rgb(42, 32, 24)']);
  assert.deepEqual(colours.light, ['rgb(250, 248, 244)', 'rgb(26, 24, 20)']);
});

test('a truncated EPUB fails at once with its message and the open book stays', async (t) => {
  if (!haveFixtures) return t.skip(`sample documents not found at ${fixturesDir}`);
  const shownState = "return { loading: document.getElementById('loading').classList.contains('active'), drop: !document.getElementById('drop-zone').classList.contains('hidden'), file: state.fileName }";
  const before = await run.driver.executeScript(shownState);
  const started = Date.now();
  await openInPage(run.driver, fixture('malformed/truncated-half-idpf-wasteland.epub'));
  await run.driver.wait(async () => (await notice()).startsWith('EPUB error: '), 5000, 'EPUB error notice');
  assert.ok(Date.now() - started < 5000);
  assert.match(await notice(), /^EPUB error: not a readable EPUB archive/);
  // Refused before the reset: whatever was on screen (a book, or the drop zone) is still there.
  const shown = await run.driver.executeScript(shownState);
  assert.deepEqual(shown, { ...before, loading: false });
});


test('a highlight in a section is painted again after a restart', async (t) => {
  if (!haveFixtures) return t.skip(`sample documents not found at ${fixturesDir}`);
  const book = fixture('epub/epubjs-alice-epub3-nav-illustrated.epub');
  const first = await startProgram();
  const profile = first.profile;
  t.after(() => profile.remove());
  const previous = run;
  const painted = async (session) => {
    run = session;
    await waitForReader(run);
    await openInPage(run.driver, book);
    await run.driver.wait(() => run.driver.executeScript('return state.fullText.length > 0'), 60000, 'text');
  };
  try {
    await painted(first);
    const href = await showEpubSectionWithProse(run.driver, 60);
    // Select the first sentence-sized run of the section's first paragraph and highlight it.
    const chosen = await run.driver.executeScript(`
      const doc = document.querySelector('#epub-container iframe').contentDocument;
      const p = [...doc.querySelectorAll('p')].find((el) => el.textContent.trim().length > 60);
      const node = [...p.childNodes].find((n) => n.nodeType === 3 && n.textContent.trim().length > 40);
      const range = doc.createRange();
      range.setStart(node, 0);
      range.setEnd(node, 40);
      const selection = doc.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      doc.dispatchEvent(new doc.defaultView.MouseEvent('mouseup', { bubbles: true }));
      return range.toString();`);
    await run.driver.executeScript("window.highlight('teal')");
    await run.driver.wait(
      () => run.driver.executeScript(
        "return !!document.querySelector('#epub-container iframe').contentDocument.querySelector('mark[data-tavro-hl]')"),
      10000,
      'highlight painted in the section',
    );
    // The highlight is read back after the restart from the settings store file.
    await waitForStoredSetting(first, 'tavro_highlights');
    await first.quit();

    await painted(await startProgram({ profile }));
    await run.driver.executeAsyncScript('const [href, done] = arguments; state.epubRendition.display(href).then(() => done(), () => done());', href);
    await run.driver.wait(
      () => run.driver.executeScript(
        "const m = document.querySelector('#epub-container iframe')?.contentDocument?.querySelector('mark[data-tavro-hl]'); return m ? m.textContent : null"),
      15000,
      'highlight painted again after the restart',
    );
    const repainted = await run.driver.executeScript(
      "return [...document.querySelector('#epub-container iframe').contentDocument.querySelectorAll('mark[data-tavro-hl]')].map((m) => m.textContent).join('')");
    assert.equal(repainted.trim(), chosen.trim());
    await screenshot('epub-highlight.png');
  } finally {
    await run.quit();
    run = previous;
  }
});

// What a torn-down book left on the window kept it in memory for the rest of the run; the books
// opened one after another, and back again by their tabs, must all still read.
test('two EPUBs one after the other, then back to the first by its tab: it reads and turns pages', async (t) => {
  if (!haveFixtures) return t.skip(`sample documents not found at ${fixturesDir}`);
  const books = [
    ['epub/pride-and-prejudice-pg1342-epub2-ncx.epub', 'pride.epub'],
    ['epub/epubjs-alice-epub3-nav-illustrated.epub', 'alice.epub'],
  ];
  // Earlier tests opened the same file under its own name: the tab is found by this open's id.
  const tabId = ([path, name]) => run.driver.executeScript('return bookId(arguments[0], arguments[1])', name, statSync(fixture(path)).size);
  const open = async (book) => {
    const [path, name] = book;
    await openInPage(run.driver, fixture(path), name);
    await run.driver.wait(
      () => run.driver.executeScript('return state.fileName === arguments[0] && !!state.epubRendition && state.totalPages > 1', name),
      30000,
      `${name} open`,
    );
    // The open ends by giving the book its tab; the next book is opened only once it has one.
    const id = await tabId(book);
    await run.driver.wait(() => run.driver.executeScript('return openTabsSnapshot().activeId === arguments[0]', id), 30000, `${name} has its tab`);
    await clearSavePrompt(run.driver);
  };
  const sectionText = () => run.driver.executeScript("return document.querySelector('#epub-container iframe')?.contentDocument?.body?.textContent?.trim().slice(0, 200) ?? ''");
  for (const book of books) await open(book);

  const tab = await run.driver.executeScript('return openTabsSnapshot().tabs.findIndex((t) => t.id === arguments[0]) + 1;', await tabId(books[0]));
  assert.ok(tab > 0, 'the first book has a tab');
  await clickElement(run.driver, `#tab-strip .tv-tab:nth-child(${tab}) .tv-tab-name`);
  await run.driver.wait(
    () => run.driver.executeScript("return state.fileName === 'pride.epub' && !!state.epubRendition && state.totalPages > 1"),
    30000,
    'the first book again, from its tab',
  );
  await run.driver.wait(async () => (await sectionText()).length > 0, 30000, 'its first section shown');
  await run.driver.wait(() => run.driver.executeScript(RENDERER_IDLE), 30000, 'the renderer idle');
  const page = await run.driver.executeScript('return state.currentPage');
  const before = await sectionText();
  await clickElement(run.driver, 'button[aria-label="Next page"]');
  await run.driver.wait(() => run.driver.executeScript('return state.currentPage === arguments[0]', page + 1), 15000, `page ${page + 1}`);
  await run.driver.wait(async () => {
    const now = await sectionText();
    return now.length > 0 && now !== before;
  }, 15000, 'the next section shown');
});
