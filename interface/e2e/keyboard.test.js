// The keyboard in the real window: arrow keys turn the pages of an open novel, Ctrl+K opens the
// command palette, typing filters it, Enter runs the selected command and Escape closes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { fixture, fixturesDir, programPath, openInPage, clearSavePrompt, paintedFrames, animationsSettled } from './harness.js';
import { readerForFile } from './reader-for-file.js';

const haveFixtures = existsSync(fixturesDir);
const skip = haveFixtures ? false : `sample documents not found at ${fixturesDir}`;
const NOVEL = fixture('txt/pride-and-prejudice-pg1342.txt');
// One generous limit for what a key changes in the window: it holds on a small, busy machine.
const LIMIT = 30000;
const screenshotDir = process.env.TAVRO_SCREENSHOT_DIR || join(dirname(programPath), 'screenshots');

const { run, js } = readerForFile({ when: haveFixtures });

async function openNovel() {
  await openInPage(run.driver, NOVEL);
  await run.driver.wait(
    () =>
      js(`return state.fileName === 'pride-and-prejudice-pg1342.txt' && state.txtPages.length > 10
            && !!document.querySelector('#txt-viewer .txt-page')
            && !document.getElementById('loading').classList.contains('active')`),
    90000,
    'the novel is shown',
  );
  // The save prompt shows once the library look-ups are done; keys must reach the page, not it.
  await clearSavePrompt(run.driver);
  // Keys go to the page itself, not to whatever control the opening left focused.
  await js('document.activeElement?.blur?.(); document.body.focus();');
}

const currentPage = () => js('return state.currentPage');
const paletteOpen = () => js("return document.getElementById('palette').classList.contains('open')");

async function press(...keys) {
  await run.driver.actions({ async: true }).sendKeys(...keys).perform();
}

async function chord(modifier, key) {
  await run.driver.actions({ async: true }).keyDown(modifier).sendKeys(key).keyUp(modifier).perform();
}

test('arrow keys, the palette and Escape', { skip, timeout: 180000 }, async (t) => {
  await openNovel();

  await t.test('ArrowRight and ArrowLeft turn the pages', async () => {
    const start = await currentPage();
    await press(Key.ARROW_RIGHT);
    await run.driver.wait(async () => (await currentPage()) === start + 1, LIMIT, 'one page on');
    await press(Key.ARROW_RIGHT);
    await run.driver.wait(async () => (await currentPage()) === start + 2, LIMIT, 'two pages on');
    await press(Key.ARROW_LEFT);
    await run.driver.wait(async () => (await currentPage()) === start + 1, LIMIT, 'one page back');
    const shown = await js("return document.querySelector('#txt-viewer .txt-page')?.dataset.page ?? null");
    if (shown !== null) assert.equal(Number(shown), start + 1);
  });

  await t.test('ArrowRight on the focused font-size slider moves only the slider', async () => {
    const page = await currentPage();
    await js('toggleTypeDrawer()');
    const slider = await run.driver.findElement(By.id('fs-slider'));
    await run.driver.wait(() => slider.isDisplayed(), LIMIT, 'drawer open');
    await slider.click();
    assert.equal(await js('return document.activeElement?.id'), 'fs-slider');
    const size = Number(await js("return document.getElementById('fs-slider').value"));
    await press(Key.ARROW_RIGHT);
    await run.driver
      .wait(async () => Number(await js("return document.getElementById('fs-slider').value")) === size + 1, LIMIT)
      .catch(async () => assert.fail(JSON.stringify(await js("return { value: document.getElementById('fs-slider').value, size: arguments[0], active: document.activeElement?.id, page: state.currentPage }", size))));
    // A page turn the key caused would be on screen by the next frames.
    await paintedFrames(run.driver);
    assert.equal(await currentPage(), page);
    await js("toggleTypeDrawer(); document.activeElement.blur(); document.body.focus();");
  });

  await t.test('Ctrl+K opens the palette, typing filters, Enter runs the command', async () => {
    await chord(Key.CONTROL, 'k');
    await run.driver.wait(paletteOpen, LIMIT, 'palette open');
    const input = await run.driver.findElement(By.id('palette-input'));
    assert.equal(await js('return document.activeElement?.id'), 'palette-input');
    await animationsSettled(run.driver);
    mkdirSync(screenshotDir, { recursive: true });
    writeFileSync(join(screenshotDir, 'palette-open.png'), await run.driver.takeScreenshot(), 'base64');
    await input.sendKeys('theme: sepia');
    const labels = await js(
      "return [...document.querySelectorAll('#palette-results .palette-label')].map((el) => el.textContent)",
    );
    assert.deepEqual(labels, ['Theme: Sepia']);
    await input.sendKeys(Key.ENTER);
    await run.driver.wait(async () => !(await paletteOpen()), LIMIT, 'palette closed by running');
    assert.equal(await js("return document.documentElement.getAttribute('data-theme')"), 'sepia');
  });

  await t.test('a page number in the palette goes to that page', async () => {
    await chord(Key.CONTROL, 'k');
    await run.driver.wait(paletteOpen, LIMIT, 'palette open');
    const input = await run.driver.findElement(By.id('palette-input'));
    await input.sendKeys('7');
    const first = await js("return document.querySelector('#palette-results .palette-item .palette-label')?.textContent");
    assert.equal(first, 'Go to page 7');
    await input.sendKeys(Key.ENTER);
    await run.driver.wait(async () => (await currentPage()) === 7, LIMIT, 'page 7');
  });

  await t.test('Escape closes the palette and keeps the page', async () => {
    const page = await currentPage();
    await chord(Key.CONTROL, 'k');
    await run.driver.wait(paletteOpen, LIMIT, 'palette open');
    await press(Key.ESCAPE);
    await run.driver.wait(async () => !(await paletteOpen()), LIMIT, 'palette closed');
    assert.equal(await currentPage(), page);
    assert.equal(await js("return document.getElementById('palette-backdrop').classList.contains('open')"), false);
  });
});

test('Escape pressed inside an EPUB section leaves reading mode', { skip, timeout: 120000 }, async () => {
  const book = fixture('epub/epubjs-alice-without-cover-minimal.epub');
  await openInPage(run.driver, book);
  await run.driver.wait(
    () =>
      js(`return state.fileType === 'epub' && !!document.querySelector('#epub-container iframe')?.contentDocument?.body &&
                 state.fullText.length > 0 && !document.getElementById('loading').classList.contains('active')`),
    60000,
    'the EPUB section is shown and the book has finished opening',
  );
  await clearSavePrompt(run.driver);
  await js('if (!state.readingMode) toggleReadingMode()');
  assert.equal(await js('return state.readingMode'), true);
  // The key is pressed in the section's own document, which the page's handler never sees.
  // Entering reading mode resizes the view, and the renderer may replace the section's frame: wait
  // until it has nothing left to do and the window has settled, then give that frame the focus.
  const settled = `const r = state.epubRendition;
    return !!r && !r.q.running && r.q._q.length === 0 && !r.displaying
      && !!document.querySelector('#epub-container iframe')?.contentDocument?.body`;
  await run.driver.wait(() => js(settled), 20000, 'the section is shown again');
  await animationsSettled(run.driver);
  await paintedFrames(run.driver);
  await run.driver.wait(() => js(settled), 20000, 'the section is still shown');
  await js("document.querySelector('#epub-container iframe').contentWindow.focus()");
  assert.equal(await js("return document.activeElement === document.querySelector('#epub-container iframe')"), true, 'the section has the focus');
  await run.driver.actions().sendKeys(Key.ESCAPE).perform();
  await run.driver.wait(async () => !(await js('return state.readingMode')), LIMIT, 'reading mode left');
  assert.equal(await js("return document.body.classList.contains('reading-mode')"), false);
});
