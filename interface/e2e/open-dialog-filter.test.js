// The header's Open button through the desktop's own file chooser (X input on the test display, no
// stub): in a folder that holds a file of no readable kind beside the one to pick, the chooser's
// default filter leaves only the readable one, which the chooser then offers first; picked, it
// reaches the page as a file named after its path's last part and carrying that path. A backup
// file (.tavro) is admitted and goes to the backup import; a book opens in the reader.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { startReader, makeProfile, inPage } from './harness.js';
import { pointerClick, waitForChooser, windowsTitled } from './native-chooser.js';

const BOOK_ID = 'chooser_backup_book_txt_42';
const BACKUP = JSON.stringify({
  _tavro: true,
  version: 3,
  exportedAt: '2026-01-02T03:04:05.000Z',
  appVersion: 'Tavro Reader',
  books: [
    {
      id: BOOK_ID,
      name: 'chooser backup book.txt',
      title: 'Restored Through The Chooser',
      fileType: 'txt',
      size: 42,
      addedAt: 1767323045000,
      lastOpened: 1767323045000,
      lastPage: 1,
    },
  ],
  highlights: [],
  bookmarks: [],
});
const BOOK_TEXT = 'Chosen in the desktop chooser.\n\n'.repeat(40);

function xdotool(...args) {
  try {
    execFileSync('xdotool', args, { stdio: 'ignore' });
  } catch {
    // a window that has just gone
  }
}

/**
 * In the chooser window `id`, goes to `folder` through its location field (Ctrl+L, the path,
 * Return) and then takes the row the chooser selects first in a folder it has opened, with
 * Return, as a person choosing from the list does. A chooser that was not ready for the keys yet
 * gets them again, slower, until it has gone.
 */
async function takeFirstFileIn(driver, id, folder, { attempts = 4 } = {}) {
  const shown = () => windowsTitled('Open').includes(id);
  for (let attempt = 1; attempt <= attempts && shown(); attempt += 1) {
    const pace = String(60 * attempt);
    xdotool('windowfocus', '--sync', id);
    xdotool('key', '--clearmodifiers', '--delay', pace, 'ctrl+l');
    xdotool('type', '--clearmodifiers', '--delay', pace, `${folder}/`);
    xdotool('key', '--clearmodifiers', '--delay', pace, 'Return');
    // The folder's listing arrives apart from the keys: Return is given again, once the last one
    // has visibly not closed the chooser, until it answers with the row it selected. No key is
    // given once it has gone, so none reaches the page.
    for (let press = 1; press <= 5 && shown(); press += 1) {
      xdotool('windowfocus', '--sync', id);
      xdotool('key', '--clearmodifiers', 'Return');
      await driver.wait(async () => !shown(), 3000 * attempt).catch(() => {});
    }
  }
  if (shown()) throw new Error(`the chooser did not answer with a file from ${folder}`);
}

// Each folder holds a file of a kind the reader does not read, named to sort first, and the file
// to pick.
const cases = [
  {
    label: 'a .tavro backup is admitted and goes to the backup import',
    file: 'b-library.tavro',
    content: BACKUP,
    async check(driver, path) {
      const restoreButton = By.xpath("//div[contains(@class,'confirm-layer')]//button[normalize-space()='Restore']");
      await driver.wait(async () => (await driver.findElements(restoreButton)).length > 0, 60000, 'the restore question');
      const restored = await driver.executeScript(
        "return { question: document.querySelector('.confirm-layer').textContent, fileName: state.fileName }",
      );
      assert.match(restored.question, /Restore the backup "b-library\.tavro"\?/);
      assert.equal(restored.fileName, '', 'no book was opened in the reader');
      await pointerClick(driver, restoreButton);
      await driver.wait(
        () => driver.executeScript("return document.getElementById('backup-status')?.textContent.startsWith('✓') || false"),
        60000,
        'the import finished',
      );
      const after = await inPage(
        driver,
        `return { line: document.getElementById('backup-status').textContent, record: await libGet(args[0]) };`,
        BOOK_ID,
      );
      assert.match(after.line, /^✓ Restored \(exported .+\): 1 new book records, 0 updated, 0 highlights, 0 bookmarks, 0 tags$/);
      assert.equal(after.record?.title, 'Restored Through The Chooser');
      assert.ok(path.endsWith('/b-library.tavro'));
    },
  },
  {
    label: 'a book opens in the reader carrying the path it was picked at',
    file: 'b-chosen book.txt',
    content: BOOK_TEXT,
    async check(driver, path) {
      await driver.wait(
        () => driver.executeScript("return state.fileName === 'b-chosen book.txt' && state.totalPages > 0 && !document.getElementById('loading').classList.contains('active')"),
        60000,
        'the book opened',
      );
      const picked = await driver.executeScript(
        'return { name: state.currentFile.name, path: state.currentFile._nativePath, size: state.currentFile.size }',
      );
      assert.deepEqual(picked, { name: 'b-chosen book.txt', path, size: Buffer.byteLength(BOOK_TEXT) });
    },
  },
];

for (const { label, file, content, check } of cases) {
  test(`the Open button's chooser: ${label}`, async (t) => {
    const profile = makeProfile();
    t.after(() => profile.remove());
    const folder = join(profile.home, `pick-${file.replace(/\W+/g, '-')}`);
    mkdirSync(folder);
    writeFileSync(join(folder, 'a-notes.xyz'), 'not a book');
    const path = join(folder, file);
    writeFileSync(path, content);

    const run = await startReader({ profile });
    t.after(() => run.quit());
    const { driver } = run;
    await pointerClick(driver, '#open-btn');
    await takeFirstFileIn(driver, await waitForChooser(driver), folder);
    await check(driver, path);
  });
}
