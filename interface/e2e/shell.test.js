// The interface shell in the real window: settings restored from the store file after lost local
// storage, the three themes, notices, the loading overlay and the two dialogs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { startProgram, makeProfile, projectRoot, inPage, waitForStartupSteps, animationsSettled, waitForStart, waitForSettings } from './harness.js';

const screenshotDir = join(projectRoot, 'build', 'screenshots');

async function appReady(run) {
  await run.waitForPage();
  await waitForStart(run.driver, 'return typeof window.notify === "function" && !!window.TavroNative', 'the page is ready');
  await waitForSettings(run.driver);
  await waitForStartupSteps(run.driver);
}

test('with local storage wiped, the settings come back from the store file, which stays unchanged', async (t) => {
  const profile = makeProfile();
  t.after(() => profile.remove());
  mkdirSync(profile.appData, { recursive: true });
  const file = join(profile.appData, 'tavro-settings.json');
  const highlights = JSON.stringify([{ id: 'h1', text: 'a truth universally acknowledged', color: 'yellow', page: 1 }]);
  const saved = JSON.stringify({ tavro_seen: '1', tavro_theme: 'dark', tavro_font_size: '22', tavro_highlights: highlights });
  writeFileSync(file, saved);

  const run = await startProgram({ profile });
  t.after(() => run.quit());
  await appReady(run);
  const restored = await run.driver.executeScript(`return {
    theme: document.documentElement.getAttribute('data-theme'),
    fontSize: window.state.fontSize,
    highlights: window.state.highlights.length,
  }`);
  assert.deepEqual(restored, { theme: 'dark', fontSize: 22, highlights: 1 });
  // The store applies the mirrored writes in order: once a probe written after start-up has come
  // and gone, any write that start-up made would be in the file.
  const stored = () => {
    try {
      return JSON.parse(readFileSync(file, 'utf8'));
    } catch {
      return null; // being written
    }
  };
  await run.driver.executeScript("localStorage.setItem('tavro_write_probe', '1')");
  await run.driver.wait(() => stored()?.tavro_write_probe === '1', 60000, 'the probe reached the store file');
  await run.driver.executeScript("localStorage.removeItem('tavro_write_probe')");
  await run.driver.wait(() => { const now = stored(); return !!now && !('tavro_write_probe' in now); }, 60000, 'the probe left the store file');
  // Every mirrored save also stores its running mark: the probe's two saves are the only ones, so
  // the mark is 2 and start-up wrote nothing.
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { ...JSON.parse(saved), tavro_settings_mark: 2 });
});

test('the three themes', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await appReady(run);
  await run.driver.manage().window().setRect({ width: 1280, height: 800 });
  mkdirSync(screenshotDir, { recursive: true });
  const backgrounds = {};
  for (const theme of ['light', 'sepia', 'dark']) {
    await run.driver.executeScript('window.setTheme(arguments[0])', theme);
    await animationsSettled(run.driver);
    backgrounds[theme] = await run.driver.executeScript('return getComputedStyle(document.body).backgroundColor');
    writeFileSync(join(screenshotDir, `theme-${theme}.png`), await run.driver.takeScreenshot(), 'base64');
  }
  assert.equal(new Set(Object.values(backgrounds)).size, 3, JSON.stringify(backgrounds));
  assert.equal(await run.driver.executeScript('return localStorage.getItem("tavro_theme")'), 'dark');
});

test('a notice and the loading overlay appear and go', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await appReady(run);
  const { driver } = run;
  await driver.executeScript('window.notify("Saved ✓")');
  const notice = await driver.findElement(By.id('notif'));
  assert.equal(await driver.executeScript('return document.getElementById("notif").textContent'), 'Saved ✓');
  assert.match(await notice.getAttribute('class'), /\bshow\b/);
  await driver.wait(async () => !/\bshow\b/.test(await notice.getAttribute('class')), 5000);

  await driver.executeScript('window.showLoading("Opening file…")');
  const overlay = await driver.findElement(By.id('loading'));
  assert.match(await overlay.getAttribute('class'), /\bactive\b/);
  await driver.executeScript('window.hideLoading()');
  assert.doesNotMatch(await overlay.getAttribute('class'), /\bactive\b/);
});

test('the confirm and inline-input dialogs return what the user chose', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await appReady(run);
  const { driver } = run;
  await driver.executeScript(`window.__answers = [];
    window.showConfirm('Delete this book?', () => window.__answers.push('confirmed'));`);
  await driver.findElement(By.css('#confirm-dialog .modal-btn-secondary')).click();
  await driver.executeScript(`window.showConfirm('Delete this book?', () => window.__answers.push('confirmed'));`);
  await driver.findElement(By.css('#confirm-dialog .modal-btn-primary')).click();

  await driver.executeScript(`window.showInlineInput('Folder name', 'Reading', (value) => window.__answers.push(value));`);
  const field = await driver.findElement(By.css('#inline-input-dialog input'));
  await field.sendKeys(Key.END, ' list');
  await driver.findElement(By.css('#inline-input-dialog .modal-btn-primary')).click();
  assert.deepEqual(await driver.executeScript('return window.__answers'), ['confirmed', 'Reading list']);
  assert.equal(await driver.executeScript('return document.getElementById("confirm-dialog")'), null);
});

test('the font choices give different faces from the bundled fonts, with no network request', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await appReady(run);
  const result = await inPage(
    run.driver,
    `const text = 'Quite a hazy morning, jumping over 1234567890 — fifty wizards boxed quickly.\\n\\n'.repeat(40);
     loadFile(new File([text], 'faces.txt'));
     const until = async (check, ms = 30000) => {
       const end = Date.now() + ms;
       while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
       return false;
     };
     if (!(await until(() => document.querySelector('#txt-viewer p')))) return { error: 'no text page' };
     if (typeof window.dismissSavePrompt === 'function') window.dismissSavePrompt();
     const widths = {};
     for (const button of document.querySelectorAll('#font-family-row .font-opt')) {
       setFont(button.dataset.font, button);
       await until(() => document.querySelector('#txt-viewer p'));
       await document.fonts.ready;
       const paragraph = document.querySelector('#txt-viewer p');
       const probe = document.createElement('span');
       probe.textContent = 'Quite a hazy morning, jumping over 1234567890';
       paragraph.appendChild(probe);
       widths[button.dataset.font] = { width: probe.getBoundingClientRect().width, family: getComputedStyle(probe).fontFamily };
       probe.remove();
     }
     // The interface's own faces load too (its sans and mono).
     await document.fonts.load('14px "IBM Plex Sans"');
     await document.fonts.load('500 12px "IBM Plex Mono"');
     await document.fonts.load('italic 18px "Lora"');
     const loaded = [...new Set([...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family.replace(/["']/g, '')))].sort();
     const remote = performance.getEntriesByType('resource').map((e) => e.name).filter((name) => /^https?:/i.test(name));
     return { widths, loaded, remote };`,
  );
  assert.equal(result.error, undefined, result.error);
  assert.deepEqual(result.loaded, ['IBM Plex Mono', 'IBM Plex Sans', 'Lora']);
  assert.deepEqual(result.remote, []);
  const widths = Object.values(result.widths).map((w) => Math.round(w.width * 10));
  assert.equal(new Set(widths).size, 4, `four different faces: ${JSON.stringify(result.widths)}`);
  assert.match(result.widths['IBM Plex Sans'].family, /sans-serif$/);
});
