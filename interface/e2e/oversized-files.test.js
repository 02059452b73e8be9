// A file over the largest the reader opens (200 MiB) is refused at once with the reader's notice,
// however a person opens it — named on the command line, dragged from another program, chosen in
// the open dialog — and its bytes never cross into the page: the web process's peak memory stays
// where it was. The book on screen stays open and nothing is stored.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startReader, makeProfile, openInPage, clearSavePrompt, RECORD_NOTICES } from './harness.js';
import { dragFileOnto, dragSourcePath, waitForWindow } from './desktop-drag.js';
import { openThroughChooser } from './native-chooser.js';

const TOO_LARGE = 'File too large (>200MB). Try a smaller file.';
const GIB = 1024 ** 3;
// What a refusal may add to the web process's peak: far below the file, which held whole adds
// at least its own size.
const GROWTH_BOUND = 256 * 1024 * 1024;
// The refusal needs no read of the file: it shows within this, where a whole read takes a minute.
const PROMPT_MS = 20000;

// A sparse 1 GiB file: its size on disk is nothing, and reading it costs what reading 1 GiB costs.
function oversizedFile(t, name = 'atlas.pdf') {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-oversized-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const path = join(folder, name);
  writeFileSync(path, '');
  truncateSync(path, GIB);
  return path;
}

// A profile that has seen the first-run tip, which would otherwise replace the refusal's notice.
function seenProfile() {
  const profile = makeProfile();
  mkdirSync(profile.appData, { recursive: true });
  writeFileSync(join(profile.appData, 'tavro-settings.json'), JSON.stringify({ tavro_seen: '1' }));
  return profile;
}

// The peak resident size of the program's web processes (those whose environment has the test's
// home), from /proc.
function webProcessPeak(run) {
  let peak = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (!readFileSync(`/proc/${name}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      if (!readFileSync(`/proc/${name}/environ`, 'latin1').includes(run.profile.home)) continue;
      const hwm = /^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${name}/status`, 'utf8'));
      peak = Math.max(peak, hwm ? Number(hwm[1]) * 1024 : 0);
    } catch {
      // a process that ended between two reads
    }
  }
  return peak;
}

const notice = (driver) => driver.executeScript("return document.getElementById('notif')?.textContent || ''");
const sawNotice = async (driver, text) => (await driver.executeScript('return window.__notices || []')).includes(text);

async function nothingStored(run) {
  const books = join(run.profile.appData, 'books');
  assert.deepEqual(existsSync(books) ? readdirSync(books) : [], [], 'no book file was written');
  const names = await run.driver.executeAsyncScript(
    'const done = arguments[0]; libGetAll().then((all) => done(all.map((r) => r.name)), (e) => done(String(e)));',
  );
  assert.deepEqual(names, [], 'no library record was made');
}

test('a file over the limit named on the command line is refused at once and never read into the page', async (t) => {
  const big = oversizedFile(t);
  const run = await startReader({ args: [big], profile: seenProfile() });
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  await driver.wait(async () => (await notice(driver)) === TOO_LARGE, PROMPT_MS, 'the refusal of the oversized file');
  const peak = webProcessPeak(run);
  assert.ok(peak > 0, 'the web process was found');
  assert.ok(peak < GIB, `the web process peaked at ${Math.round(peak / 2 ** 20)} MiB, below the file's 1024 MiB`);
  assert.equal(await driver.executeScript('return state.fileName'), '');
  assert.equal(await driver.executeScript("return document.getElementById('drop-zone').classList.contains('hidden')"), false);
  await nothingStored(run);
});

test('a file over the limit dragged onto the window or chosen in the open dialog is refused at once; the open book stays', async (t) => {
  if (!existsSync(dragSourcePath)) {
    t.skip(`the drag source helper is not built at ${dragSourcePath}`);
    return;
  }
  const big = oversizedFile(t);
  const folder = mkdtempSync(join(tmpdir(), 'tavro-small-'));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const small = join(folder, 'small.txt');
  writeFileSync(small, `Chapter One\n\n${'A short book that stays open on screen. '.repeat(400)}\n`);

  const run = await startReader({ profile: seenProfile() });
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  await driver.manage().window().setRect({ x: 0, y: 0, width: 1000, height: 760 });
  await waitForWindow(driver, 'Tavro');
  await openInPage(driver, small);
  const bookShown = () =>
    driver.executeScript(
      "return state.fileName === 'small.txt' && state.txtPages.length > 0 && !document.getElementById('loading').classList.contains('active')",
    );
  await driver.wait(bookShown, 60000, 'the small book is open');
  // The save prompt would lie over the window.
  await clearSavePrompt(driver);
  const before = webProcessPeak(run);
  assert.ok(before > 0, 'the web process was found');

  await driver.executeScript(RECORD_NOTICES);
  // Onto the header's title: always in view, where the text may run below the window's edge.
  await dragFileOnto(driver, big, { target: '#book-title', dropped: () => sawNotice(driver, TOO_LARGE) });
  assert.equal(await bookShown(), true, 'the open book stays after the refused drop');
  const afterDrop = webProcessPeak(run);
  assert.ok(afterDrop - before < GROWTH_BOUND, `the drop added ${Math.round((afterDrop - before) / 2 ** 20)} MiB to the web process's peak`);

  await driver.executeScript(RECORD_NOTICES);
  await openThroughChooser(driver, big);
  await driver.wait(() => sawNotice(driver, TOO_LARGE), PROMPT_MS, 'the refusal of the chosen file');
  assert.equal(await bookShown(), true, 'the open book stays after the refused choice');
  const afterChoice = webProcessPeak(run);
  assert.ok(afterChoice - before < GROWTH_BOUND, `the choice added ${Math.round((afterChoice - before) / 2 ** 20)} MiB to the web process's peak`);

  const names = await driver.executeAsyncScript(
    'const done = arguments[0]; libGetAll().then((all) => done(all.map((r) => r.name)), (e) => done(String(e)));',
  );
  assert.equal(names.includes('atlas.pdf'), false, 'the refused file made no library record');
  const books = join(run.profile.appData, 'books');
  assert.equal(existsSync(books) && readdirSync(books).length > 0, false, 'no book file was written');
});
