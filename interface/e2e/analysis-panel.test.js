// The analysis panel in the real window: after a novel opens, the Overview shows its word count
// and the Entities tab lists its heroine.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { By } from 'selenium-webdriver';
import { fixture, fixturesDir, programPath, clearSavePrompt, openInPage, animationsSettled } from './harness.js';
import { readerForFile } from './reader-for-file.js';

const haveFixtures = existsSync(fixturesDir);
const skip = haveFixtures ? false : `sample documents not found at ${fixturesDir}`;
const screenshotDir = process.env.TAVRO_SCREENSHOT_DIR || join(dirname(programPath), 'screenshots');

const { run, js } = readerForFile({ when: haveFixtures });

test('a novel fills the Overview and the Entities tab', { skip, timeout: 180000 }, async () => {
  const path = fixture('txt/pride-and-prejudice-pg1342.txt');
  await openInPage(run.driver, path);
  await run.driver.wait(() => js('return !!state.nlp'), 120000, 'analysis published');
  await clearSavePrompt(run.driver);

  const overview = await js(`return {
    empty: getComputedStyle(document.getElementById('panel-empty')).display,
    content: getComputedStyle(document.getElementById('panel-content')).display,
    words: document.getElementById('m-words').textContent,
    expected: state.nlp.totalTokens.toLocaleString(),
  }`);
  assert.equal(overview.empty, 'none');
  assert.notEqual(overview.content, 'none');
  assert.notEqual(overview.words, '—');
  assert.equal(overview.words, overview.expected);

  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, 'analysis-overview.png'), await run.driver.takeScreenshot(), 'base64');

  await run.driver.findElement(By.xpath("//button[contains(@class,'ptab') and text()='Entities']")).click();
  const names = await js("return [...document.querySelectorAll('#ent-list .ent-name')].map((n) => n.textContent)");
  assert.ok(names.includes('Elizabeth'), `entities: ${names.slice(0, 10).join(', ')}`);
  writeFileSync(join(screenshotDir, 'analysis-entities.png'), await run.driver.takeScreenshot(), 'base64');

  await run.driver.findElement(By.xpath("//button[contains(@class,'ptab') and text()='Themes']")).click();
  assert.ok(await js("return document.querySelectorAll('#theme-clusters .theme-card').length > 0"));
  // Let the theme cards finish fading in before the picture is taken.
  await animationsSettled(run.driver);
  writeFileSync(join(screenshotDir, 'analysis-themes.png'), await run.driver.takeScreenshot(), 'base64');
  await run.driver.findElement(By.xpath("//button[contains(@class,'ptab') and text()='Words']")).click();
  const keywords = await js("return document.querySelectorAll('#kw-list .kw-row').length");
  assert.ok(keywords > 0);
  writeFileSync(join(screenshotDir, 'analysis-words.png'), await run.driver.takeScreenshot(), 'base64');
});
