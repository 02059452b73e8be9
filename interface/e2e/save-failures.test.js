// Saving a book to the library when the library database's disk is full, in the real window: the
// profile's configuration folder (where the database lies) is a small disk of its own, filled up
// after start, while the book files' disk has room. A record that cannot be stored leaves no book
// file behind; a book whose search text cannot be stored is saved, is said to be unsearchable, and
// gets its text at its next opening.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { fixture, skipWithoutFixtures, openInPage, waitForSaveOffer, RECORD_NOTICES } from './harness.js';
import { readerOnTmpfs, fillDisk } from './small-disk.js';

const BOOK = 'txt/pride-and-prejudice-pg1342.txt';
const UNSEARCHABLE = 'Saved to browser, but library search cannot find it yet';

// A reader on a profile whose database has a small disk of its own; ended with the test. Null
// (the test skipped) where no tmpfs can be mounted.
async function readerWithSmallDatabaseDisk(t) {
  const reader = await readerOnTmpfs(t, '128m', { configSize: '16m' });
  // The start-up steps have opened the library database (and made its tables).
  if (reader) assert.ok(existsSync(join(reader.profile.appConfig, 'tavro.db')), 'the library database exists');
  return reader;
}

// Opens the sample and answers its save prompt with "Save file in browser", by a real click.
async function openAndSaveWhole(driver) {
  await driver.executeScript(RECORD_NOTICES);
  await openInPage(driver, fixture(BOOK));
  await driver.wait(() => driver.executeScript("return state.txtPages.length > 2 && !document.getElementById('loading').classList.contains('active')"), 120000, 'the book shown');
  assert.ok(await waitForSaveOffer(driver), 'the save prompt');
  const button = await driver.wait(async () => {
    const [found] = await driver.findElements(By.id('save-btn-local'));
    return found && (await found.isDisplayed()) ? found : null;
  }, 30000, 'the prompt\'s "Save file in browser"');
  await button.click();
}

async function noticeShown(driver, start, what) {
  let seen = [];
  await driver
    .wait(async () => (seen = await driver.executeScript('return window.__notices')).some((n) => n.startsWith(start)), 60000)
    .catch((err) => {
      throw new Error(`${what}: ${JSON.stringify(seen)}; ${err.message}`);
    });
  return seen;
}

test('a record the full database refuses leaves no book file behind', { timeout: 300000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const reader = await readerWithSmallDatabaseDisk(t);
  if (!reader) return;
  const { driver, profile } = reader;
  fillDisk(profile.config);
  await openAndSaveWhole(driver);
  const notices = await noticeShown(driver, 'Save failed: ', 'the failed save told');
  assert.ok(!notices.some((n) => n.includes('✓')), `nothing claimed success: ${notices.join(' | ')}`);
  assert.equal(await driver.executeScript('return state._libId'), null);
  const books = join(profile.appData, 'books');
  assert.deepEqual(existsSync(books) ? readdirSync(books) : [], [], 'no book file without its record');
});

test('a book whose search text the full database refuses is saved, said to be unsearchable, and gets its text at the next opening', { timeout: 300000 }, async (t) => {
  if (skipWithoutFixtures(t)) return;
  const reader = await readerWithSmallDatabaseDisk(t);
  if (!reader) return;
  const { profile } = reader;
  let { driver } = reader;
  // Room for the record, not for the book's text (half a million characters).
  const freeSpace = fillDisk(profile.config);
  freeSpace.leave(256 * 1024);
  await openAndSaveWhole(driver);
  const notices = await noticeShown(driver, UNSEARCHABLE, 'the unsearchable book told');
  assert.ok(!notices.includes('Saved to browser ✓'), `no plain success: ${notices.join(' | ')}`);
  const id = await driver.executeScript('return state._libId');
  assert.ok(id, 'the book is in the library');
  assert.equal(await driver.executeScript('return libGet(arguments[0]).then((r) => r?._nativeFs)', id), true);
  assert.equal(await driver.executeScript('return TavroFullTexts.list().then((ids) => ids.includes(arguments[0]))', id), false);

  // Room again; after a restart the book is opened from its card, and its text is stored then.
  freeSpace();
  driver = await reader.restart();
  await driver.executeScript('toggleLibrary()');
  const card = await driver.wait(async () => {
    const [found] = await driver.findElements(By.css(`.lib-card[data-book-id="${id}"]`));
    return found && (await found.isDisplayed()) ? found : null;
  }, 30000, 'the book\'s card');
  await driver.actions({ async: true }).move({ origin: card }).click().perform();
  await driver.wait(() => driver.executeScript('return state._libId === arguments[0] && state.txtPages.length > 2', id), 120000, 'the book opened');
  await driver.wait(
    () => driver.executeScript('return TavroFullTexts.count([arguments[0]], "Netherfield").then((found) => found.has(arguments[0]))', id),
    60000,
    'the book found by library search',
  );
});
