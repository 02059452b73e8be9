// Reading position and keys inside an EPUB in the real window: a book left in a later section and
// reopened from the library after a restart shows that section and keeps its stored position, and
// after a click in the section's text the arrow keys still turn pages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, inPage, waitForStart, waitForSettings } from './harness.js';

const BOOK = 'epub/pride-and-prejudice-pg1342-epub2-ncx.epub';
const LEFT_AT = 4; // the fourth spine item: the second chapter of the novel

async function ready(run) {
  await run.waitForPage();
  await waitForStart(run.driver, 'return typeof window.loadFile === "function" && !!window.libGet && !!window.TavroNative', 'the page is ready');
  await waitForSettings(run.driver);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
}

const UNTIL = `const until = async (check, ms = 30000) => {
  const end = Date.now() + ms;
  while (Date.now() < end) { if (await check()) return true; await new Promise((r) => setTimeout(r, 50)); }
  return false;
};`;

const shownSection = `(() => {
  const href = state.epubRendition?.currentLocation?.()?.start?.href ?? null;
  const text = document.querySelector('#epub-container iframe')?.contentDocument?.body?.textContent ?? '';
  return { page: state.currentPage, href, text: text.length };
})()`;

test('an EPUB left in a later section reopens there after a restart and keeps its position', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  t.after(() => profile.remove());

  const first = await startProgram({ profile });
  let stored;
  try {
    await ready(first);
    stored = await inPage(
      first.driver,
      `${UNTIL}
       const bytes = await TavroNative.readFile(args[0]);
       loadFile(new File([new Uint8Array(bytes)], args[0].split('/').pop()));
       if (!(await until(() => document.getElementById('save-prompt')?.classList.contains('open')))) return { error: 'no save prompt' };
       document.getElementById('save-btn-local').click();
       if (!(await until(() => state._libId && !state._lastPendingSave))) return { error: 'not saved' };
       goToPage(args[1]);
       if (!(await until(() => state.currentPage === args[1]))) return { error: 'page not reached' };
       const id = state._libId;
       if (!(await until(async () => (await libGet(id))?.lastPage === args[1]))) return { error: 'position not saved' };
       const record = await libGet(id);
       return { id, lastPage: record.lastPage, totalPages: record.totalPages, href: state.epubBook.spine.spineItems[args[1] - 1].href };`,
      fixture(BOOK),
      LEFT_AT,
    );
    assert.equal(stored.error, undefined, stored.error);
    assert.ok(stored.totalPages > LEFT_AT);
  } finally {
    await first.quit();
  }

  const second = await startProgram({ profile });
  t.after(() => second.quit());
  await ready(second);
  const reopened = await inPage(
    second.driver,
    `${UNTIL}
     const seen = new Set();
     const watch = setInterval(() => seen.add(state.currentPage), 20);
     openFromLibrary(args[0]);
     const shown = await until(() => state.epubRendition && state.currentPage === args[1] && ${shownSection}.text > 200);
     // Longer than the position save's wait: nothing may overwrite the stored position meanwhile.
     await until(() => false, 4000);
     clearInterval(watch);
     const record = await libGet(args[0]);
     return { shown, section: ${shownSection}, lastPage: record.lastPage, totalPages: record.totalPages, seen: [...seen] };`,
    stored.id,
    LEFT_AT,
  );
  assert.equal(reopened.error, undefined, reopened.error);
  assert.equal(reopened.shown, true, JSON.stringify(reopened));
  assert.equal(reopened.section.page, LEFT_AT);
  assert.equal(reopened.section.href, stored.href);
  assert.deepEqual([reopened.lastPage, reopened.totalPages], [stored.lastPage, stored.totalPages]);
  assert.equal(Math.round((reopened.lastPage / reopened.totalPages) * 100), Math.round((LEFT_AT / stored.totalPages) * 100));

  // A click in the section's text puts the focus in its frame; the arrows still turn pages there.
  const { driver } = second;
  const frame = await driver.findElement(By.css('#epub-container iframe'));
  await driver.switchTo().frame(frame);
  await driver.findElement(By.css('p')).click();
  await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
  await driver.switchTo().defaultContent();
  await driver.wait(() => driver.executeScript(`return state.currentPage === ${LEFT_AT + 1}`), 15000, 'ArrowRight turned the page');
  await driver.switchTo().frame(await driver.findElement(By.css('#epub-container iframe')));
  await driver.findElement(By.css('p')).click();
  await driver.actions().sendKeys(Key.ARROW_LEFT).perform();
  await driver.switchTo().defaultContent();
  await driver.wait(() => driver.executeScript(`return state.currentPage === ${LEFT_AT}`), 15000, 'ArrowLeft turned back');
});
