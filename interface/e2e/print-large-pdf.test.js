// Printing a large PDF that is not a library book: the program named on the command line with a
// 50 MiB PDF, Ctrl+P pressed in the window, and a stand-in desktop PDF viewer (registered for the
// profile with a mimeapps.list) receives the very same bytes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { startProgram, makeProfile, skipWithoutFixtures, clearSavePrompt, RECORD_NOTICES } from './harness.js';
import { LARGE_PDF_PADDING, installStandInViewer, largePdf, sha256 as sha } from './large-pdf.js';

test('Ctrl+P on a 50 MiB PDF hands the viewer its own bytes', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  const { received, temp } = installStandInViewer(profile);
  const pdf = largePdf();
  assert.ok(pdf.length > LARGE_PDF_PADDING);
  const path = join(profile.home, 'large-scan.pdf');
  writeFileSync(path, pdf);
  const run = await startProgram({ profile, args: [path], env: { TMPDIR: temp } });
  t.after(() => run.quit().then(() => profile.remove()));
  await run.waitForPage();
  await run.driver.wait(
    () => run.driver.executeScript("return !!window.state && state.fileName === 'large-scan.pdf' && !!state.pdfDoc && !!state._sessionStart"),
    180000,
    'the PDF is open',
  );
  await clearSavePrompt(run.driver);
  await run.driver.executeScript(RECORD_NOTICES);
  await run.driver.actions().keyDown(Key.CONTROL).sendKeys('p').keyUp(Key.CONTROL).perform();
  const copied = await run.driver.wait(() => readdirSync(received).find((name) => name.endsWith('.pdf')) ?? false, 180000, 'the viewer got a file');
  const bytes = readFileSync(join(received, copied));
  assert.equal(bytes.length, pdf.length);
  assert.equal(sha(bytes), sha(pdf), 'the viewer gets the PDF’s own bytes');
  await run.driver.wait(
    () => run.driver.executeScript("return window.__notices.includes('Opened in your PDF viewer — press ⌘P / Ctrl+P to print')"),
    60000,
    'the print notice',
  );
});
