// Printing a large PDF that is not a library book: the program named on the command line with a
// 50 MiB PDF, Ctrl+P pressed in the window, and a stand-in desktop PDF viewer (registered for the
// profile with a mimeapps.list) receives the very same bytes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { chmodSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import * as mupdf from 'mupdf';
import { Key } from 'selenium-webdriver';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, clearSavePrompt } from './harness.js';

const PADDING = 50 * 1024 * 1024;

// A real PDF of the sample's pages carrying 50 MiB of incompressible bytes in a stream of its own.
function largePdf() {
  const doc = mupdf.Document.openDocument(readFileSync(fixture('pdf/pypdf-pdflatex-outline.pdf')), 'application/pdf').asPDF();
  const padding = doc.addRawStream(randomBytes(PADDING), {});
  doc.getTrailer().get('Root').put('PieceInfo', padding);
  const bytes = Buffer.from(doc.saveToBuffer('').asUint8Array());
  doc.destroy();
  return bytes;
}

function installFakeViewer(profile) {
  const received = join(profile.home, 'received');
  mkdirSync(received, { recursive: true });
  const script = join(profile.home, 'fake-viewer.sh');
  // Copied under a temporary name first, so a half-written copy is never read.
  writeFileSync(script, `#!/bin/sh\nout="${received}/$(date +%s%N)-$(basename "$1")"\ncp "$1" "$out.part" && mv "$out.part" "$out"\n`);
  chmodSync(script, 0o755);
  const applications = join(profile.data, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    join(applications, 'tavro-fake-viewer.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake PDF viewer\nExec=${script} %f\nMimeType=application/pdf;\nNoDisplay=true\n`,
  );
  writeFileSync(join(profile.config, 'mimeapps.list'), '[Default Applications]\napplication/pdf=tavro-fake-viewer.desktop\n');
  const temp = join(profile.home, 'tmp');
  mkdirSync(temp, { recursive: true });
  return { received, temp };
}

const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');

test('Ctrl+P on a 50 MiB PDF hands the viewer its own bytes', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  const { received, temp } = installFakeViewer(profile);
  const pdf = largePdf();
  assert.ok(pdf.length > PADDING);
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
  await run.driver.executeScript(`window.__notices = [];
    const notif = document.getElementById('notif');
    new MutationObserver(() => window.__notices.push(notif.textContent)).observe(notif, { childList: true, characterData: true, subtree: true });`);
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
