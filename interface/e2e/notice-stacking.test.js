// Notices in front of the library window, in an 800 × 600 window: what the library window's own
// controls report is seen above the window, not hidden behind it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { By, Key } from 'selenium-webdriver';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, waitForReader, makeProfile } from './harness.js';

let run;

before(async () => {
  // A profile that has seen the first-run tip, so that no notice of the start comes in between.
  const profile = makeProfile();
  mkdirSync(profile.appData, { recursive: true });
  writeFileSync(join(profile.appData, 'tavro-settings.json'), JSON.stringify({ tavro_seen: '1' }));
  run = await startProgram({ profile });
  await waitForReader(run);
  await run.driver.manage().window().setRect({ width: 800, height: 600 });
  await run.driver.wait(() => run.driver.executeScript('return window.innerWidth <= 800'), 10000, 'the 800 × 600 window');
  // The library window shows its folder control once the folders' operations are in place.
  await run.driver.wait(() => run.driver.executeScript("return typeof window.libCreateFolder === 'function'"), 20000, 'the folder operations');
});

after(async () => {
  if (run) await run.quit().then(() => run.profile.remove());
});

const js = (script, ...args) => run.driver.executeScript(script, ...args);

// Each notice as it is shown: the element a pointer would meet at its centre (with the notice
// taking pointer input for the moment of the probe: it lets the pointer through otherwise, so a
// plain probe would always look past it), its place and its look once faded in (read with the fade
// set aside for the moment of the probe: under software rendering on a busy machine the fade may
// not have run when the notice is already hidden again). Taken in the page, so a busy machine
// cannot make the test look too late.
const watchNotices = () =>
  js(`window.__noticesSeen = [];
      const notice = document.getElementById('notif');
      let last = null;
      new MutationObserver(() => {
        if (!notice.classList.contains('show') || notice.textContent === last) return;
        last = notice.textContent;
        const box = notice.getBoundingClientRect();
        notice.style.pointerEvents = 'auto';
        notice.style.transition = 'none';
        const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        const style = getComputedStyle(notice);
        const look = { visibility: style.visibility, display: style.display, opacity: Number(style.opacity) };
        notice.style.pointerEvents = '';
        notice.style.transition = '';
        window.__noticesSeen.push({
          text: notice.textContent,
          topmost: hit === notice || notice.contains(hit),
          hit: hit ? (hit.id || hit.className || hit.tagName) : null,
          inWindow: box.width > 0 && box.height > 0 && box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth,
          visible: look.visibility === 'visible' && look.display !== 'none' && look.opacity === 1,
          libraryOpen: document.getElementById('library-modal').classList.contains('open'),
        });
      }).observe(notice, { attributes: true, attributeFilter: ['class'], childList: true, characterData: true, subtree: true });`);

async function waitForNotice(text) {
  try {
    await run.driver.wait(() => js('return window.__noticesSeen.some((seen) => seen.text === arguments[0])', text), 15000);
  } catch {
    const state = await js(`const n = document.getElementById('notif');
      return { seen: window.__noticesSeen, text: n.textContent, classes: n.className, opacity: getComputedStyle(n).opacity }`);
    assert.fail(`the notice "${text}" was not seen: ${JSON.stringify(state)}`);
  }
  return js('return window.__noticesSeen.find((seen) => seen.text === arguments[0])', text);
}

test('a notice of the library window shows above it', async () => {
  await watchNotices();
  await run.driver.findElement(By.id('library-btn')).click();
  await run.driver.wait(() => js("return document.getElementById('library-modal').classList.contains('open') && !!document.querySelector('#library-modal .lib-foot-clear')"), 15000, 'the library window');

  await run.driver.findElement(By.css('#library-modal .lib-foot-clear')).click();
  const cleared = await waitForNotice('Library is already empty');
  assert.deepEqual(
    { topmost: cleared.topmost, visible: cleared.visible, inWindow: cleared.inWindow, libraryOpen: cleared.libraryOpen },
    { topmost: true, visible: true, inWindow: true, libraryOpen: true },
    `the notice is covered by ${cleared.hit}`,
  );
});

test('a notice shows above the library window after its folder prompt', async () => {
  // The notice fades in again only once the last one has gone.
  await run.driver.wait(() => js("return !document.getElementById('notif').classList.contains('show')"), 15000, 'the last notice gone');
  const folderButton = await run.driver.findElement(By.css('#library-modal .lib-foot-folder'));
  const shown = await js(`const b = document.querySelector('#library-modal .lib-foot-folder'); const r = b.getBoundingClientRect();
    return !b.hidden && r.width > 0 && r.height > 0 && r.bottom <= innerHeight`);
  assert.equal(shown, true, 'the New folder button shows');
  await folderButton.click();
  const field = await run.driver.wait(
    () => run.driver.findElements(By.css('#inline-input-dialog input')).then((found) => found[0]),
    10000,
    'the folder name prompt',
  );
  await run.driver.wait(() => js("return document.activeElement === document.querySelector('#inline-input-dialog input')"), 5000);
  await field.clear();
  await field.sendKeys('Reading group', Key.ENTER);
  const created = await waitForNotice('Folder "Reading group" created — drag books into it or right-click a book');
  assert.deepEqual(
    { topmost: created.topmost, visible: created.visible, inWindow: created.inWindow, libraryOpen: created.libraryOpen },
    { topmost: true, visible: true, inWindow: true, libraryOpen: true },
    `the notice is covered by ${created.hit}`,
  );
});
