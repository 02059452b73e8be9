// Drags in the real window, made with real pointer input on the display (xdotool): a library card
// dragged onto a folder section is filed there, and files dragged from another program (a real
// desktop drag source) open; a dropped folder opens nothing and makes nothing below it readable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startProgram, waitForReader, inPage, fixture, skipWithoutFixtures } from './harness.js';
import { dragSourcePath, windowOrigin, waitForWindow, drag, dragFileFrom } from './desktop-drag.js';

// The centre of an element on the screen (the web view fills the undecorated window).
async function onScreen(driver, selector) {
  const rect = await driver.executeScript(
    `const r = document.querySelector(arguments[0])?.getBoundingClientRect();
     return r && r.width > 0 ? { x: r.left + r.width / 2, y: r.top + r.height / 2 } : null;`,
    selector,
  );
  assert.ok(rect, `${selector} is on the page`);
  const origin = windowOrigin('Tavro');
  return { x: Math.round(origin.x + rect.x), y: Math.round(origin.y + rect.y) };
}

async function start(t, env = {}) {
  const run = await startProgram({ env });
  t.after(async () => {
    await run.quit();
    run.profile.remove();
  });
  await waitForReader(run);
  await run.driver.manage().window().setRect({ x: 0, y: 0, width: 1000, height: 760 });
  await run.driver.manage().setTimeouts({ script: 60000 });
  await waitForWindow(run.driver, 'Tavro');
  return run;
}

test('a library card dragged onto a folder section is filed in that folder', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const run = await start(t);
  const { driver } = run;
  const id = await inPage(
    driver,
    `const bytes = new Uint8Array(await TavroNative.readFile(args[0]));
     const { record } = await saveToLibrary(new File([bytes], 'tables.docx'), bytes, 'local');
     localStorage.setItem('tavro_folders', JSON.stringify(['Thesis']));
     await toggleLibrary();
     return record.id;`,
    fixture('docx/mammoth-tables.docx'),
  );
  assert.equal(id.error, undefined, id.error);
  const card = `.lib-card[data-book-id="${id}"]`;
  const thesis = '.lib-section[data-section="Thesis"] .lib-section-empty';
  await driver.wait(() => driver.executeScript(`return !!document.querySelector(arguments[0]) && !!document.querySelector(arguments[1])`, card, thesis), 20000, 'the card and the empty folder are shown');
  // The library window slides in; drag once it has come to rest.
  await driver.wait(async () => {
    const a = await driver.executeScript('return document.querySelector(arguments[0]).getBoundingClientRect().left', card);
    await new Promise((r) => setTimeout(r, 100));
    const b = await driver.executeScript('return document.querySelector(arguments[0]).getBoundingClientRect().left', card);
    return a === b;
  }, 10000);

  const section = '.lib-section[data-section="Thesis"]';
  await drag(
    driver,
    await onScreen(driver, card),
    await onScreen(driver, thesis),
    () => driver.executeScript("return document.querySelector(arguments[0]).classList.contains('folder-drag-target')", section),
    'the folder section takes the dragged card',
  );

  await driver.wait(
    async () => (await inPage(driver, 'return (await libGet(args[0]))?.folder;', id)) === 'Thesis',
    15000,
    'the dropped book is filed under Thesis',
  );
  const shown = await driver.wait(
    () => driver.executeScript(`return document.querySelector('.lib-section[data-section="Thesis"] ' + arguments[0]) ? true : null`, card),
    15000,
    'the card is shown in the Thesis section',
  );
  assert.equal(shown, true);
  // Nothing was opened as a document by the drag.
  assert.equal(await driver.executeScript('return state.fileName'), '');
});

test('files dragged from another program open, and a dropped folder admits nothing below it', async (t) => {
  if (skipWithoutFixtures(t)) return;
  if (!existsSync(dragSourcePath)) {
    t.skip(`the drag source helper is not built at ${dragSourcePath}`);
    return;
  }
  // No folders admitted in advance: only what the drops carry becomes readable.
  const run = await start(t, { TAVRO_TEST_READABLE_FOLDERS: '' });
  const { driver } = run;
  const book = fixture('md/pandoc-testsuite.md');
  const beside = dirname(book);
  const sibling = fixture('txt/middlemarch-pg145.txt');
  const txtFolder = dirname(sibling);

  // Watch the drop events the page receives (the page's own drop handling listens the same way).
  await inPage(driver, "window.__drops = []; await TavroNative.listen('tavro://drag-drop', ({ payload }) => payload.type === 'drop' && window.__drops.push(payload.paths)); return true;");
  const drops = () => driver.executeScript('return window.__drops.length');
  const refused = (path) => inPage(driver, 'try { await TavroNative.readFile(args[0]); return false; } catch { return true; }', path);
  assert.equal(await refused(book), true, 'nothing is readable before a drop');

  const dropFrom = (path, dropsBefore) =>
    dragFileFrom(driver, path, () => onScreen(driver, '#drop-zone'), {
      over: () => driver.executeScript("return document.body.classList.contains('drag-over')"),
      arrived: async () => (await drops()) > dropsBefore,
    });

  // A folder first: nothing opens, and the files in it stay out of reach.
  await dropFrom(txtFolder, 0);
  assert.deepEqual(await driver.executeScript('return window.__drops[0]'), [txtFolder]);
  assert.equal(await refused(sibling), true, 'a dropped folder opens nothing below it');
  assert.equal(await driver.executeScript('return state.fileName'), '');

  await dropFrom(book, 1);
  await driver.wait(() => driver.executeScript("return state.fileName === 'pandoc-testsuite.md'"), 20000, 'the dropped book opens');
  assert.equal(await refused(book), false, 'the dropped file is readable');
  assert.equal(await refused(join(beside, 'public-apis-README.md')), true, 'a file beside it is not');
  assert.equal(await refused(sibling), true);
});
