// Opens twenty books one after another in the real program (the sample PDF, EPUBs, TXT, HTML,
// Markdown and DOCX in turn), each once its open has settled (its save offer made, then put
// away), and prints the web process's proportional memory (Pss) after the first, fifth, tenth and
// last open beside a blank window's. Memory that an open leaves behind shows as growth after the
// fifth; each figure is the lowest of several readings a few seconds apart. Needs a display (run
// under xvfb-run).
import { readFileSync } from 'node:fs';
import { startProgram, fixture, waitForStartupSteps } from '../e2e/harness.js';
import { descendantsNamed, figure } from './figures.js';

const BOOKS = [
  'pdf/pride-and-prejudice-pg1342.pdf',
  'epub/pride-and-prejudice-pg1342-epub2-ncx.epub',
  'txt/moby-dick-pg2701.txt',
  'html/pride-and-prejudice-pg1342-h.htm',
  'md/pandoc-testsuite.md',
  'docx/pride-and-prejudice-pg1342-pandoc.docx',
  'epub/epubjs-alice-epub3-nav-illustrated.epub',
].map(fixture);
const OPENS = 20;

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

// One reading swings by about ±100 MiB with where the page's garbage collector stands, more than the
// growth this looks for; the lowest of readings over a few seconds is what the open left held.
const READINGS = 10;
const READING_GAP_MS = 500;
async function settledReadings(pids) {
  const readings = [];
  for (let i = 0; i < READINGS; i += 1) {
    if (i) await new Promise((resolve) => setTimeout(resolve, READING_GAP_MS));
    readings.push(pssMiB(pids()));
  }
  return readings;
}

const after = {};
let blank = null;
const run = await startProgram();
try {
  await run.waitForPage();
  await waitForStartupSteps(run.driver, 240000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 180000 });
  const webProcesses = () => descendantsNamed(run.driverPid, 'WebKitWebProcess');
  blank = Math.min(...(await settledReadings(webProcesses)));
  for (let open = 1; open <= OPENS; open += 1) {
    const path = BOOKS[(open - 1) % BOOKS.length];
    const error = await run.driver.executeAsyncScript(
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
         await new Promise((r) => setTimeout(r, 1000));
         return null;
       })().then(done, (e) => done(String(e)));`,
      path,
    );
    if (error) throw new Error(error);
    if ([1, 5, 6, 10, 13, OPENS].includes(open)) {
      const readings = await settledReadings(webProcesses);
      after[open] = Math.min(...readings);
      console.log(`after open ${open} (${path.split('/').pop()}): web process Pss ${after[open].toFixed(0)} MiB (lowest of ${readings.map((r) => r.toFixed(0)).join(', ')})`);
    }
  }
} finally {
  await run.quit();
  run.profile.remove();
}

figure({ what: 'web process memory (Pss), no book open', value: blank, unit: 'MiB' });
figure({ what: 'web process memory (Pss) after the 1st open', value: after[1], unit: 'MiB' });
figure({ what: '  after the 5th', value: after[5], unit: 'MiB' });
figure({ what: '  after the 10th', value: after[10], unit: 'MiB' });
figure({ what: `  after the ${OPENS}th, against the 5th`, value: after[OPENS], unit: 'MiB', reference: 'after the 5th', refValue: after[5], target: '≤ 1.1×' });
// The 6th, 13th and 20th opens are the same book, so these two compare like with like: what each
// round of seven opens leaves held, apart from what one book holds while it is open.
figure({ what: `  after the ${OPENS}th, against the 6th (the same book)`, value: after[OPENS], unit: 'MiB', reference: 'after the 6th', refValue: after[6], target: '≤ 1.1×' });
figure({ what: `  after the ${OPENS}th, against the 13th (the same book)`, value: after[OPENS], unit: 'MiB', reference: 'after the 13th', refValue: after[13] });
