// Starting the program as a user does: a relative path on the command line opens, a missing one is
// told by name; a second start on the same profile hands its file to the running program and ends;
// a damaged settings file or library database found at start is kept aside and told once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, writeFileSync, existsSync, mkdirSync, rmSync } from 'node:fs';
import { join, relative, basename } from 'node:path';
import { startProgram, makeProfile, waitForReader, inPage, fixture, skipWithoutFixtures, programPath, programWorkingFolder } from './harness.js';

const SETTINGS = 'tavro-settings.json';

// A profile whose settings say the first-run tip was seen, so no tip takes the notice line.
function seenProfile() {
  const profile = makeProfile();
  mkdirSync(profile.appData, { recursive: true });
  writeFileSync(join(profile.appData, SETTINGS), JSON.stringify({ tavro_seen: '1' }));
  return profile;
}

async function start(profile, args = [], workingFolder = undefined) {
  const run = await startProgram({ profile, args, workingFolder });
  await waitForReader(run);
  await run.driver.manage().setTimeouts({ script: 60000 });
  return run;
}

// A program started on a profile of its own that has seen the first-run tip; both ended with the test.
async function startSeen(t) {
  const profile = seenProfile();
  const run = await start(profile);
  t.after(async () => {
    await run.quit();
    profile.remove();
  });
  return { profile, run };
}

// The notice line's text (it keeps its last text after it hides).
const noticeText = (driver) => driver.executeScript("return document.getElementById('notif')?.textContent || ''");

async function waitForNotice(driver, part, what) {
  let text = '';
  await driver.wait(async () => (text = await noticeText(driver)).includes(part), 20000, what);
  return text;
}

test('a relative path on the command line opens the file; a missing one is told by name', async (t) => {
  if (skipWithoutFixtures(t)) return;
  // A path relative to the folder the program starts in names the sample.
  const workingFolder = programWorkingFolder();
  const book = fixture('fb2/pandoc-writer-nested-sections-notes.fb2');
  const relativePath = relative(workingFolder, book);
  assert.ok(!relativePath.startsWith('/'), relativePath);

  const profile = seenProfile();
  t.after(() => profile.remove());
  let run = await start(profile, [relativePath], workingFolder);
  try {
    await run.driver.wait(() => run.driver.executeScript(`return state.fileName === ${JSON.stringify(basename(book))}`), 30000, 'the relative launch path opened');
  } finally {
    await run.quit();
  }

  run = await start(profile, ['no-such-folder/missing-book.epub']);
  try {
    const text = await waitForNotice(run.driver, 'missing-book.epub', 'the missing launch file is told');
    assert.equal(text, 'Could not open missing-book.epub: the file was not found.');
    assert.equal(await run.driver.executeScript('return state.fileName'), '');
  } finally {
    await run.quit();
  }
});

function startSecond(profile, args) {
  return new Promise((resolve) => {
    const child = spawn(programPath, args, {
      env: { ...process.env, HOME: profile.home, XDG_DATA_HOME: profile.data, XDG_CONFIG_HOME: profile.config, XDG_CACHE_HOME: profile.cache, GSETTINGS_BACKEND: 'memory' },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('exit', (code) => resolve({ code, stderr }));
  });
}

test('a second start on the same profile hands its file to the running program and ends', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { profile, run } = await startSeen(t);
  const book = fixture('docx/mammoth-tables.docx');

  const second = await startSecond(profile, [book]);
  assert.equal(second.code, 0, second.stderr);
  assert.match(second.stderr, /already running with this profile: .*mammoth-tables\.docx was handed to it/);
  await run.driver.wait(() => run.driver.executeScript("return state.fileName === 'mammoth-tables.docx'"), 30000, 'the handed file opened in the running program');

  // Without a file, the second start only brings the window forward.
  const third = await startSecond(profile, []);
  assert.equal(third.code, 0, third.stderr);
  assert.match(third.stderr, /already running with this profile: its window was brought forward/);
  // One program still runs on the profile, with its book.
  assert.equal(await run.driver.executeScript('return state.fileName'), 'mammoth-tables.docx');
});

test('two starts a moment apart each open their book once, in the order they were started', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = seenProfile();
  const first = fixture('docx/mammoth-tables.docx');
  const second = fixture('fb2/pandoc-writer-nested-sections-notes.fb2');
  // The first start holds the profile once its hand-over socket is there; the second start follows
  // a few milliseconds later, long before the first one's page has asked for its launch file.
  const socket = join(profile.appData, 'instance.sock');
  const starting = start(profile, [first]);
  const deadline = Date.now() + 60000;
  while (!existsSync(socket) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 5));
  assert.ok(existsSync(socket), 'the first start listens for hand-overs');
  const handing = startSecond(profile, [second]);
  const run = await starting;
  t.after(async () => {
    await run.quit();
    profile.remove();
  });
  const handed = await handing;
  assert.equal(handed.code, 0, handed.stderr);
  assert.match(handed.stderr, /pandoc-writer-nested-sections-notes\.fb2 was handed to it/);

  // Each book that has opened has its open-book tab, in the order the books opened.
  const tabs = () => run.driver.executeScript("return JSON.parse(localStorage.getItem('tavro_open_tabs') || '[]').map((tab) => tab.id)");
  const seen = () => run.driver.executeScript("return JSON.stringify({ file: state.fileName, loading: document.getElementById('loading').classList.contains('active'), tabs: localStorage.getItem('tavro_open_tabs') })");
  try {
    await run.driver.wait(async () => (await tabs()).length >= 2 && (await run.driver.executeScript("return state.fileName === 'pandoc-writer-nested-sections-notes.fb2' && !document.getElementById('loading').classList.contains('active')")), 60000);
  } catch {
    assert.fail(`both books opened, the second one last: ${await seen()}`);
  }
  const names = await tabs();
  assert.equal(names.length, 2, `one tab for each book: ${JSON.stringify(names)}`);
  assert.match(names[0], /^mammoth_tables_docx/, JSON.stringify(names));
  assert.match(names[1], /^pandoc_writer_nested_sections_notes_fb2/, JSON.stringify(names));
});

test('a file handed over while another opens waits until that one is shown, whatever refreshes the status meanwhile', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { profile, run } = await startSeen(t);
  const { driver } = run;
  const first = fixture('docx/pride-and-prejudice-pg1342-pandoc.docx');
  const second = fixture('fb2/pandoc-writer-nested-sections-notes.fb2');
  // Stands for a slow start of the document libraries: the first book waits for them, with its
  // overlay up, until the second file has been handed over. When it comes, a script of the page
  // refreshes the status line (the status update is published for page scripts). Each book whose
  // page is drawn is noted, in order.
  await inPage(
    driver,
    `window.__shown = [];
     new MutationObserver(() => {
       if (document.querySelector('#txt-viewer .txt-page') && window.__shown.at(-1) !== state.fileName) window.__shown.push(state.fileName);
     }).observe(document.getElementById('txt-viewer'), { childList: true });
     const libraries = window.librariesReady;
     let release;
     const held = new Promise((resolve) => (release = resolve));
     window.__librariesAsked = 0;
     window.librariesReady = () => {
       window.__librariesAsked += 1;
       return held.then(() => libraries());
     };
     window.__handOvers = [];
     await TavroNative.listen('tavro://open-file', ({ payload }) => {
       const opening = document.getElementById('loading').classList.contains('active');
       window.__handOvers.push({ path: payload.path, opening, waiting: window.__librariesAsked > 0 });
       if (payload.path !== args[0]) return;
       updateStatus();
       window.librariesReady = libraries;
       release();
     });
     return true;`,
    second,
  );
  const handFirst = await startSecond(profile, [first]);
  assert.equal(handFirst.code, 0, handFirst.stderr);
  await driver.wait(() => driver.executeScript('return window.__librariesAsked > 0'), 60000, 'the first book opening');
  const handSecond = await startSecond(profile, [second]);
  assert.equal(handSecond.code, 0, handSecond.stderr);
  const heard = await driver.wait(() => driver.executeScript('return window.__handOvers.length === 2 && window.__handOvers[1]'), 30000, 'both hand-overs heard');
  assert.deepEqual([heard.opening, heard.waiting], [true, true], 'the second file came while the first book was still opening');

  await driver.wait(() => driver.executeScript("return window.__shown.includes('pandoc-writer-nested-sections-notes.fb2')"), 240000, 'the second book shown');
  assert.deepEqual(
    await driver.executeScript('return window.__shown'),
    ['pride-and-prejudice-pg1342-pandoc.docx', 'pandoc-writer-nested-sections-notes.fb2'],
    'the first book was shown before the second opened',
  );
});

test('the page cannot open the program\'s own files as stores: a second start still hands its file over', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { profile, run } = await startSeen(t);
  const lock = join(profile.appData, 'instance.lock');
  const before = readFileSync(lock);
  // Each name is loaded, written and saved as a store would be; every step must be refused.
  const outcomes = await inPage(
    run.driver,
    `const tries = {};
     for (const name of args[0]) {
       try {
         const store = await TavroNative.Store.load(name);
         await store.set('taken', true);
         await store.save();
         tries[name] = 'saved';
       } catch (error) {
         tries[name] = String(error);
       }
     }
     const own = await TavroNative.Store.load('tavro-page-own.json');
     await own.set('kept', 1);
     await own.save();
     return tries;`,
    ['instance.lock', 'instance.sock', 'tavro.db', 'tavro.db-journal', 'books', 'webdata', 'tavro-settings.json.damaged', '.json'],
  );
  for (const [name, outcome] of Object.entries(outcomes)) assert.match(outcome, /store file name/, `${name}: ${outcome}`);
  assert.deepEqual(readFileSync(lock), before, 'the lock is as it was');
  assert.equal(existsSync(join(profile.appData, 'instance.lock.damaged')), false);
  assert.deepEqual(JSON.parse(readFileSync(join(profile.appData, 'tavro-page-own.json'), 'utf8')), { kept: 1 });

  // A second start on the profile still finds the first and hands its file over.
  const book = fixture('docx/mammoth-tables.docx');
  const second = await startSecond(profile, [book]);
  assert.equal(second.code, 0, second.stderr);
  assert.match(second.stderr, /already running with this profile: .*mammoth-tables\.docx was handed to it/);
  await run.driver.wait(() => run.driver.executeScript("return state.fileName === 'mammoth-tables.docx'"), 30000, 'the handed file opened in the running program');
});

test('a damaged settings file is kept beside it and told once, after a restart', async (t) => {
  const profile = seenProfile();
  t.after(() => profile.remove());
  const file = join(profile.appData, SETTINGS);
  // A first run leaves the page's own storage, and a settings file, behind.
  let run = await start(profile);
  await inPage(run.driver, "localStorage.setItem('tavro_theme', 'light'); return true;");
  await run.driver.wait(() => existsSync(file) && readFileSync(file, 'utf8').includes('tavro_theme'), 15000, 'the setting is mirrored');
  await run.quit();

  const damages = [
    ['garbage', Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0xff, 0xfe])],
    ['truncated', Buffer.from(readFileSync(file, 'utf8').slice(0, 20))],
    ['empty', Buffer.alloc(0)],
  ];
  for (const [label, bytes] of damages) {
    const kept = join(profile.appData, `${SETTINGS}.damaged`);
    rmSync(kept, { force: true }); // the copy kept in the round before
    writeFileSync(file, bytes);
    run = await start(profile);
    try {
      const text = await waitForNotice(run.driver, 'damaged', `the ${label} settings file is told`);
      assert.equal(text, `The file ${SETTINGS} was damaged and could not be read. The damaged copy is kept as ${SETTINGS}.damaged.`, label);
      assert.deepEqual(readFileSync(kept), bytes, `${label}: the damaged copy is kept as it was`);
      // The program goes on: the page's storage still has the setting, and the next write mends the file.
      assert.equal(await run.driver.executeScript("return localStorage.getItem('tavro_theme')"), 'light', label);
      await inPage(run.driver, "localStorage.setItem('tavro_font_size', '19'); return true;");
      await run.driver.wait(() => { try { return JSON.parse(readFileSync(file, 'utf8')).tavro_font_size === '19'; } catch { return false; } }, 15000, `${label}: the settings file is written afresh`);
    } finally {
      await run.quit();
    }
  }

  // Told once: a restart with the mended file says nothing, and keeps no further copy.
  run = await start(profile);
  try {
    assert.ok(!(await noticeText(run.driver)).includes('damaged'));
    assert.deepEqual(await inPage(run.driver, "return await TavroNative.invoke('take_start_notices');"), []);
    assert.equal(existsSync(join(profile.appData, `${SETTINGS}.damaged-2`)), false);
  } finally {
    await run.quit();
  }
});

test('a damaged library database is kept aside, told once at start, and a new library works', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const cases = [
    ['not a database', Buffer.from('This was a library once. '.repeat(200)), 'was damaged and could not be read'],
    ['zero length', Buffer.alloc(0), 'was empty (0 bytes)'],
  ];
  for (const [label, bytes, what] of cases) {
    const profile = seenProfile();
    t.after(() => profile.remove());
    mkdirSync(profile.appConfig, { recursive: true });
    writeFileSync(join(profile.appConfig, 'tavro.db'), bytes);
    let run = await start(profile);
    let id;
    try {
      const text = await waitForNotice(run.driver, 'library database', `the ${label} database is told`);
      assert.equal(text, `The library database tavro.db ${what}. It is kept as tavro.db.damaged and a new, empty library was started.`, label);
      assert.deepEqual(readFileSync(join(profile.appConfig, 'tavro.db.damaged')), bytes, `${label}: kept as it was`);
      // The new library takes a book.
      id = await inPage(
        run.driver,
        `const bytes = new Uint8Array(await TavroNative.readFile(args[0]));
         const { record } = await saveToLibrary(new File([bytes], 'tables.docx'), bytes, 'local');
         return record.id;`,
        fixture('docx/mammoth-tables.docx'),
      );
      assert.equal(typeof id, 'string', JSON.stringify(id));
    } finally {
      await run.quit();
    }
    // Told once: the next start finds a sound database, keeps the book and says nothing.
    run = await start(profile);
    try {
      assert.deepEqual(await inPage(run.driver, "return await TavroNative.invoke('take_start_notices');"), []);
      assert.deepEqual(await inPage(run.driver, 'return (await libGetAll()).map((r) => r.id);'), [id], label);
      assert.deepEqual(readFileSync(join(profile.appConfig, 'tavro.db.damaged')), bytes, `${label}: the kept copy is never written over`);
    } finally {
      await run.quit();
    }
  }
});
