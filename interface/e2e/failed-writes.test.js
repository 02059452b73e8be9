// Saves on a full disk, in the real window: the profile lives on a small tmpfs that is filled up
// while a book is open. A highlight or a bookmark made then is never announced as done; the notice
// says it is kept and will be saved once there is room, and once space is freed it is stored by
// itself and is there after a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { fixture, skipWithoutFixtures, openInPage, clearSavePrompt, animationsSettled, RECORD_NOTICES, projectRoot } from './harness.js';
import { waitForChooser, answerDialog } from './native-chooser.js';
import { readerOnTmpfs, fillDisk as fillFolderDisk } from './small-disk.js';

// Fills the disk the profile lives on; returns what frees it again.
const fillDisk = (profile) => fillFolderDisk(profile.home);

const SAVED_LATER = 'Saved — the annotations kept while storage was full are stored now';
const BOOK = 'txt/pride-and-prejudice-pg1342.txt';

async function shownBook(driver) {
  await driver.wait(
    () => driver.executeScript("return state.txtPages.length > 2 && !!document.querySelector('#txt-viewer p') && !document.getElementById('loading').classList.contains('active')"),
    120000,
    'the book shown',
  );
}

// A reader on a profile of its own small disk, with the book shown at its third page and the
// notices recorded; ended with the test. Null where no tmpfs can be mounted: the test is skipped.
async function readerOnSmallDisk(t, size) {
  const reader = await readerOnTmpfs(t, size);
  if (!reader) return null;
  const { driver } = reader;
  await openInPage(driver, fixture(BOOK));
  await shownBook(driver);
  await clearSavePrompt(driver);
  await driver.executeScript('renderTxtPage(3)');
  await shownBook(driver);
  await driver.executeScript(RECORD_NOTICES);
  return reader;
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
  const reader = await readerOnSmallDisk(t);
  if (!reader) return;
  const { profile } = reader;
  let { driver } = reader;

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
  driver = await reader.restart();
  const kept = await driver.executeScript('return [state.highlights.map((h) => h.text), state.bookmarks.map((b) => b.label)]');
  assert.deepEqual(kept, [[selected], ['Full disk mark']]);
});

// Waits for a notice that begins with `start`, with what was shown on failure.
async function noticeShown(driver, start, what) {
  await driver.wait(async () => (await driver.executeScript('return window.__notices')).some((n) => n.startsWith(start)), 30000).catch(async (err) => {
    throw new Error(`${what}: ${JSON.stringify(await driver.executeScript('return window.__notices'))}; ${err.message}`);
  });
}

async function highlightByDrag(driver, n, colour) {
  const text = await dragOverWords(driver, n);
  const button = await driver.wait(async () => {
    const found = await driver.findElement(By.css(`#sel-toolbar button[data-color="${colour}"]`));
    return (await found.isDisplayed()) ? found : null;
  }, 10000, 'the selection toolbar');
  await button.click();
  // The tag prompt opens after each new highlight; Escape closes it.
  const input = await driver.wait(async () => {
    const [found] = await driver.findElements(By.id('tag-input'));
    return found && (await found.isDisplayed()) ? found : null;
  }, 10000, 'the tag prompt');
  await input.sendKeys(Key.ESCAPE);
  await driver.wait(() => driver.executeScript("return !document.getElementById('tag-prompt')?.classList.contains('open')"), 10000);
  return text;
}

// The Notes tab of the analysis panel (opened with the header's button when the panel is hidden)
// listing `count` highlights; resolves to their ids.
async function notesListed(driver, count) {
  const ids = await driver.executeScript('return state.highlights.map((h) => String(h.id))');
  const notesTab = await driver.findElement(By.css('.ptab[onclick*="notes"]'));
  if (!(await notesTab.isDisplayed())) await driver.findElement(By.css('button[onclick="togglePanel()"]')).click();
  await driver.wait(() => notesTab.isDisplayed(), 10000, 'the analysis panel');
  await animationsSettled(driver);
  await notesTab.click();
  await driver.wait(async () => (await driver.findElements(By.css('#notes-list .hl-note-item'))).length === count, 10000, 'the notes listed');
  return ids;
}

// With the disk full: deletes the highlight ids[0] from the notes list and tags ids[1] "Motif" through
// its "+ tag" control, each said to be not saved yet. The tag prompt is left open.
async function deleteAndTagOnFullDisk(driver, ids) {
  // The delete control shows while the item is under the pointer.
  const item = await driver.findElement(By.css(`#notes-list .hl-note-item[data-id="${ids[0]}"]`));
  await driver.actions({ async: true }).move({ origin: item }).perform();
  await item.findElement(By.css('.hl-del')).click();
  await noticeShown(driver, 'Storage full — Highlight deleted, not saved yet', 'the notice that the deletion is not saved');
  await driver.findElement(By.css(`#notes-list .hl-note-item[data-id="${ids[1]}"] .hl-tag-add`)).click();
  const tagInput = await driver.wait(async () => {
    const [found] = await driver.findElements(By.id('tag-input'));
    return found && (await found.isDisplayed()) ? found : null;
  }, 10000, 'the tag prompt');
  await tagInput.sendKeys('Motif', Key.ENTER);
  await noticeShown(driver, 'Storage full — Tag #motif added, not saved yet', 'the notice that the tag is not saved');
}

test('on a full disk deleting, tagging and renaming are not said to be done, and are stored once space is freed', { timeout: 300000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const reader = await readerOnSmallDisk(t);
  if (!reader) return;
  const { profile } = reader;
  let { driver } = reader;

  // Two highlights and a bookmark while there is room.
  const gone = await highlightByDrag(driver, 0, 'yellow');
  const tagged = await highlightByDrag(driver, 2, 'rose');
  await driver.findElement(By.css('#annotation-btns button[onclick="addBookmark()"]')).click();
  await driver.wait(() => driver.executeScript("return document.activeElement?.matches?.('#inline-input-dialog input')"), 10000, 'the bookmark prompt');
  await driver.actions({ async: true }).sendKeys('Soon removed', Key.ENTER).perform();
  await noticeShown(driver, 'Bookmark added', 'the bookmark stored');
  const ids = await notesListed(driver, 2);
  await driver.executeScript('window.__notices.length = 0');

  const freeSpace = fillDisk(profile);
  await deleteAndTagOnFullDisk(driver, ids);
  const tagInput = await driver.findElement(By.id('tag-input'));
  await tagInput.sendKeys(Key.ESCAPE);
  // Remove the bookmark from its list.
  const mark = await driver.findElement(By.css('#bm-list .bm-item'));
  await driver.actions({ async: true }).move({ origin: mark }).perform();
  await mark.findElement(By.css('.bm-del')).click();
  await noticeShown(driver, 'Storage full — Bookmark removed, not saved yet', 'the notice that the removal is not saved');
  // Rename the yellow label in the editor, opened from the palette.
  await driver.executeScript('document.activeElement?.blur()');
  await driver.actions({ async: true }).keyDown(Key.CONTROL).sendKeys('k').keyUp(Key.CONTROL).perform();
  const palette = await driver.wait(async () => {
    const [input] = await driver.findElements(By.id('palette-input'));
    return input && (await input.isDisplayed()) ? input : null;
  }, 10000, 'the palette');
  await palette.sendKeys('Rename highlight', Key.ENTER);
  const [yellow] = await driver.wait(async () => {
    const inputs = await driver.findElements(By.css('#hl-label-form .hl-label-input'));
    return inputs.length ? inputs : null;
  }, 10000, 'the label editor');
  await yellow.clear();
  await yellow.sendKeys('Full disk thesis', Key.ENTER);
  await noticeShown(driver, 'Storage full — Labels changed, not saved yet', 'the notice that the labels are not saved');
  const notices = await driver.executeScript('return window.__notices');
  assert.ok(!notices.includes('Highlight labels saved'), `nothing claimed success: ${notices.join(' | ')}`);

  freeSpace();
  await noticeShown(driver, SAVED_LATER, 'the waiting changes stored');
  const mirrored = JSON.parse(readFileSync(join(profile.appData, 'tavro-settings.json'), 'utf8'));
  const storedHighlights = JSON.parse(mirrored.tavro_highlights);
  assert.deepEqual(storedHighlights.map((h) => [h.text, h.tags]), [[tagged, ['motif']]]);
  assert.deepEqual(JSON.parse(mirrored.tavro_bookmarks), []);
  assert.equal(JSON.parse(mirrored.tavro_hl_labels).yellow, 'Full disk thesis');

  driver = await reader.restart();
  const kept = await driver.executeScript(
    "return [state.highlights.map((h) => [h.text, h.tags]), state.bookmarks.length, document.getElementById('hl-label-yellow').textContent]",
  );
  assert.deepEqual(kept, [[[tagged, ['motif']]], 0, 'Full disk thesis']);
  assert.ok(!kept[0].some(([text]) => text === gone));
});

test('on a small full disk the page lives, and a highlight stored once space is freed is there after a restart', { timeout: 300000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const reader = await readerOnSmallDisk(t, '20m');
  if (!reader) return;
  const { profile } = reader;
  let { driver } = reader;
  // Gone if the page is loaded again, as after its process died.
  await driver.executeScript('window.__samePage = true');

  const freeSpace = fillDisk(profile);
  const selected = await dragOverWords(driver, 1);
  const colour = await driver.wait(async () => {
    const button = await driver.findElement(By.css('#sel-toolbar button[data-color="blue"]'));
    return (await button.isDisplayed()) ? button : null;
  }, 10000, 'the selection toolbar');
  await colour.click();
  await noticeShown(driver, 'Storage full — Highlight not saved yet', 'the notice that the highlight is not saved');
  freeSpace();
  await noticeShown(driver, SAVED_LATER, 'the kept highlight stored');
  assert.equal(await driver.executeScript('return window.__samePage === true && state.highlights.length'), 1, 'the same page, with its highlight');
  const mirrored = JSON.parse(readFileSync(join(profile.appData, 'tavro-settings.json'), 'utf8'));
  assert.ok(JSON.parse(mirrored.tavro_highlights).some((h) => h.text === selected && h.color === 'blue'));

  driver = await reader.restart();
  assert.deepEqual(await driver.executeScript('return state.highlights.map((h) => h.text)'), [selected]);
});

// The program's visible window, found by its process id on the test display.
function programWindow(pid) {
  const found = execFileSync('xdotool', ['search', '--onlyvisible', '--pid', String(pid)], { encoding: 'utf8' }).trim().split(/\s+/);
  assert.ok(found[0], `a window of process ${pid}`);
  return found[0];
}

// Asks window `id` to close as a window manager's ✕ does (the test display has no window manager).
function closeLikeTheWindowManager(id) {
  execFileSync(join(projectRoot, 'build', 'tavro_test_window_close'), [id]);
}

const running = (pid) => existsSync(`/proc/${pid}`) && !readFileSync(`/proc/${pid}/stat`, 'utf8').includes(') Z ');

test('on a full disk closing the window asks first, and the next start names the changes that never reached the disk', { timeout: 300000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const reader = await readerOnSmallDisk(t);
  if (!reader) return;
  const { profile } = reader;
  let { driver } = reader;
  const gone = await highlightByDrag(driver, 0, 'yellow');
  const tagged = await highlightByDrag(driver, 2, 'rose');
  const ids = await notesListed(driver, 2);

  const freeSpace = fillDisk(profile);
  await deleteAndTagOnFullDisk(driver, ids);
  await (await driver.findElement(By.id('tag-input'))).sendKeys(Key.ESCAPE);

  // The window's ✕: the desktop's question comes first, and Escape keeps the program open.
  const pid = reader.run.programPid;
  const main = programWindow(pid);
  closeLikeTheWindowManager(main);
  let question = await waitForChooser(driver, { title: 'Save failed' });
  await answerDialog(driver, question, 'Escape', { title: 'Save failed' });
  assert.deepEqual(await driver.executeScript('return state.highlights.map((h) => [h.text, h.tags])'), [[tagged, ['motif']]], 'the page lives on');

  // Asked again, closed anyway: the program ends, the disk still full.
  closeLikeTheWindowManager(main);
  question = await waitForChooser(driver, { title: 'Save failed' });
  await answerDialog(driver, question, 'alt+c', { title: 'Save failed' });
  await driver.wait(async () => !running(pid), 60000, 'the program ended');
  const record = readFileSync(join(profile.appData, 'unsaved-changes'), 'utf8');
  assert.ok(record.startsWith('Highlight deleted\nTag #motif added\n'), JSON.stringify(record.replace(/\0+$/, '')));

  // The next start names what was lost; the stored highlights are those the disk last took.
  freeSpace();
  driver = await reader.restart();
  const told = 'When Tavro last closed, these changes had not reached the disk and are lost: Highlight deleted; Tag #motif added';
  await driver.wait(() => driver.executeScript("return document.getElementById('notif')?.textContent"), 30000).then(async () => {
    await driver.wait(async () => (await driver.executeScript("return document.getElementById('notif').textContent")) === told, 30000);
  }).catch(async (err) => {
    throw new Error(`the start names the lost changes: ${await driver.executeScript("return document.getElementById('notif')?.textContent")}; ${err.message}`);
  });
  assert.deepEqual(
    (await driver.executeScript('return state.highlights.map((h) => [h.text, h.tags ?? []])')).sort(),
    [[gone, []], [tagged, []]].sort(),
  );
  assert.equal(readFileSync(join(profile.appData, 'unsaved-changes'), 'utf8').replace(/\0+$/, ''), '', 'told once');
});
