// A book open and nobody touching the window: the web process's CPU over 30 s, beside a blank
// WebKit window (MiniBrowser) left alone for the same time, and over the 30 s after. Target: at
// most 2 % of a core at rest.
// Needs a display (run under xvfb-run).
import { startProgram, fixture, waitForStartupSteps } from '../e2e/harness.js';
import { cpuSeconds, descendantsNamed, figure, startBlankWebKit } from './figures.js';

const QUIET_MS = 30000;
const BOOK = fixture('txt/pride-and-prejudice-pg1342.txt');
const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function idleShare(driverPid) {
  const pids = descendantsNamed(driverPid, 'WebKitWebProcess');
  const before = cpuSeconds(pids);
  await pause(QUIET_MS);
  return ((cpuSeconds(pids) - before) / (QUIET_MS / 1000)) * 100;
}

let program = null;
let later = null;
const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative'), 20000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 300000 });
  // Idle is the steady state: the start-up steps (and the work they start ahead of need) are over.
  await waitForStartupSteps(run.driver);
  const error = await run.driver.executeAsyncScript(
    `const [path, done] = arguments;
     (async () => {
       const bytes = await TavroNative.readFile(path);
       loadFile(new File([bytes], 'pride-and-prejudice.txt'));
       while (!(state.fileName === 'pride-and-prejudice.txt' && state.nlp && state._sessionStart)) await new Promise((r) => setTimeout(r, 50));
       window.dismissSavePrompt?.();
       // The open's own work done: frames at their idle pace, three in a row.
       const twoFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       for (let quiet = 0; quiet < 3; ) {
         const start = performance.now();
         await twoFrames();
         quiet = performance.now() - start < 150 ? quiet + 1 : 0;
       }
     })().then(() => done(null), (e) => done(String(e)));`,
    BOOK,
  );
  if (error) throw new Error(error);
  program = await idleShare(run.driverPid);
  later = await idleShare(run.driverPid);
} finally {
  await run.quit();
  run.profile.remove();
}

let blank = null;
const reference = await startBlankWebKit({});
try {
  await reference.driver.get('about:blank');
  await pause(2000);
  blank = await idleShare(reference.driverPid);
} finally {
  await reference.quit();
}
console.log(`web process CPU with a book open and no input, over ${QUIET_MS / 1000} s: ${program.toFixed(1)} % of a core; blank WebKit window ${blank.toFixed(1)} %`);
console.log(`the next ${QUIET_MS / 1000} s with no input: ${later.toFixed(1)} % of a core`);
// The first stretch still holds the work an open leaves behind it (the analysis panel's later
// steps, the record); the second is the reader at rest.
figure({ what: `a book open, no input: web process CPU over the first ${QUIET_MS / 1000} s`, value: program, unit: '% of a core', reference: 'a blank WebKit window, same time', refValue: blank });
figure({ what: `  over the next ${QUIET_MS / 1000} s`, value: later, unit: '% of a core', reference: 'a blank WebKit window, same time', refValue: blank, target: '≤ 2 %' });
