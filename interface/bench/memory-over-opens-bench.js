// Opens the five large books (the largest PDF, the largest plain text, an EPUB, a DOCX and an HTML
// book) one after another, three rounds, in the real program, each once its open has settled (its
// save offer made, then put away, its analysis let finish), and prints the web process's
// proportional memory (Pss) after the 5th, 10th and 15th open, and the mean after each round's
// opens. Memory an open leaves behind shows as growth from the 5th on. The reference is the same walk over five small books, four rounds, in
// a program of its own: there nothing is large enough to hide in the noise, so it stays flat unless
// the walk itself holds something.
//   xvfb-run -a node bench/memory-over-opens-bench.js            the table's figures
//   xvfb-run -a node bench/memory-over-opens-bench.js BOOK… [N]  the books opened in turn N times in all (6),
//                                                                Pss after each and what earlier opens left alive
// Needs a display (run under xvfb-run).
import { readFileSync } from 'node:fs';
import { startProgram, fixture, waitForStartupSteps } from '../e2e/harness.js';
import { descendantsNamed, figure } from './figures.js';

const LARGE = [
  'pdf/pride-and-prejudice-pg1342.pdf',
  'txt/middlemarch-pg145.txt',
  'epub/pride-and-prejudice-pg1342-epub2-ncx.epub',
  'docx/pride-and-prejudice-pg1342-pandoc.docx',
  'html/pride-and-prejudice-pg1342-h.htm',
].map(fixture);
const SMALL = [
  'pdf/pypdf-pdflatex-outline.pdf',
  'fb2/pandoc-writer-nested-sections-notes.fb2',
  'epub/epubjs-alice-without-cover-minimal.epub',
  'docx/mammoth-tables.docx',
  'md/pandoc-testsuite.md',
].map(fixture);

function pssMiB(pids) {
  let kb = 0;
  for (const pid of pids) {
    try {
      kb += Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
    } catch {
      // gone
    }
  }
  return kb / 1024;
}

// WebKit frees on its own schedule (the page cannot force a collection), and one reading swings with
// where its collector stands. Memory is read every half second until no new low has come for
// QUIET_READINGS readings (or MAX_READINGS have been taken): the lowest is what the open left held.
const READING_GAP_MS = 500;
const QUIET_READINGS = 12;
const MAX_READINGS = 60;
async function settledPss(pids) {
  const readings = [];
  let lowest = Infinity;
  let sinceLow = 0;
  while (readings.length < MAX_READINGS && sinceLow < QUIET_READINGS) {
    if (readings.length) await new Promise((resolve) => setTimeout(resolve, READING_GAP_MS));
    const reading = pssMiB(pids());
    readings.push(reading);
    // A fall of under 1 MiB is noise, not memory still being given back.
    if (reading < lowest - 1) {
      lowest = reading;
      sinceLow = 0;
    } else {
      lowest = Math.min(lowest, reading);
      sinceLow += 1;
    }
  }
  return { lowest, readings };
}

// Opens the book at `path` in the page and resolves once its open has settled.
async function openSettled(driver, path) {
  const error = await driver.executeAsyncScript(
    `const [path, done] = arguments;
     const name = path.split('/').pop();
     const settled = () => performance.getEntriesByName('tavro-save-offer-settled').filter((m) => m.detail?.name === name).length;
     (async () => {
       const before = settled();
       const bytes = await TavroNative.readFile(path);
       loadFile(new File([new Uint8Array(bytes)], name));
       const start = performance.now();
       while (settled() === before && performance.now() - start < 120000) await new Promise((r) => setTimeout(r, 50));
       window.dismissSavePrompt?.();
       // The work an open leaves for later (its analysis among it) is let finish.
       const quiet = performance.now();
       while (state.nlp == null && performance.now() - quiet < 15000) await new Promise((r) => setTimeout(r, 50));
       return null;
     })().then(done, (e) => done(String(e)));`,
    path,
  );
  if (error) throw new Error(error);
}

// What the page holds that an open could leave behind: its elements, frames and canvas pixels.
const PAGE_COUNTS = `const canvases = [...document.querySelectorAll('canvas')];
  const pixels = canvases.reduce((sum, c) => sum + c.width * c.height, 0);
  // What the earlier opens left alive: weak references to each open's book objects, taken after it
  // settled, read after churning through garbage enough to make the collector run (an idle page
  // collects nothing). The churn grows the heap itself: the memory this walk prints is not a figure.
  const held = (window.__heldProbe ??= []);
  for (let round = 0; round < 3; round += 1) {
    for (let i = 0; i < 40; i += 1) new Array(1 << 20).fill(i);
  }
  const alive = {};
  for (const probe of held) for (const [name, ref] of Object.entries(probe)) if (ref.deref() !== undefined) alive[name] = (alive[name] ?? 0) + 1;
  const take = (name, object) => (object && typeof object === 'object' ? [[name, new WeakRef(object)]] : []);
  held.push(Object.fromEntries([
    ...take('viewerChild', document.getElementById('txt-viewer')?.firstElementChild),
    ...take('epubFrame', document.querySelector('#epub-container iframe')),
    ...take('epubFrameDoc', document.querySelector('#epub-container iframe')?.contentDocument),
    ...take('pdfCanvas', document.querySelector('#canvas-area canvas')),
    ...take('pdfDoc', state.pdfDoc),
    ...take('epubBook', state.epubBook),
    ...take('epubRendition', state.epubRendition),
    ...take('bytes', state.currentAB),
    ...take('file', state.currentFile),
    ...take('txtPages', state.txtPages),
    ...take('chapterTexts', state.chapterTexts),
    ...take('nlp', state.nlp),
  ]));
  return JSON.stringify(alive) + ' alive of earlier opens; ' + document.getElementsByTagName('*').length + ' elements, ' + document.querySelectorAll('iframe').length + ' frames, ' +
    canvases.length + ' canvases of ' + (pixels / 1e6).toFixed(1) + ' Mpx';`;

// Starts the program, opens `books` in turn `opens` times and returns the Pss after each open
// named in `readAfter` (every open when it is null), with the Pss of the window before any book.
async function walk(books, opens, readAfter, label, probe = false) {
  const after = {};
  const run = await startProgram();
  try {
    await run.waitForPage();
    await waitForStartupSteps(run.driver, 240000);
    await run.driver.manage().window().setRect({ width: 1280, height: 900 });
    await run.driver.manage().setTimeouts({ script: 180000 });
    const webProcesses = () => descendantsNamed(run.driverPid, 'WebKitWebProcess');
    after[0] = (await settledPss(webProcesses)).lowest;
    for (let open = 1; open <= opens; open += 1) {
      const path = books[(open - 1) % books.length];
      await openSettled(run.driver, path);
      if (readAfter && !readAfter.includes(open)) continue;
      const { lowest, readings } = await settledPss(webProcesses);
      after[open] = lowest;
      // Only the walk over chosen books, which prints no figure, looks into the page.
      const page = probe ? `; page: ${await run.driver.executeScript(PAGE_COUNTS)}` : '';
      console.log(`${label} open ${open} (${path.split('/').pop()}): web process Pss ${lowest.toFixed(0)} MiB (lowest of ${readings.length} readings, ${Math.min(...readings).toFixed(0)}–${Math.max(...readings).toFixed(0)})${page}`);
    }
  } finally {
    await run.quit();
    run.profile.remove();
  }
  return after;
}

const args = process.argv.slice(2);
const chosen = args.filter((arg) => !/^\d+$/.test(arg)).map((book) => (book.startsWith('/') ? book : fixture(book)));
if (chosen.length) {
  const opens = Number(args.find((arg) => /^\d+$/.test(arg))) || 6;
  await walk(chosen, opens, null, chosen.length > 1 ? 'chosen books,' : 'one book,', true);
} else {
  const large = await walk(LARGE, 15, null, 'large books,');
  const small = await walk(SMALL, 20, [5, 20], 'small books,');
  // One reading stands wherever the collector happened to stand; a round's five (one of each book)
  // together move less, so the last round's mean against the first's is printed beside them.
  const roundMean = (round) => [1, 2, 3, 4, 5].reduce((sum, k) => sum + large[(round - 1) * 5 + k], 0) / 5;
  figure({ what: 'web process memory (Pss), no book open', value: large[0], unit: 'MiB' });
  figure({ what: 'web process Pss after the 5th of 15 large-book opens', value: large[5], unit: 'MiB' });
  figure({ what: '  after the 10th', value: large[10], unit: 'MiB' });
  figure({ what: '  after the 15th, against the 5th', value: large[15], unit: 'MiB', reference: 'after the 5th', refValue: large[5], target: '≤ 1.1×' });
  figure({ what: '  mean after each open of the 3rd round, against the 1st', value: roundMean(3), unit: 'MiB', reference: 'the 1st round', refValue: roundMean(1), target: '≤ 1.1×' });
  figure({ what: 'small books: Pss after the 20th, against the 5th', value: small[20], unit: 'MiB', reference: 'after the 5th', refValue: small[5], note: 'flat: the walk itself holds nothing' });
}
