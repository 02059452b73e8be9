// Settings across a restart in the same profile when local storage's own copy lost the last saves
// (a full disk takes them in memory only) while the settings file kept them: at the next start the
// file's values win, a setting the file no longer holds is gone, and the file's save mark is never
// put below what it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { startReader, makeProfile, animationsSettled } from './harness.js';

// The user picks a theme in the typography drawer.
async function pickTheme(driver, title) {
  await driver.findElement(By.id('type-drawer-btn')).click();
  const swatch = await driver.findElement(By.css(`.theme-swatch[title="${title}"]`));
  await driver.wait(until.elementIsVisible(swatch), 30000, 'the drawer open');
  await animationsSettled(driver);
  await swatch.click();
}

function readSettings(file) {
  try {
    return JSON.parse(readFileSync(file, 'utf8'));
  } catch {
    return null; // being written
  }
}

test('a settings file newer than local storage wins at the next start, removals included', { timeout: 300000 }, async (t) => {
  const profile = makeProfile();
  let run = null;
  // Whichever run is current when the test ends is closed.
  t.after(async () => {
    await run?.quit();
    profile.remove();
  });
  const file = join(profile.appData, 'tavro-settings.json');

  // First run: the user picks the dark theme; two more settings are kept.
  run = await startReader({ profile });
  const { driver } = run;
  await pickTheme(driver, 'Dark');
  await driver.executeScript("localStorage.setItem('tavro_reading_list', '[\"kept\"]'); localStorage.setItem('tavro_removed_later', 'x')");
  await driver.wait(() => readSettings(file)?.tavro_removed_later === 'x' && readSettings(file)?.tavro_theme === 'dark', 60000, 'the settings reached the file');
  await run.quit();

  // Later saves reached only the file: the theme changed to sepia, the reading list was emptied
  // and one setting removed. Local storage's copy still holds the older values.
  const saved = readSettings(file);
  const mark = Number(saved.tavro_settings_mark) + 5;
  delete saved.tavro_removed_later;
  writeFileSync(file, JSON.stringify({ ...saved, tavro_theme: 'sepia', tavro_reading_list: '[]', tavro_settings_mark: mark }));

  run = await startReader({ profile });
  const now = await run.driver.executeScript(`return {
    theme: document.documentElement.getAttribute('data-theme'),
    list: localStorage.getItem('tavro_reading_list'),
    removed: localStorage.getItem('tavro_removed_later'),
  }`);
  assert.deepEqual(now, { theme: 'sepia', list: '[]', removed: null });
  // The next save counts on from the file's mark.
  await pickTheme(run.driver, 'Dark');
  await run.driver.wait(() => readSettings(file)?.tavro_theme === 'dark', 60000, 'the new theme reached the file');
  const after = readSettings(file);
  assert.ok(after.tavro_settings_mark > mark, `mark ${after.tavro_settings_mark} above ${mark}`);
  assert.equal(after.tavro_removed_later, undefined, 'the removed setting did not come back');
  await run.quit();

  // A third start finds both sides agreeing.
  run = await startReader({ profile });
  assert.equal(await run.driver.executeScript("return document.documentElement.getAttribute('data-theme')"), 'dark');
  assert.equal(await run.driver.executeScript("return localStorage.getItem('tavro_removed_later')"), null);
});
