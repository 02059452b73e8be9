// Drags in the real window, made with real pointer input on the display (xdotool): a library card
// dragged onto a folder section is filed there, and files dragged from another program (a real
// desktop drag source) open; a dropped folder opens nothing and makes nothing below it readable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startProgram, waitForReader, inPage, fixture, skipWithoutFixtures, programPath } from './harness.js';

const dragSourcePath = join(dirname(programPath), 'tavro_test_drag_source');

function xdo(...args) {
  return execFileSync('xdotool', args.map(String), { encoding: 'utf8' }).trim();
}

// The screen position of the named window's top-left corner.
function windowOrigin(name) {
  const id = xdo('search', '--onlyvisible', '--name', `^${name}$`).split('\n')[0];
  const geometry = Object.fromEntries(
    xdo('getwindowgeometry', '--shell', id)
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { x: Number(geometry.X), y: Number(geometry.Y) };
}

async function waitForWindow(driver, name) {
  await driver.wait(() => {
    try {
      return xdo('search', '--onlyvisible', '--name', `^${name}$`) !== '';
    } catch {
      return false;
    }
  }, 20000, `the window ${name} is shown`);
}

// A real drag: press, move in small steps (the toolkit starts a drag after a few pixels and follows
// the pointer from event to event), then hover over the target with small moves, as a hand does,
// until the page shows it takes the drag there (`over()`), and release.
async function drag(driver, from, to, over, what) {
  const args = ['mousemove', from.x, from.y, 'mousedown', 1];
  const steps = 12;
  for (let i = 1; i <= steps; i += 1) {
    args.push('sleep', 0.06, 'mousemove', Math.round(from.x + ((to.x - from.x) * i) / steps), Math.round(from.y + ((to.y - from.y) * i) / steps));
  }
  xdo(...args);
  let dx = 1;
  try {
    await driver.wait(async () => {
      dx = -dx;
      xdo('mousemove', to.x + dx, to.y);
      return over();
    }, 20000, what);
  } finally {
    xdo('mouseup', 1);
  }
}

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

  const dropFrom = async (path, dropsBefore) => {
    const source = spawn(dragSourcePath, ['1040', '40', path], { stdio: ['ignore', 'pipe', 'ignore'] });
    try {
      // The helper says when its window is shown and can start a drag.
      await new Promise((resolve, reject) => {
        let said = '';
        source.stdout.on('data', (chunk) => (said += chunk).includes('ready') && resolve());
        source.once('exit', (code) => reject(new Error(`the drag source ended (${code})`)));
      });
      await waitForWindow(driver, 'tavro-drag-source');
      const origin = windowOrigin('tavro-drag-source');
      await drag(
        driver,
        { x: origin.x + 60, y: origin.y + 50 },
        await onScreen(driver, '#drop-zone'),
        () => driver.executeScript("return document.body.classList.contains('drag-over')"),
        'the window takes the file drag',
      );
      // The dropped paths are asked of the source after the release: it stays until they arrived.
      await driver.wait(async () => (await drops()) > dropsBefore, 20000, 'the drop reached the page');
    } finally {
      source.kill();
    }
  };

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
