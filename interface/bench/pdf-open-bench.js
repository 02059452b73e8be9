// Opens the 234-page sample PDF in the real program and prints the time from loadFile to the first
// page drawn, and the time to render single pages afterwards (to painted, and the script's own part
// before the frame, beside what two frames cost on an idle page); beside `mutool draw` on the same
// file when mupdf-tools is installed. Then the resident memory: idle, after 30 page turns, and its
// growth over 200 more. Needs a display (run under xvfb-run).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, fixture, waitForStartupSteps } from '../e2e/harness.js';
import { WAIT_FOR_FIRST_OPEN, WATCH_LONGEST_TASK, descendantsNamed, figure, hasCommand, median, programMemory, timeCommand } from './figures.js';

const BOOK = fixture('pdf/pride-and-prejudice-pg1342.pdf');
if (!existsSync(BOOK)) {
  console.log(`sample PDF not found at ${BOOK}`);
  process.exit(0);
}

let pdfOpenAgain = null;
let warmAfter = null;
let firstOpenLongest = null, settledLongest = null;
let analysisLongest = null;
let drawnDpi = 108;
let pdfOpen = null, pdfRender = null, pdfScript = null, idleFrames = null;
let memoryIdle = null, memoryAfter30 = null, memoryAfter230 = null;
const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative'), 20000);
  // The first open after start-up: once the start-up steps have run, as a person's first open is.
  await waitForStartupSteps(run.driver, 240000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 120000 });
  // A person's first open comes a moment after start-up (the wait is printed).
  warmAfter = await run.driver.executeAsyncScript(WAIT_FOR_FIRST_OPEN);
  console.log(`first open ${warmAfter} ms after the start-up steps`);
  // The cores the page is told it may use (the text workers are counted from it), beside the
  // cores the web process may in fact run on: a run started under taskset passes its own on.
  const toldCores = await run.driver.executeScript('return window.__TAVRO_USABLE_CORES__ ?? null');
  const webCores = descendantsNamed(run.driverPid, 'WebKitWebProcess').map((pid) => {
    try {
      return readFileSync(`/proc/${pid}/status`, 'utf8').match(/^Cpus_allowed_list:\s*(.*)$/m)?.[1] ?? '?';
    } catch {
      return '?';
    }
  });
  console.log(`cores: the page is told ${toldCores}; the web process may run on ${webCores.join(' / ') || '(not found)'}; this bench on ${readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(.*)$/m)?.[1]}`);
  await run.driver.executeScript(WATCH_LONGEST_TASK);
  memoryIdle = programMemory(run.driverPid).rss;
  const figures = await run.driver.executeAsyncScript(
    `const [path, done] = arguments;
     (async () => {
       const bytes = await TavroNative.readFile(path);
       // A file as the open dialog, a drop and the library hand it over: with the bytes the host
       // read kept on it, so the open does not read them back out of the file object.
       const asOpened = () => {
         const made = new File([bytes], 'pride-and-prejudice-pg1342.pdf');
         Object.defineProperty(made, '_readBytes', { value: bytes });
         return made;
       };
       const file = asOpened();
       const shown = () => state.totalPages === 234 && document.querySelector('#canvas-area .pdf-page-wrap canvas')
         && !document.getElementById('loading').classList.contains('active');
       performance.clearMarks();
       __benchWatch.start();
       const t0 = performance.now();
       loadFile(file);
       while (!shown()) await new Promise((r) => setTimeout(r, 5));
       const firstPage = performance.now() - t0;
       const openLongest = __benchWatch.stop();
       __benchWatch.start();
       const steps = performance.getEntriesByType('mark').filter((m) => m.name.startsWith('pdf-open:'))
         .map((m) => [m.name.slice(9), m.startTime - t0]);
       // Each analysis step's own stretch of work (a step's name holds its latest measure only).
       const analysisSteps = performance.getEntriesByType('measure').filter((m) => m.name.startsWith('analysis:'))
         .map((m) => [m.name.slice(9), m.duration]);
       const twoFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       const renders = [], scripts = [], idle = [];
       // The open leaves work behind it (the book's record, its cover, the analysis shown): the
       // page turns are timed once frames come at their idle pace again, three in a row.
       const settleStart = performance.now();
       for (let quiet = 0; quiet < 3 && performance.now() - settleStart < 20000; ) {
         const start = performance.now();
         await twoFrames();
         quiet = performance.now() - start < 150 ? quiet + 1 : 0;
       }
       const settled = performance.now() - settleStart;
       const settleLongest = __benchWatch.stop();
       for (const page of [2, 50, 117, 200, 234]) {
         const start = performance.now();
         await renderPDFPage(page);
         scripts.push(performance.now() - start);
         await twoFrames();
         renders.push(performance.now() - start);
       }
       for (let i = 0; i < 5; i += 1) {
         const start = performance.now();
         await twoFrames();
         idle.push(performance.now() - start);
       }
       // The pixel size the program draws a page at: the reference draws at the same.
       let drawnDpi = null;
       try {
         const canvas = document.querySelector('#canvas-area .pdf-page-wrap canvas');
         const page = state.pdfDoc.loadPage(233);
         const bounds = page.getBounds();
         page.destroy?.();
         drawnDpi = (canvas.width / (bounds[2] - bounds[0])) * 72;
       } catch {}
       // The same pages read one after another on the page's thread, as the open did before workers.
       const doc = mupdf.Document.openDocument(state.currentAB, 'application/pdf');
       const readStart = performance.now();
       for (let i = 0; i < doc.countPages(); i += 1) {
         const page = doc.loadPage(i);
         const text = page.toStructuredText();
         text.asText();
         text.destroy();
         page.destroy();
       }
       const pageThreadText = performance.now() - readStart;
       doc.destroy();
       // The same book opened again, its engine now warm on every thread.
       performance.clearMarks();
       const again = performance.now();
       loadFile(asOpened());
       await new Promise((r) => setTimeout(r, 0));
       while (!shown()) await new Promise((r) => setTimeout(r, 5));
       const secondOpen = performance.now() - again;
       const secondSteps = performance.getEntriesByType('mark').filter((m) => m.name.startsWith('pdf-open:'))
         .map((m) => [m.name.slice(9), m.startTime - again]);
       return { firstPage, openLongest, settleLongest, analysisSteps, settled, renders, scripts, idle, steps, pageThreadText, secondOpen, secondSteps, drawnDpi };
     })().then(done, (e) => done({ error: String(e) }));`,
    BOOK,
  );
  if (figures.error) throw new Error(figures.error);
  console.log(`open to first page (text extraction and analysis included): ${figures.firstPage.toFixed(0)} ms`);
  // Each step's time since the one before it (the first since loadFile was called).
  const stepTimes = (marks) => marks.map(([name, at], i) => `${name} ${(at - (i ? marks[i - 1][1] : 0)).toFixed(0)}`).join(', ');
  console.log(`open steps, ms since the step before: ${stepTimes(figures.steps)}`);
  console.log(`analysis steps of the first open, ms each: ${figures.analysisSteps.map(([name, ms]) => `${name} ${ms.toFixed(0)}`).join(', ')}`);
  // The tokens' lemmas, the chapter statistics, the entities and the arc give the thread back every
  // few milliseconds: their measures span many slices, so the longest single stretch is that of the
  // other steps.
  const SLICED = new Set(['tokens', 'chapters', 'entities', 'sentiment']);
  const unsliced = figures.analysisSteps.filter(([name]) => !SLICED.has(name));
  analysisLongest = unsliced.length ? Math.max(...unsliced.map(([, ms]) => ms)) : null;
  console.log(`open again (engine warm): ${figures.secondOpen.toFixed(0)} ms; steps: ${stepTimes(figures.secondSteps)}`);
  const at = Object.fromEntries(figures.steps);
  if (at.engine !== undefined && (at.workers ?? at['page-thread']) !== undefined) {
    console.log(`whole text read during the open (from the check's open to the last page): ${((at.workers ?? at['page-thread']) - at.engine).toFixed(0)} ms; ` +
      `the same pages read afterwards on the page's thread alone: ${figures.pageThreadText.toFixed(0)} ms`);
  }
  console.log(`frames at their idle pace again ${figures.settled.toFixed(0)} ms after the first page`);
  console.log(`page renders to painted (pages 2, 50, 117, 200, 234): ${figures.renders.map((ms) => ms.toFixed(0)).join(', ')} ms`);
  pdfOpenAgain = figures.secondOpen;
  if (Number.isFinite(figures.drawnDpi) && figures.drawnDpi > 0) drawnDpi = Math.round(figures.drawnDpi * 10) / 10;
  console.log(`the program draws a page at ${drawnDpi} dpi (its canvas pixels per inch of the page)`);
  pdfOpen = figures.firstPage;
  firstOpenLongest = figures.openLongest;
  settledLongest = figures.settleLongest;
  console.log(`  of which the script before the frame: ${figures.scripts.map((ms) => ms.toFixed(0)).join(', ')} ms; two frames on an idle page: ${figures.idle.map((ms) => ms.toFixed(0)).join(', ')} ms`);
  pdfRender = median(figures.renders);
  pdfScript = median(figures.scripts);
  idleFrames = median(figures.idle);
  // Page turns: resident memory after 30, then whether 200 more make it grow.
  const turn = (count) => run.driver.executeAsyncScript(
    `const [count, done] = arguments;
     (async () => { for (let i = 0; i < count; i += 1) { await renderPDFPage(1 + (i % 234)); } })().then(() => done(null), (e) => done(String(e)));`, count);
  await turn(30);
  memoryAfter30 = programMemory(run.driverPid).rss;
  await turn(200);
  memoryAfter230 = programMemory(run.driverPid).rss;
} finally {
  await run.quit();
  run.profile.remove();
}

let mutoolText = null, mutoolDraw = null;
if (hasCommand('mutool')) {
  const out = mkdtempSync(join(tmpdir(), 'tavro-mutool-'));
  mutoolText = median([0, 1, 2].map(() => timeCommand('mutool', ['draw', '-q', '-F', 'txt', '-o', join(out, 'all.txt'), BOOK])));
  const ms = timeCommand('mutool', ['draw', '-q', '-r', String(drawnDpi), '-o', join(out, 'page-%d.png'), BOOK, '2,50,117,200,234']);
  mutoolDraw = ms / 5;
  console.log(`mutool: whole text ${mutoolText.toFixed(0)} ms; draw at the program's ${drawnDpi} dpi ${mutoolDraw.toFixed(0)} ms a page`);
  rmSync(out, { recursive: true, force: true });
} else {
  console.log('mutool (mupdf-tools) not installed: no native comparison');
}
figure({ what: 'P&P PDF (234 pages) open → first page', value: pdfOpen, reference: 'mutool whole-text extraction', refValue: mutoolText, target: '≤ 3×', note: warmAfter === null ? '' : `opened ${warmAfter} ms after the start-up steps` });
figure({ what: '  longest task during that first open', value: firstOpenLongest, target: '≤ 200 ms' });
figure({ what: '  longest task after page 1 until frames come at their idle pace', value: settledLongest, target: '≤ 200 ms' });
figure({ what: '  its longest analysis step (thread held, one stretch)', value: analysisLongest, target: '≤ 50 ms' });
figure({ what: '  the same PDF opened again (engine warm)', value: pdfOpenAgain, reference: 'mutool whole-text extraction', refValue: mutoolText, target: '≤ 2×' });
// The heavy LaTeX sample of the issue's table is not among the shared samples: its row says so.
figure({ what: 'GeoTopo PDF (heavy LaTeX, 117 pages) first open', value: null, reference: 'mutool whole-text extraction', target: '≤ 3×', note: 'no such sample in the shared fixtures' });
figure({ what: 'PDF page render to painted (text layer included)', value: pdfRender, reference: 'mutool draw raster + PNG at the same pixel size', refValue: mutoolDraw, target: '≤ 1.5×', note: 'median of 5 pages' });
figure({ what: '  of which the script before the frame', value: pdfScript, reference: 'mutool draw raster + PNG', refValue: mutoolDraw, note: 'median of 5 pages' });
figure({ what: '  two frames on an idle page (the wait for painted)', value: idleFrames, note: 'median of 5' });
figure({ what: 'resident memory (host + web process) idle', value: memoryIdle, unit: 'MiB' });
figure({ what: 'resident memory after the PDF and 30 page turns', value: memoryAfter30, unit: 'MiB' });
figure({ what: '  growth over 200 more page turns', value: memoryAfter230 - memoryAfter30, unit: 'MiB' });
