// The library window from the keyboard alone, in the real program: Tab reaches each card and every
// control on it, each shown and ringed while it has the focus; Enter on a card opens its book; the
// reading-status menu takes ↑ ↓ Enter and Escape, Shift+F10 opens the move menu; and after a question (the stored file's removal,
// a new folder's name, a book's removal) the focus is back on the card, not on the page's top.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { startProgram, fixture, skipWithoutFixtures, waitForStart, inPage, animationsSettled, RECORD_NOTICES } from './harness.js';

const BOOKS = [
  ['md/pandoc-testsuite.md', 'testsuite.md'],
  ['fb2/pandoc-writer-nested-sections-notes.fb2', 'nested-sections.fb2'],
  ['docx/mammoth-tables.docx', 'tables.docx'],
];

// What holds the focus: the card's book, and which of its parts (the card itself or a control).
const FOCUSED = `const a = document.activeElement;
  const card = a?.closest?.('.lib-card, .lib-row');
  const style = a ? getComputedStyle(a) : null;
  return {
    book: card?.dataset.bookId ?? null,
    part: !card ? (a?.id || a?.className || a?.tagName || null) : a === card ? 'card' : a.className,
    text: a && a !== card ? a.textContent : null,
    // Shown: not faded out (a pill without a status is dimmed to 55 % by design), not hidden.
    shown: !!style && parseFloat(style.opacity) >= 0.5 && style.visibility === 'visible' && a.getClientRects().length > 0,
    ringed: !!style && style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1,
    inMenu: !!a?.closest?.('.lib-status-menu, .folder-move-menu'),
  };`;

async function startWithLibrary(t) {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.toggleLibrary && window.libGet)', 'the page is ready');
  await run.driver.manage().setTimeouts({ script: 90000 });
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  const ids = await inPage(
    run.driver,
    `await TavroNative.preloadSettings;
     ${RECORD_NOTICES}
     const ids = [];
     let t = Date.now() - 3600 * 1000;
     for (const [path, name] of args[0]) {
       const bytes = new Uint8Array(await TavroNative.readFile(path));
       const { record } = await saveToLibrary(new File([bytes], name), bytes, 'local');
       t += 60000;
       await libUpdate(record.id, (r) => ({ ...r, lastOpened: t }));
       ids.push(record.id);
     }
     return ids;`,
    BOOKS.map(([path, name]) => [fixture(path), name]),
  );
  assert.ok(Array.isArray(ids), JSON.stringify(ids));
  return { run, driver: run.driver, ids: ids.reverse() }; // in the window's order: most recent first
}

const press = (driver, ...keys) => driver.actions({ async: true }).sendKeys(...keys).perform();
// Read once the controls' fades have ended, so what is shown is what stays.
const focused = async (driver) => {
  await animationsSettled(driver);
  return driver.executeScript(FOCUSED);
};

// The library window open on the flat grid (the toolbar's "All books" by a real click), with the
// keyboard at the status filter's last button, the stop just before the first card.
async function libraryAtFilterBar(driver, cards = 3) {
  await driver.executeScript("if (!document.getElementById('library-modal').classList.contains('open')) toggleLibrary()");
  await driver.wait(() => driver.executeScript("return document.querySelectorAll('#lib-content .lib-card').length === arguments[0]", cards), 30000).catch(async (err) => {
    const seen = await driver.executeScript("return [document.getElementById('library-modal').className, document.querySelectorAll('#lib-content .lib-card').length, state.fileName, window.__notices]");
    throw new Error(`the ${cards} cards: ${JSON.stringify(seen)}; ${err.message}`);
  });
  const ungrouped = await driver.findElement({ id: 'lib-btn-ungrouped' });
  if (!(await ungrouped.getAttribute('class')).includes('active')) await ungrouped.click();
  await driver.wait(() => driver.executeScript("return !!document.querySelector('#lib-content > .lib-grid > .lib-card')"), 30000, 'the flat grid');
  await driver.executeScript("document.querySelector('#lib-status-filter .lib-status-fbtn:last-child').focus()");
}

// Presses Tab until the focus is on `part` of book `id` (at most `limit` presses); the stops seen.
async function tabTo(driver, id, part, limit = 30) {
  const seen = [];
  for (let i = 0; i < limit; i += 1) {
    await press(driver, Key.TAB);
    const now = await focused(driver);
    seen.push(now);
    if (now.book === id && now.part.split(' ').includes(part)) return seen;
  }
  throw new Error(`Tab never reached ${part} of ${id}: ${JSON.stringify(seen.map((s) => [s.book, s.part]))}`);
}

test('the library window from the keyboard', { timeout: 300000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { driver, ids } = await startWithLibrary(t);

  await t.test('Tab stops on each card first, then on each of its controls, each shown and ringed', async () => {
    await libraryAtFilterBar(driver);
    await press(driver, Key.TAB);
    const first = await focused(driver);
    assert.deepEqual([first.book, first.part], [ids[0], 'card'], 'the first stop is the card itself');
    assert.ok(first.ringed, 'the focused card is ringed');
    const stops = [first];
    for (let i = 0; i < 12; i += 1) {
      await press(driver, Key.TAB);
      const now = await focused(driver);
      if (now.book !== ids[0]) break;
      stops.push(now);
    }
    const controls = stops.slice(1).map((s) => s.part.split(' ')[0]);
    assert.deepEqual(controls, ['lib-del-btn', 'lib-cover-btn', 'lib-status-pill', 'lib-subject-chip', 'lib-store-btn', 'lib-store-btn']);
    for (const stop of stops.slice(1)) {
      assert.ok(stop.shown, `${stop.part} is shown while focused`);
      assert.ok(stop.ringed, `${stop.part} is ringed while focused`);
    }
    // Shift+Tab walks back to the card.
    for (let i = 0; i < stops.length; i += 1) await driver.actions({ async: true }).keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
    const back = await focused(driver);
    assert.deepEqual([back.book, back.part], [ids[0], 'card']);
  });

  await t.test('the reading-status menu takes ↓ ↑ Enter and Escape, and gives the focus back to the pill', async () => {
    await libraryAtFilterBar(driver);
    await tabTo(driver, ids[1], 'lib-status-pill');
    await press(driver, Key.ENTER);
    await driver.wait(() => driver.executeScript("return !!document.querySelector('.lib-status-menu')"), 10000, 'the status menu');
    await driver.wait(async () => (await focused(driver)).inMenu, 10000, 'the menu takes the focus');
    assert.equal((await focused(driver)).text, '○  No tag', 'the current value has the focus');
    await press(driver, Key.ARROW_DOWN, Key.ARROW_DOWN);
    assert.equal((await focused(driver)).text, '📖  Reading');
    await press(driver, Key.ARROW_UP);
    const row = await focused(driver);
    assert.equal(row.text, '📌  To read');
    assert.ok(row.ringed, 'the focused row is ringed');
    await press(driver, Key.ENTER);
    await driver.wait(() => driver.executeScript('return libGet(arguments[0]).then((r) => r.readStatus)', ids[1]).then((s) => s === 'want'), 10000, 'the status stored');
    await driver.wait(() => driver.executeScript("return !document.querySelector('.lib-status-menu') && document.activeElement?.matches('.lib-status-pill.lib-status-want')"), 10000, 'the focus on the new pill');
    assert.equal((await focused(driver)).book, ids[1]);
    // Escape closes the menu without a change.
    await press(driver, Key.ENTER);
    await driver.wait(async () => (await focused(driver)).inMenu, 10000, 'the menu again');
    assert.equal((await focused(driver)).text, '📌  To read');
    await press(driver, Key.ESCAPE);
    await driver.wait(() => driver.executeScript("return !document.querySelector('.lib-status-menu')"), 10000, 'the menu closed');
    const back = await focused(driver);
    assert.deepEqual([back.book, back.part.split(' ')[0]], [ids[1], 'lib-status-pill']);
    assert.equal(await driver.executeScript('return libGet(arguments[0]).then((r) => r.readStatus)', ids[1]), 'want');
  });

  await t.test('after "Remove file" the focus is back on the card\'s storage button', async () => {
    await libraryAtFilterBar(driver);
    const seen = await tabTo(driver, ids[2], 'lib-store-btn');
    // The second storage button is "Location".
    if (seen.at(-1).text !== 'Location') await press(driver, Key.TAB);
    assert.equal((await focused(driver)).text, 'Location');
    await press(driver, Key.ENTER);
    await driver.wait(() => driver.executeScript("return document.activeElement?.textContent === 'Cancel' && !!document.getElementById('confirm-dialog')"), 10000, 'the question, on Cancel');
    await press(driver, Key.TAB);
    assert.equal(await driver.executeScript('return document.activeElement.textContent'), 'Remove file');
    await press(driver, Key.ENTER);
    await driver.wait(() => driver.executeScript('return libGet(arguments[0]).then((r) => r.needsReopen === true)', ids[2]), 15000, 'the book kept by location');
    const now = await focused(driver);
    assert.deepEqual([now.book, now.text], [ids[2], 'Location'], 'the focus is back on the button');
  });

  await t.test('Move to folder → New folder: named from the keyboard, the focus is back on the card', async () => {
    await libraryAtFilterBar(driver);
    await tabTo(driver, ids[0], 'card', 3);
    // The keyboard's right-click: Shift+F10 on the card.
    await driver.actions({ async: true }).keyDown(Key.SHIFT).sendKeys(Key.F10).keyUp(Key.SHIFT).perform();
    await driver.wait(async () => (await focused(driver)).inMenu, 10000, 'the move menu takes the focus');
    // "New folder…" is the first row when no folder exists yet; ↑ from it wraps to "No folder".
    assert.equal((await focused(driver)).text, 'New folder…');
    await press(driver, Key.ARROW_UP);
    assert.equal((await focused(driver)).text, 'No folder');
    await press(driver, Key.ARROW_DOWN, Key.ENTER);
    await driver.wait(() => driver.executeScript("return document.activeElement?.matches?.('#inline-input-dialog input')"), 10000, 'the name prompt');
    await press(driver, 'Keyboard shelf', Key.ENTER);
    await driver.wait(() => driver.executeScript('return libGet(arguments[0]).then((r) => r.folder)', ids[0]).then((f) => f === 'Keyboard shelf'), 15000, 'the book moved');
    await driver.wait(async () => (await focused(driver)).book === ids[0], 10000).catch(() => {});
    const now = await focused(driver);
    assert.deepEqual([now.book, now.part], [ids[0], 'card'], 'the focus is back on the card');
  });

  await t.test('removing a book leaves the focus on the card in its place; Enter on a card opens its book', async () => {
    await libraryAtFilterBar(driver);
    await tabTo(driver, ids[1], 'lib-del-btn');
    await press(driver, Key.ENTER);
    await driver.wait(() => driver.executeScript("return document.activeElement?.textContent === 'Cancel'"), 10000, 'the question');
    await press(driver, Key.TAB, Key.ENTER);
    await driver.wait(() => driver.executeScript('return libGet(arguments[0]).then((r) => !r)', ids[1]), 15000, 'the book removed');
    await driver.wait(() => driver.executeScript("return document.querySelectorAll('#lib-content .lib-card').length === 2"), 10000, 'two cards left');
    const now = await focused(driver);
    assert.deepEqual([now.book, now.part], [ids[2], 'card'], 'the next card holds the focus');

    await libraryAtFilterBar(driver, 2);
    await press(driver, Key.TAB);
    const top = await focused(driver);
    assert.deepEqual([top.book, top.part], [ids[0], 'card']);
    await press(driver, Key.ENTER);
    await driver
      .wait(() => driver.executeScript("return state.fileName === arguments[0] && !document.getElementById('library-modal').classList.contains('open')", BOOKS.at(-1)[1]), 60000)
      .catch(async (err) => {
        const seen = await driver.executeScript("return [state.fileName, document.getElementById('library-modal').className, window.__notices, document.activeElement?.className]");
        throw new Error(`the book opened from its card: ${JSON.stringify(seen)}; ${err.message}`);
      });
  });
});
