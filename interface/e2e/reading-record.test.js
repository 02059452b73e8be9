// The reading record in the real window: a library book's session listed once another book opens,
// the resumption card after a restart reopening that book at its page, and printing a TXT and a PDF
// book through a stand-in desktop PDF viewer registered for the profile with a mimeapps.list.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import * as mupdf from 'mupdf';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, inPage, waitForStart, waitForSettings } from './harness.js';
import { installStandInViewer } from './stand-in-viewer.js';

const SAMPLE_PDF = 'pdf/pypdf-pdflatex-outline.pdf';
const SAMPLE_TXT = 'txt/pride-and-prejudice-pg1342.txt';

async function libraryReady(run) {
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings && window.libGet && window.printBook)', 'the page is ready');
  await waitForSettings(run.driver);
  // Every page script below waits on its own conditions, each with a generous limit.
  await run.driver.manage().setTimeouts({ script: 240000 });
}

// Page code: a File from base64 bytes, and a condition wait.
const PAGE_HELPERS = `const [b64, name] = args;
  const bytes = b64 ? Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)) : null;
  const until = async (check, ms = 60000) => {
    const end = Date.now() + ms;
    while (Date.now() < end) { if (check()) return true; await new Promise((r) => setTimeout(r, 50)); }
    return false;
  };
  // The save offer of the file named \`offered\` is settled: a prompt it opens is open by then.
  const offerSettled = (offered) => until(() => performance.getEntriesByName('tavro-save-offer-settled').some((e) => e.detail && e.detail.name === offered));`;

test('a library book’s session is listed with its pages, and after a restart the card reopens it at its page', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const source = readFileSync(fixture(SAMPLE_PDF));
  const id = `outline_pdf_${source.length}`;
  const profile = makeProfile();
  t.after(() => profile.remove());

  const first = await startProgram({ profile });
  try {
    await libraryReady(first);
    const result = await inPage(
      first.driver,
      `${PAGE_HELPERS}
       loadFile(new File([bytes], name));
       if (!(await until(() => document.getElementById('save-prompt').classList.contains('open')))) return { error: 'no save prompt' };
       document.getElementById('save-btn-local').click();
       if (!(await until(() => state._libId === args[2] && !state._lastPendingSave && state.totalPages === 4 && state._sessionStart))) return { error: 'the book was not saved' };
       for (const page of [2, 3]) {
         nextPage();
         if (!(await until(() => state.currentPage === page))) return { error: 'no page turn to ' + page };
       }
       loadSampleText();
       if (!(await until(() => state.fileName === 'Moby-Dick-excerpt.txt' && state._sessionStart))) return { error: 'the sample did not open' };
       await until(() => document.getElementById('session-list').textContent.includes('Moby'));
       await libUpdate(args[2], (r) => ({ ...r, lastOpened: Date.now() - 5 * 60000 }));
       const record = await libGet(args[2]);
       return {
         stored: JSON.parse(localStorage.getItem('tavro_sess_' + args[2])),
         list: [...document.querySelectorAll('#session-list > div')].map((el) => el.className + '|' + el.textContent),
         lastPage: record.lastPage, totalPages: record.totalPages, title: record.title,
       };`,
      source.toString('base64'),
      'outline.pdf',
      id,
    );
    assert.equal(result.error, undefined, result.error);
    assert.equal(result.stored.length, 1);
    const [session] = result.stored;
    assert.deepEqual([session.startPage, session.endPage, session.pages, session.duration, session.bookTitle], [1, 3, 2, 0, 'Outline']);
    // The position flushed at the reset is the first book's, not the next one's.
    assert.deepEqual([result.lastPage, result.totalPages, result.title], [3, 4, 'Outline'], JSON.stringify(result));
    const titleAt = result.list.findIndex((row) => row.startsWith('session-book session-book-link') && row.endsWith('|📖Outline'));
    assert.ok(titleAt > 0, `the first book's title row follows the live one: ${JSON.stringify(result.list)}`);
    assert.match(result.list[titleAt + 1], /^session-row\|.+0 min · p\.3$/);
  } finally {
    await first.quit();
  }

  const second = await startProgram({ profile });
  try {
    await libraryReady(second);
    const resumed = await inPage(
      second.driver,
      `${PAGE_HELPERS}
       const card = document.getElementById('resumption-card');
       if (!(await until(() => card.classList.contains('visible')))) return { error: 'no resumption card' };
       const shown = { title: document.getElementById('res-title').textContent, line: document.getElementById('res-sub').textContent };
       document.getElementById('res-btn').click();
       const hidden = !card.classList.contains('visible');
       await until(() => state._libId === args[2] && state.currentPage === 3);
       return { ...shown, hidden, libId: state._libId, page: state.currentPage };`,
      null,
      null,
      id,
    );
    assert.equal(resumed.error, undefined, resumed.error);
    assert.equal(resumed.title, 'Outline');
    assert.match(resumed.line, /^p\.3\/4 · 75% · .+$/);
    assert.deepEqual([resumed.hidden, resumed.libId, resumed.page], [true, id, 3]);
  } finally {
    await second.quit();
  }
});

async function nextReceived(received, seen, timeout = 90000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    const fresh = readdirSync(received).filter((name) => !name.endsWith('.part') && !seen.has(name));
    if (fresh.length) {
      seen.add(fresh[0]);
      return { name: fresh[0], bytes: readFileSync(join(received, fresh[0])) };
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('the viewer received no file');
}

function firstPageText(bytes) {
  const doc = mupdf.Document.openDocument(bytes, 'application/pdf');
  try {
    const page = doc.loadPage(0);
    const text = page.toStructuredText().asText();
    page.destroy();
    return text;
  } finally {
    doc.destroy();
  }
}

test('Print hands the desktop viewer a text PDF of a TXT book and the bytes of a PDF', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const profile = makeProfile();
  const { received, temp } = installStandInViewer(profile);
  const run = await startProgram({ profile, env: { TMPDIR: temp } });
  t.after(() => run.quit().then(() => profile.remove()));
  await libraryReady(run);
  const seen = new Set();

  const txt = readFileSync(fixture(SAMPLE_TXT));
  const printedTxt = await inPage(
    run.driver,
    `${PAGE_HELPERS}
     const notices = [];
     const notif = document.getElementById('notif');
     new MutationObserver(() => notices.push(notif.textContent)).observe(notif, { childList: true, characterData: true, subtree: true });
     loadFile(new File([bytes], name));
     if (!(await until(() => state.fileName === name && state.fullText.length > 1000 && state._sessionStart, 60000))) return { error: 'the book did not open' };
     await offerSettled(name);
     dismissSavePrompt();
     await printBook();
     return { notices, title: state.bookTitle };`,
    txt.toString('base64'),
    'pride-and-prejudice.txt',
  );
  assert.equal(printedTxt.error, undefined, printedTxt.error);
  assert.ok(printedTxt.notices.includes('Opened in your PDF viewer — press ⌘P / Ctrl+P to print'), JSON.stringify(printedTxt.notices));
  const textCopy = await nextReceived(received, seen);
  assert.ok(textCopy.name.endsWith('.pdf'));
  const words = firstPageText(textCopy.bytes).replace(/\s+/g, ' ');
  assert.match(words, /The Project Gutenberg EBook of Pride and Prejudice, by Jane Austen/);

  const pdf = readFileSync(fixture(SAMPLE_PDF));
  const printedPdf = await inPage(
    run.driver,
    `${PAGE_HELPERS}
     loadFile(new File([bytes], name));
     if (!(await until(() => state.fileName === name && state.pdfDoc && state._sessionStart, 60000))) return { error: 'the PDF did not open' };
     await offerSettled(name);
     dismissSavePrompt();
     // The window's own key handler prints on Ctrl+P.
     document.dispatchEvent(new KeyboardEvent('keydown', { key: 'p', ctrlKey: true, bubbles: true, cancelable: true }));
     return {};`,
    pdf.toString('base64'),
    'outline-copy.pdf',
  );
  assert.equal(printedPdf.error, undefined, printedPdf.error);
  const pdfCopy = await nextReceived(received, seen);
  assert.ok(pdfCopy.bytes.equals(pdf), 'the viewer gets the PDF’s own bytes');

  // Text outside WinAnsi: the page fetches the bundled serif from its own assets and embeds it.
  const greek = await inPage(run.driver, `return Array.from(await _buildTextPdfBytes('Ωμέγα', 'Ωμέγα → Ж “Don’t”'));`);
  assert.equal(greek.error, undefined, greek.error);
  assert.match(firstPageText(new Uint8Array(greek)), /Ωμέγα → Ж “Don’t”/);
});
