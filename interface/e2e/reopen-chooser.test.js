// Reopening a location-only book in the real window: a click on its card after a restart opens the
// desktop's own file chooser (driven with X input, no stub), and the file picked there opens at the
// stored page; a cancelled chooser leaves nothing pending; a reopen whose record write fails never
// leaves the window behind the loading overlay.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { startReader, makeProfile, fixture, skipWithoutFixtures, inPage } from './harness.js';
import { waitForChooser, chooseInChooser, cancelChooser, pointerClick, openThroughChooser } from './native-chooser.js';

const BOOK = 'pdf/pypdf-pdflatex-outline.pdf';
const NAME = BOOK.split('/').pop();
const STORED_PAGE = 3;
const OTHER_BOOK = 'md/pandoc-testsuite.md';

const js = (driver, script, ...args) => driver.executeScript(script, ...args);

const click = pointerClick;

async function pageShown(driver, page, timeout = 30000) {
  await driver.wait(
    () => js(driver, `return state.fileName === arguments[0] && state.currentPage === arguments[1] && !document.getElementById('loading').classList.contains('active')`, NAME, page),
    timeout,
    `page ${page} of ${NAME} is shown`,
  );
}

async function recordPage(driver, id) {
  const record = await inPage(driver, 'return await libGet(args[0]);', id);
  return record?.lastPage ?? null;
}

async function openLibraryCard(driver, id) {
  await click(driver, '#library-btn');
  await click(driver, `.lib-card[data-book-id="${id}"]`);
}

// Opens the sample through the chooser, keeps it as a location, and leaves it at STORED_PAGE.
async function saveLocationAtPage(run) {
  const { driver } = run;
  await openThroughChooser(driver, fixture(BOOK));
  await pageShown(driver, 1);
  await click(driver, '#save-btn-locate');
  await driver.wait(() => js(driver, 'return !!state._libId && !state._lastPendingSave'), 20000, 'saved as a location');
  const id = await js(driver, 'return state._libId');
  const body = await driver.findElement(By.css('body'));
  for (let page = 2; page <= STORED_PAGE; page += 1) {
    await body.sendKeys(Key.ARROW_RIGHT);
    await pageShown(driver, page);
  }
  await driver.wait(async () => (await recordPage(driver, id)) === STORED_PAGE, 20000, 'the position is stored');
  const record = await inPage(driver, 'return await libGet(args[0]);', id);
  assert.deepEqual([record.needsReopen, record._nativeFs], [true, false]);
  return id;
}

// A profile whose library keeps the book as a location only, at its stored page, and the program
// started again on it; both ended with the test. Resolves to the new window's driver and the id.
async function restartedWithLocationOnlyBook(t) {
  const profile = makeProfile();
  t.after(() => profile.remove());
  const first = await startReader({ profile });
  let id;
  try {
    id = await saveLocationAtPage(first);
  } finally {
    await first.quit();
  }
  const second = await startReader({ profile });
  t.after(() => second.quit());
  return { driver: second.driver, id };
}

test('a location-only book reopened from its card after a restart opens in the native chooser at its stored page', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { driver, id } = await restartedWithLocationOnlyBook(t);
  await openLibraryCard(driver, id);
  const chooser = await waitForChooser(driver);
  assert.equal(await js(driver, 'return state._pendingLibraryId'), id);
  await chooseInChooser(driver, chooser, fixture(BOOK));
  await pageShown(driver, STORED_PAGE);
  assert.equal(await js(driver, 'return state._libId'), id);
  assert.equal(await js(driver, `return document.querySelectorAll('.pdf-page-wrap').length > 0`), true);

  // Picked once in this run, the book now reopens from the run's own copy without asking.
  await click(driver, '#open-btn');
  await cancelChooser(driver, await waitForChooser(driver));
  await js(driver, 'goToPage(1)');
  await pageShown(driver, 1);
  await driver.wait(async () => (await recordPage(driver, id)) === 1, 20000, 'page 1 is stored');
  await openLibraryCard(driver, id);
  await pageShown(driver, 1);
});

test('a cancelled chooser opens nothing and leaves no pending book behind', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const { driver, id } = await restartedWithLocationOnlyBook(t);
  await openLibraryCard(driver, id);
  const chooser = await waitForChooser(driver);
  await cancelChooser(driver, chooser);
  await driver.wait(() => js(driver, 'return state._pendingLibraryId === null'), 20000, 'nothing is pending');
  assert.deepEqual(await js(driver, 'return [state.fileName, state._pendingResumePage, document.getElementById("loading").classList.contains("active")]'), ['', null, false]);
});

test('a reopen whose record write fails says so and leaves the window usable', async (t) => {
  if (skipWithoutFixtures(t)) return;
  // The test's trigger refuses the library's writes, as a full disk does.
  const run = await startReader({ env: { TAVRO_TEST_PAGE_TRIGGERS: '1' } });
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  const id = await saveLocationAtPage(run);
  // Open something else, so that the card reopens the book from this run's copy.
  await openThroughChooser(driver, fixture(OTHER_BOOK));
  await driver.wait(() => js(driver, 'return state.fileName === arguments[0]', OTHER_BOOK.split('/').pop()), 30000, 'the other book opened');
  await click(driver, By.xpath("//button[normalize-space()='Skip for now']"));
  await driver.wait(() => js(driver, `return !document.getElementById('save-prompt-backdrop')?.classList.contains('open')`), 20000, 'the prompt closed');
  // The store refuses every write from here on, as a full disk does.
  const refused = await inPage(
    driver,
    `const db = await TavroNative.Database.load('sqlite:tavro.db');
     await db.execute("CREATE TRIGGER refuse_writes BEFORE INSERT ON library BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
     try { await libPut({ ...(await libGet(args[0])), lastOpened: 1 }); return 'written'; } catch (e) { return 'refused'; }`,
    id,
  );
  assert.equal(refused, 'refused');
  await js(
    driver,
    `window.__notices = [];
     new MutationObserver(() => window.__notices.push(document.getElementById('notif').textContent))
       .observe(document.getElementById('notif'), { childList: true, characterData: true, subtree: true });`,
  );
  await openLibraryCard(driver, id);
  await driver.wait(() => js(driver, `return window.__notices.some((n) => /^Could not open: /.test(n))`), 20000, 'the failure is told');
  await driver.wait(() => js(driver, `return !document.getElementById('loading').classList.contains('active')`), 20000, 'the overlay is gone');
  await click(driver, '#library-btn');
  assert.equal(await js(driver, `return document.getElementById('library-modal').classList.contains('open')`), true);
});
