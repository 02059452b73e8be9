// A page turn with nowhere to go changes nothing. Pressed with real keys the moment a book reopened
// from the library is handed over (← on its first page, → on the last page of a one-page book, the
// page box emptied and committed), it leaves the book to show its stored page, and the stored page
// is still that page after a restart; ← on an EPUB's first section leaves a contents entry that is
// still landing to land.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { startReader, makeProfile, fixture, skipWithoutFixtures, inPage, paintedFrames, animationsSettled } from './harness.js';
import { clickElement } from './pointer.js';
import { writeEpub, xhtml, prose } from './epub-builder.js';

// The position save waits 3 s × this scale.
const ENV = { TAVRO_TEST_TIME_SCALE: '0.2' };

// Stands for a busy machine, where everything the page asked to run after the overlay went comes
// late: once the overlay has come and gone, the page's animation frames and timers are held (in
// the order asked for) until `__releaseHeld()`. The page's own steps of the hand-over, the first
// page and then the stored one, wait on these, so an input given while they are held meets the
// book as it was handed over: on its first page, before anything is drawn. The keys and changes
// the page has handled are counted in `__handled`, with the page each one met in `__met`.
const HOLD_AT_HAND_OVER = `
  const overlay = document.getElementById('loading');
  if (!window.__holding) {
    const real = {
      frame: window.requestAnimationFrame.bind(window),
      setTimeout: window.setTimeout.bind(window),
      clearTimeout: window.clearTimeout.bind(window),
    };
    const releasedIds = new Map();
    let heldIds = 0;
    // Called where the page asks, so that the steps asked for right after the overlay went (before
    // any observer hears of it) are held as well.
    const holdNow = () => {
      const hold = window.__hold;
      if (!hold || hold.released) return false;
      if (overlay.classList.contains('active')) hold.opening = true;
      else if (hold.opening) return true;
      return false;
    };
    window.requestAnimationFrame = (step) => {
      if (!holdNow()) return real.frame(step);
      window.__hold.steps.push({ run: () => real.frame(step) });
      return 0;
    };
    window.setTimeout = (step, delay, ...rest) => {
      if (!holdNow()) return real.setTimeout(step, delay, ...rest);
      heldIds += 1;
      const id = -heldIds;
      window.__hold.steps.push({ id, run: () => releasedIds.set(id, real.setTimeout(step, delay, ...rest)) });
      return id;
    };
    window.clearTimeout = (id) => {
      const steps = window.__hold?.steps ?? [];
      const at = steps.findIndex((held) => held.id === id);
      if (at >= 0) steps.splice(at, 1);
      else real.clearTimeout(releasedIds.get(id) ?? id);
    };
    window.__releaseHeld = () => {
      window.__hold.released = true;
      for (const held of window.__hold.steps.splice(0)) held.run();
    };
    // On the window, so after the page's own handlers on the document; the page met is read in
    // the capturing phase, before them.
    for (const kind of ['keydown', 'change']) {
      window.addEventListener(kind, () => window.__met.push(state.currentPage), true);
      window.addEventListener(kind, () => (window.__handled[kind] += 1));
    }
    window.__holding = true;
  }
  window.__hold = { opening: overlay.classList.contains('active'), released: false, steps: [] };
  window.__handled = { keydown: 0, change: 0 };
  window.__met = [];
  new MutationObserver((records, watch) => {
    if (overlay.classList.contains('active')) window.__hold.opening = true;
    if (window.__hold.released) watch.disconnect();
  }).observe(overlay, { attributes: true, attributeFilter: ['class'] });
  return true;`;

const lastOpened = (driver, id) => inPage(driver, 'return (await libGet(args[0]))?.lastOpened ?? null;', id);

// Reopens record `id` from the library, gives `input` (real keys) once the overlay is gone and the
// book's next steps are held, before the book has drawn anything, waits until the page has handled
// it (its last event is of the kind `input.handled`), then lets the book go on. Answers the pages
// the input met and the record's last opening time before the book went on.
async function reopenWithInputAtHandOver(driver, id, input) {
  await driver.executeScript(HOLD_AT_HAND_OVER);
  await driver.executeScript('document.activeElement?.blur?.(); openFromLibrary(arguments[0]);', id);
  await driver.wait(
    () => driver.executeScript("return window.__hold.steps.length > 0 && !document.getElementById('loading').classList.contains('active')"),
    240000,
    'the book handed over',
  );
  await input.give(driver);
  await driver.wait(() => driver.executeScript('return window.__handled[arguments[0]] > 0', input.handled), 30000, 'the page handled the input');
  const met = await driver.executeScript('return window.__met');
  const before = await lastOpened(driver, id);
  await driver.executeScript('window.__releaseHeld()');
  return { met, before };
}

const pressKey = (key) => ({ give: (driver) => driver.actions().sendKeys(key).perform(), handled: 'keydown' });

// The page box cleared and committed: it asks for no number.
const emptyPageBox = {
  async give(driver) {
    await clickElement(driver, '#page-input');
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.BACK_SPACE, Key.ENTER, Key.TAB).perform();
  },
  handled: 'change',
};

// What the reading area shows: the page number, the page box and whether the page's content is there.
const SHOWN = `return {
  page: state.currentPage,
  box: document.getElementById('page-input').value,
  text: (document.querySelector('#txt-viewer .txt-page-body')?.textContent ?? '').trim().length,
  pdfPages: [...document.querySelectorAll('.pdf-page-wrap canvas')].map((c) => Number(c.closest('.pdf-page-wrap').dataset.page)),
};`;

async function storedPageShown(driver, wanted, kind) {
  await driver.wait(async () => {
    const shown = await driver.executeScript(SHOWN);
    return shown.page === wanted && (kind === 'pdf' ? shown.pdfPages.includes(wanted) : shown.text > 0);
  }, 120000, `page ${wanted} shown`).catch(() => {});
  return driver.executeScript(SHOWN);
}

// Where the anchor `#far` of the EPUB's first section stands in the reading area: true when in view.
const FAR_IN_VIEW = `const frame = document.querySelector('#epub-container iframe');
  const far = frame?.contentDocument?.getElementById('far');
  const scroller = state.epubRendition?.manager?.container;
  if (!far || !scroller) return null;
  const top = frame.getBoundingClientRect().top + far.getBoundingClientRect().top;
  const area = scroller.getBoundingClientRect();
  return top >= area.top - 2 && top < area.bottom;`;

const renditionIdle = (driver) =>
  driver.wait(() => driver.executeScript('const q = state.epubRendition?.q; return !!q && !q.running && q._q.length === 0'), 60000, 'the renderer idle');

async function epubLandingWithKey(driver, id) {
  await driver.executeScript('document.activeElement?.blur?.(); openFromLibrary(arguments[0]);', id);
  await driver.wait(
    () => driver.executeScript(`return state.fileName === 'far-place.epub' && !document.getElementById('loading').classList.contains('active')
      && !!document.querySelector('#epub-container iframe')?.contentDocument?.getElementById('far')
      && document.querySelectorAll('#toc-list .toc-item[data-href]').length > 1`),
    240000,
    'the EPUB shown with its contents',
  );
  await renditionIdle(driver);
  // The reading area settles first: a change of its size makes the renderer show the section again,
  // and a contents entry clicked meanwhile is reached short of its place.
  await driver.executeScript("window.__areaResizes = 0; new ResizeObserver(() => (window.__areaResizes += 1)).observe(document.getElementById('canvas-area'))");
  for (let seen = -1; seen !== (await driver.executeScript('return window.__areaResizes')); ) {
    seen = await driver.executeScript('return window.__areaResizes');
    await animationsSettled(driver);
    await paintedFrames(driver, 6);
    await renditionIdle(driver);
  }
  // Stands for a web font that takes its time: the section's fonts are ready only when released.
  // A change of the reading area's size makes the renderer show the section again in a new
  // document, whose fonts are held as well.
  await driver.executeScript(`window.__releaseFonts = [];
    window.__fontsReleased = false;
    const hold = (doc) => {
      const held = new Promise((resolve) => window.__releaseFonts.push(resolve));
      Object.defineProperty(doc.fonts, 'ready', { configurable: true, get: () => held });
    };
    for (const contents of state.epubRendition.getContents()) hold(contents.document);
    state.epubRendition.hooks.content.register((contents) => {
      if (!window.__fontsReleased) hold(contents.document);
    });
    window.__keys = 0;
    window.addEventListener('keydown', () => (window.__keys += 1));`);
  await driver.executeScript("[...document.querySelectorAll('#toc-list .toc-item')].find((e) => e.textContent.includes('Far place')).dataset.probe = '1'");
  // Stands for the section's pictures getting their size, which moves the text away from the place
  // the renderer reached: once the renderer has scrolled to the entry's place, the view is off it.
  // Text that pictures push away is no scroll the renderer hears of, so the renderer is not told
  // of this one either (it would queue a report of the view's place, and a page turn asked while
  // its queue is busy counts as one that moves).
  await driver.executeScript(`const scroller = state.epubRendition.manager.container;
    const leave = () => {
      const frame = document.querySelector('#epub-container iframe');
      const far = frame.contentDocument.getElementById('far');
      if (frame.getBoundingClientRect().top + far.getBoundingClientRect().top > scroller.getBoundingClientRect().bottom) return;
      scroller.removeEventListener('scroll', leave);
      requestAnimationFrame(() => {
        state.epubRendition.manager.ignore = true;
        scroller.scrollTop = 0;
        window.__leftPlace = true;
      });
    };
    window.__leftPlace = false;
    scroller.addEventListener('scroll', leave);`);
  await clickElement(driver, '#toc-list .toc-item[data-probe="1"]');
  // The landing waits for the fonts.
  const offPlace = async () => ({ left: await driver.executeScript('return window.__leftPlace'), inView: await driver.executeScript(FAR_IN_VIEW) });
  await driver
    .wait(async () => {
      const place = await offPlace();
      return place.left && place.inView === false;
    }, 60000)
    .catch(async (err) => {
      throw new Error(`the view off the entry's place: ${err.message}, ${JSON.stringify(await offPlace())}`);
    });
  await renditionIdle(driver);
  await driver.executeScript('document.activeElement?.blur?.()');
  await driver.actions().sendKeys(Key.ARROW_LEFT).perform();
  await driver.wait(() => driver.executeScript('return window.__keys > 0'), 30000, 'the page handled the key');
  await driver.executeScript('window.__fontsReleased = true; window.__releaseFonts.forEach((release) => release())');
  await driver.wait(() => driver.executeScript(FAR_IN_VIEW), 30000, 'the entry landed on its place').catch(() => {});
  await renditionIdle(driver);
  await paintedFrames(driver, 6);
}

// One case: the input given, then the page shown, the position saved and the page stored.
async function tryCase(driver, id, page, input, kind) {
  // Two cases share a book: each starts from its stored page.
  await inPage(driver, 'const record = await libGet(args[0]); record.lastPage = args[1]; await libPut(record); return true;', id, page);
  if (kind === 'epub') {
    await epubLandingWithKey(driver, id);
    assert.equal(await driver.executeScript(FAR_IN_VIEW), true, "the entry's place is shown");
    assert.equal(await driver.executeScript('return state.currentPage'), page);
    return;
  }
  const { met, before } = await reopenWithInputAtHandOver(driver, id, input);
  assert.deepEqual([...new Set(met)], [1], 'the input came while the book was handed over on its first page');
  const shown = await storedPageShown(driver, page, kind);
  assert.equal(shown.page, page, JSON.stringify(shown));
  assert.equal(shown.box, String(page));
  if (kind === 'pdf') assert.deepEqual(shown.pdfPages, [page]);
  else assert.ok(shown.text > 100, "the page's text is shown");
  await driver.wait(async () => (await lastOpened(driver, id)) !== before, 30000, 'the position saved');
  assert.equal(await inPage(driver, 'return (await libGet(args[0])).lastPage;', id), page, 'the stored page');
}

async function writeBooks(work) {
  const note = join(work, 'one-page-note.txt');
  writeFileSync(note, `A Short Note\n\n${'The note is one page long and says little more than this. '.repeat(20)}\n`);
  const epub = await writeEpub(work, 'far-place.epub', {
    title: 'Far Place',
    manifest: [
      {
        id: 'nav',
        href: 'nav.xhtml',
        type: 'application/xhtml+xml',
        properties: 'nav',
        body: xhtml('Contents', '<nav epub:type="toc"><ol><li><a href="one.xhtml">Opening</a></li><li><a href="one.xhtml#far">Far place</a></li><li><a href="two.xhtml">Closing</a></li></ol></nav>'),
      },
      {
        id: 'one',
        href: 'one.xhtml',
        type: 'application/xhtml+xml',
        body: xhtml('Opening', `<h1>Opening</h1>${Array.from({ length: 6 }, () => `<p>${prose('Opening', 20)}</p>`).join('')}<h2 id="far">Far place</h2><p>${prose('Far', 20)}</p>${Array.from({ length: 6 }, () => `<p>${prose('After', 20)}</p>`).join('')}`),
      },
      { id: 'two', href: 'two.xhtml', type: 'application/xhtml+xml', body: xhtml('Closing', `<h1>Closing</h1><p>${prose('Closing', 20)}</p>`) },
    ],
    spine: ['one', 'two'],
  });
  return { note, epub };
}

test('a page turn with nowhere to go leaves the stored page shown and stored, after a restart too', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const work = mkdtempSync(join(tmpdir(), 'tavro-no-move-'));
  const profile = makeProfile();
  t.after(() => {
    rmSync(work, { recursive: true, force: true });
    profile.remove();
  });
  const built = await writeBooks(work);
  // [what, book, stored page, input, kind]
  const CASES = [
    ['← on a text reopened at page 40', fixture('txt/pride-and-prejudice-pg1342.txt'), 40, pressKey(Key.ARROW_LEFT), 'txt'],
    ['the page box emptied on a text reopened at page 40', fixture('txt/pride-and-prejudice-pg1342.txt'), 40, emptyPageBox, 'txt'],
    ['← on a PDF reopened at page 40', fixture('pdf/pride-and-prejudice-pg1342.pdf'), 40, pressKey(Key.ARROW_LEFT), 'pdf'],
    ['→ on the last page of a one-page text', built.note, 1, pressKey(Key.ARROW_RIGHT), 'txt'],
    ['← on the first section of an EPUB whose contents entry is landing', built.epub, 1, null, 'epub'],
  ];

  let run = await startReader({ profile, env: ENV });
  const stored = [];
  const failures = [];
  try {
    await run.driver.manage().setTimeouts({ script: 120000 });
    for (const [what, path, page] of CASES) {
      const id = await inPage(
        run.driver,
        `const bytes = new Uint8Array(await TavroNative.readFile(args[0]));
         const { record } = await saveToLibrary(new File([bytes], args[0].split('/').pop()), bytes, 'local');
         record.lastPage = args[1];
         await libPut(record);
         return record.id;`,
        path,
        page,
      );
      assert.equal(typeof id, 'string', `${what}: ${JSON.stringify(id)}`);
      stored.push(id);
    }
    for (const [index, [what, , page, input, kind]] of CASES.entries()) {
      // Every case is tried, and what each one did told together at the end.
      try {
        await tryCase(run.driver, stored[index], page, input, kind);
      } catch (err) {
        failures.push(`${what}: ${err.message}`);
      }
    }
  } finally {
    await run.quit();
  }

  run = await startReader({ profile, env: ENV });
  try {
    for (const [index, [what, , page]] of CASES.entries()) {
      const after = await inPage(run.driver, 'return (await libGet(args[0]))?.lastPage;', stored[index]);
      if (after !== page) failures.push(`${what}: stored page ${after} after a restart`);
    }
  } finally {
    await run.quit();
  }
  assert.deepEqual(failures, []);
});
