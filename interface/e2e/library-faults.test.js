// Library books in the real window, kept in one profile across a restart: a book whose file comes
// again through Open (also as a renamed copy), and a comic reopened from its card, resume at their
// stored page; every saved
// book with text has its full-text copy; the card's storage switch asks before deleting the stored
// file and its badge tells what is stored; a filter that leaves nothing says that nothing matches.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { startReader, makeProfile, fixture, fixturesDir, inPage } from './harness.js';
import { pointerClick, openThroughChooser } from './native-chooser.js';

// [file, how it is saved, the page it is left at, how it comes back after the restart]
const BOOKS = [
  { path: 'pdf/pypdf-pdflatex-outline.pdf', save: 'locate', page: 3, back: 'open' },
  { path: 'txt/pride-and-prejudice-pg1342.txt', save: 'local', page: 4, back: 'open' },
  { path: 'cbz/idpf-haruko-manga-nested-natural-sort.cbz', save: 'local', page: 3, back: 'card' },
  // Known by its fingerprint only: the copy has another name, so another name-and-size id.
  { path: 'pdf/pride-and-prejudice-pg1342.pdf', save: 'locate', page: 3, back: 'renamed' },
];
const nameOf = (book) => book.path.split('/').pop();

const js = (driver, script, ...args) => driver.executeScript(script, ...args);

let profile;
const ids = {};

before(() => {
  if (existsSync(fixturesDir)) profile = makeProfile();
});
after(() => profile?.remove());

async function shown(driver, name, page, timeout = 60000) {
  await driver.wait(
    () => js(driver, `return state.fileName === arguments[0] && state.currentPage === arguments[1] && state.totalPages > 1 && !document.getElementById('loading').classList.contains('active')`, name, page),
    timeout,
    `page ${page} of ${name} is shown`,
  );
}

const storedPage = async (driver, id) => (await inPage(driver, 'return (await libGet(args[0]))?.lastPage ?? null;', id));

async function turnTo(driver, name, from, to) {
  const body = await driver.findElement(By.css('body'));
  for (let page = from + 1; page <= to; page += 1) {
    await body.sendKeys(Key.ARROW_RIGHT);
    await shown(driver, name, page);
  }
}

test('books saved through the prompt keep their place and, with text, their full-text copy', async (t) => {
  if (!profile) return t.skip('sample documents not found');
  const run = await startReader({ profile });
  try {
    const { driver } = run;
    for (const book of BOOKS) {
      const name = nameOf(book);
      await openThroughChooser(driver, fixture(book.path));
      await shown(driver, name, 1);
      await pointerClick(driver, book.save === 'local' ? '#save-btn-local' : '#save-btn-locate');
      await driver.wait(() => js(driver, 'return !!state._libId && !state._lastPendingSave'), 20000, `${name} is saved`);
      ids[name] = await js(driver, 'return state._libId');
      await turnTo(driver, name, 1, book.page);
      await driver.wait(async () => (await storedPage(driver, ids[name])) === book.page, 20000, `${name}: page ${book.page} is stored`);
    }
    // Library-wide search reads the copies: every book with text has one, the comic none.
    const textBooks = BOOKS.filter((b) => !b.path.endsWith('.cbz')).map((b) => ids[nameOf(b)]);
    await driver.wait(
      async () => {
        const listed = await inPage(driver, 'return await TavroFullTexts.list();');
        return Array.isArray(listed) && textBooks.every((id) => listed.includes(id));
      },
      30000,
      'the saved books have their full-text copies',
    );
    const listed = await inPage(driver, 'return await TavroFullTexts.list();');
    assert.equal(listed.includes(ids[nameOf(BOOKS[2])]), false, 'a comic has no text copy');
    const prefix = await inPage(driver, 'return await TavroFullTexts.readPrefix(args[0], 200);', ids[nameOf(BOOKS[1])]);
    assert.match(prefix, /Pride and Prejudice/);
  } finally {
    await run.quit();
  }
});

test('after a restart each book opens at its stored page, however its file arrives', async (t) => {
  if (!profile || !Object.keys(ids).length) return t.skip('the books were not saved');
  const run = await startReader({ profile });
  t.after(() => run.quit());
  const { driver } = run;
  for (const book of BOOKS) {
    let name = nameOf(book);
    if (book.back === 'open') {
      await openThroughChooser(driver, fixture(book.path));
    } else if (book.back === 'renamed') {
      const folder = mkdtempSync(join(tmpdir(), 'tavro-renamed-'));
      t.after(() => rmSync(folder, { recursive: true, force: true }));
      name = `copy of ${name}`;
      copyFileSync(fixture(book.path), join(folder, name));
      await openThroughChooser(driver, join(folder, name));
    } else {
      await pointerClick(driver, '#library-btn');
      await pointerClick(driver, `.lib-card[data-book-id="${ids[nameOf(book)]}"]`);
    }
    await shown(driver, name, book.page);
    await driver.wait(async () => (await js(driver, 'return state._libId')) === ids[nameOf(book)], 20000, `${name} is known as its library book`);
    // The position saves go on from the stored page, not from the first one.
    await turnTo(driver, name, book.page, book.page + 1);
    await driver.wait(async () => (await storedPage(driver, ids[nameOf(book)])) === book.page + 1, 20000, `${name}: the next page is stored`);
  }
});

test('the storage switch of a card asks before deleting the stored file, and its badge tells what is stored', async (t) => {
  if (!profile || !Object.keys(ids).length) return t.skip('the books were not saved');
  const run = await startReader({ profile });
  t.after(() => run.quit());
  const { driver } = run;
  const name = nameOf(BOOKS[1]);
  const id = ids[name];
  const bookFile = join(profile.appData, 'books', id);
  const flags = async () => inPage(driver, 'const r = await libGet(args[0]); return [r.needsReopen, r._nativeFs];', id);
  assert.deepEqual(await flags(), [false, true]);
  await pointerClick(driver, '#library-btn');
  const card = `.lib-card[data-book-id="${id}"]`;
  const badge = () => js(driver, `return document.querySelector(arguments[0] + ' .lib-storage-badge')?.textContent ?? null`, card);
  await driver.wait(async () => (await badge()) !== null, 20000, 'the card is shown');
  assert.equal(await badge(), '💾 SAVED');
  const locationButton = `${card} .lib-storage-row .lib-store-btn:nth-child(2)`;

  // Cancel keeps the stored file.
  await pointerClick(driver, locationButton);
  await driver.wait(() => js(driver, 'return !!document.querySelector(".confirm-layer")'), 20000, 'the question is asked');
  const question = await js(driver, 'return document.querySelector(".confirm-layer .dialog-message").textContent');
  assert.match(question, /^Remove the stored file of ".+"\?/);
  await pointerClick(driver, '.confirm-layer .modal-btn-secondary');
  await driver.wait(() => js(driver, 'return !document.querySelector(".confirm-layer")'), 20000, 'the question is gone');
  assert.deepEqual(await flags(), [false, true]);
  assert.equal(existsSync(bookFile), true, 'the stored file stays');
  assert.equal(await badge(), '💾 SAVED');

  // Confirmed: the file goes, and the badge says the book must be selected.
  await pointerClick(driver, locationButton);
  await pointerClick(driver, '.confirm-layer .modal-btn-primary');
  await driver.wait(async () => (await flags())[0] === true, 20000, 'the record is location only');
  assert.deepEqual(await flags(), [true, false]);
  await driver.wait(() => !existsSync(bookFile), 20000, 'the stored file is deleted');
  await driver.wait(async () => (await badge()) === '📂 SELECT FILE', 20000, 'the badge tells the truth');
});

test('a sort or filter that leaves no book says that nothing matches', async (t) => {
  if (!profile || !Object.keys(ids).length) return t.skip('the books were not saved');
  const run = await startReader({ profile });
  t.after(() => run.quit());
  const { driver } = run;
  await pointerClick(driver, '#library-btn');
  await driver.wait(() => js(driver, 'return document.querySelectorAll(".lib-card").length === arguments[0]', BOOKS.length), 20000, 'the books are listed');
  const sort = await driver.findElement(By.id('lib-sort'));
  await sort.click();
  await sort.findElement(By.css('option[value="shared"]')).click();
  await driver.wait(() => js(driver, 'return !document.getElementById("lib-empty").hidden'), 20000, 'the empty state shows');
  const empty = await js(driver, `const e = document.getElementById('lib-empty');
    return { title: e.querySelector('.lib-empty-title').textContent, add: e.querySelector('.lib-empty-add').hidden };`);
  assert.deepEqual(empty, { title: 'No books match the chosen filter or sort.', add: true });
  await sort.click();
  await sort.findElement(By.css('option[value="recent"]')).click();
  await driver.wait(() => js(driver, 'return document.getElementById("lib-empty").hidden && document.querySelectorAll(".lib-card").length === arguments[0]', BOOKS.length), 20000, 'the books are back');
});
