// Saves on a full disk, in the real window: the profile lives on a small tmpfs that is filled up
// while a book is open. A highlight or a bookmark made then is never announced as done; the notice
// says it is kept and will be saved once there is room, and once space is freed it is stored by
// itself and is there after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, rmSync, writeSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { startReader, fixture, skipWithoutFixtures, openInPage, clearSavePrompt } from './harness.js';

const SAVED_LATER = 'Saved — the annotations kept while storage was full are stored now';
const BOOK = 'txt/pride-and-prejudice-pg1342.txt';

// A profile on its own small tmpfs, so that filling it fills only this test's disk. Needs root.
function tmpfsProfile() {
  const home = mkdtempSync(join(tmpdir(), 'tavro-full-disk-'));
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', 'size=96m,mode=0700', 'tmpfs', home], { stdio: 'ignore' });
  } catch {
    rmSync(home, { recursive: true, force: true });
    return null;
  }
  const profile = { home, data: join(home, 'data'), config: join(home, 'config'), cache: join(home, 'cache') };
  for (const dir of [profile.data, profile.config, profile.cache]) mkdirSync(dir, { recursive: true });
  profile.appData = join(profile.data, 'com.morvadelin.tavro-reader');
  profile.appConfig = join(profile.config, 'com.morvadelin.tavro-reader');
  profile.remove = () => {
    try {
      execFileSync('umount', [home], { stdio: 'ignore' });
    } catch {
      execFileSync('umount', ['-l', home], { stdio: 'ignore' });
    }
    rmSync(home, { recursive: true, force: true });
  };
  return profile;
}

// Writes a filler file until the disk refuses another byte.
function fillDisk(profile) {
  const filler = join(profile.home, 'filler');
  const fd = openSync(filler, 'w');
  try {
    for (let size = 1024 * 1024; size >= 1; ) {
      try {
        writeSync(fd, Buffer.alloc(size, 120));
      } catch (err) {
        if (err.code !== 'ENOSPC') throw err;
        size = Math.floor(size / 2);
      }
    }
  } finally {
    closeSync(fd);
  }
  return () => rmSync(filler, { force: true });
}

// Every text the notice line shows, in order, kept by an observer of the line.
const RECORD_NOTICES = `window.__notices = [];
  const line = document.getElementById('notif');
  new MutationObserver(() => window.__notices.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });`;

async function shownBook(driver) {
  await driver.wait(
    () => driver.executeScript("return state.txtPages.length > 2 && !!document.querySelector('#txt-viewer p') && !document.getElementById('loading').classList.contains('active')"),
    120000,
    'the book shown',
  );
}

// Drags over the first words of the n-th long paragraph with the real pointer; returns the text.
async function dragOverWords(driver, n) {
  const where = await driver.executeScript(
    `const walker = document.createTreeWalker(document.querySelector('#txt-viewer .txt-page'), NodeFilter.SHOW_TEXT);
     const lines = [];
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       if (node.parentElement.closest('p') && node.nodeValue.trim().split(/\\s+/).length > 8) lines.push(node);
     }
     const text = lines[arguments[0] * 5 + 3];
     const words = /^(\\s*)(\\S+\\s+\\S+\\s+\\S+\\s+\\S+)/.exec(text.nodeValue);
     const range = document.createRange();
     range.setStart(text, words[1].length);
     range.setEnd(text, words[1].length + words[2].length);
     const area = document.getElementById('canvas-area');
     area.scrollTop += range.getBoundingClientRect().top - area.getBoundingClientRect().top - area.clientHeight / 2;
     const rects = range.getClientRects();
     const first = rects[0], last = rects[rects.length - 1];
     return { x0: Math.round(first.left + 1), y: Math.round(first.top + first.height / 2), x1: Math.round(last.right - 1), text: words[2] };`,
    n,
  );
  await driver.actions({ async: true })
    .move({ x: where.x0, y: where.y, origin: 'viewport' })
    .press()
    .move({ x: Math.round((where.x0 + where.x1) / 2), y: where.y, origin: 'viewport', duration: 100 })
    .move({ x: where.x1, y: where.y, origin: 'viewport', duration: 100 })
    .release()
    .perform();
  return where.text;
}

test('on a full disk a new highlight and bookmark are kept and said to be unsaved, then stored once space is freed', { timeout: 300000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = tmpfsProfile();
  if (!profile) {
    t.skip('a tmpfs cannot be mounted here (needs root)');
    return;
  }
  let run = await startReader({ profile });
  t.after(async () => {
    await run.quit();
    profile.remove();
  });
  let { driver } = run;
  await openInPage(driver, fixture(BOOK));
  await shownBook(driver);
  await clearSavePrompt(driver);
  await driver.executeScript('renderTxtPage(3)');
  await shownBook(driver);
  await driver.executeScript(RECORD_NOTICES);

  const freeSpace = fillDisk(profile);
  const selected = await dragOverWords(driver, 1);
  const colour = await driver.wait(async () => {
    const button = await driver.findElement(By.css('#sel-toolbar button[data-color="teal"]'));
    return (await button.isDisplayed()) ? button : null;
  }, 10000, 'the selection toolbar');
  await colour.click();
  await driver.wait(
    async () => (await driver.executeScript('return window.__notices')).some((n) => n.startsWith('Storage full — Highlight not saved yet')),
    30000,
    'the notice that the highlight is not saved',
  );
  assert.equal(await driver.executeScript('return state.highlights.length'), 1, 'the highlight stays');

  // A bookmark by the toolbar's Mark button, named in the prompt.
  await driver.findElement(By.css('#annotation-btns button[onclick="addBookmark()"]')).click();
  // The prompt takes the focus with its default name selected: typing replaces it.
  await driver.wait(
    () => driver.executeScript("return document.activeElement?.matches?.('#inline-input-dialog input') && document.activeElement.value === 'Page 3'"),
    10000,
    'the bookmark prompt',
  );
  await driver.actions({ async: true }).sendKeys('Full disk mark', Key.ENTER).perform();
  await driver.wait(
    async () => (await driver.executeScript('return window.__notices')).some((n) => n.startsWith('Storage full — Bookmark not saved yet')),
    30000,
  ).catch(async (err) => {
    const seen = await driver.executeScript("return [window.__notices, state.bookmarks.length, !!document.querySelector('#inline-input-dialog'), document.activeElement?.outerHTML?.slice(0, 200)]");
    throw new Error(`the notice that the bookmark is not saved: ${JSON.stringify(seen)}; ${err.message}`);
  });
  const notices = await driver.executeScript('return window.__notices');
  assert.ok(!notices.some((n) => n.startsWith('Highlighted:') || n === 'Bookmark added'), `nothing claimed success: ${notices.join(' | ')}`);

  // Room again: the waiting save goes through by itself.
  freeSpace();
  await driver.wait(
    async () => (await driver.executeScript('return window.__notices')).includes(SAVED_LATER),
    60000,
    'the kept annotations stored',
  );
  const mirrored = JSON.parse(readFileSync(join(profile.appData, 'tavro-settings.json'), 'utf8'));
  assert.ok(JSON.parse(mirrored.tavro_highlights).some((h) => h.text === selected && h.color === 'teal'));
  assert.ok(JSON.parse(mirrored.tavro_bookmarks).some((b) => b.label === 'Full disk mark'));

  // A restart in the same profile has both.
  await run.quit();
  run = await startReader({ profile });
  driver = run.driver;
  const kept = await driver.executeScript('return [state.highlights.map((h) => h.text), state.bookmarks.map((b) => b.label)]');
  assert.deepEqual(kept, [[selected], ['Full disk mark']]);
});
