// Printing a 50 MiB PDF that is not a library book, as a person does it: the program is started
// with the file named on its command line, the save prompt is passed over, and Ctrl+P is pressed in
// the window. A stand-in desktop PDF viewer (the one the print test uses) notes when it is launched
// on the print copy. Prints, for three prints in a row: the time from the key to the viewer's launch
// (the print copy is whole by then: the host writes it before it starts the viewer) and to the
// "Opened in your PDF viewer" notice, the longest hold of the page's script thread meanwhile, and
// how far the web process and the host grew in resident memory (the page hands its bytes over as
// pieces written to memory files, which count in no process's resident memory).
// References, same run: `cp` of the same file into the same temporary folder (the least any route
// can do: write 50 MiB of bytes that are already in memory, here the page cache, to a new file) and
// the PDF's own size (the growth in copies of the bytes). Where the time goes beside it: the same
// bytes through the byte path alone (`book_save`), and `print_open` of 1 KiB (the call and the
// viewer's launch without the bytes). Needs a display (run under xvfb-run).
import { existsSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Key } from 'selenium-webdriver';
import { startProgram, makeProfile, clearSavePrompt, waitForStartupSteps, START_LIMIT_MS, fixturesDir } from '../e2e/harness.js';
import { installStandInViewer, largePdf, sha256, viewerStartedAt } from '../e2e/large-pdf.js';
import { descendantsNamed, figure, median, timeCommand, WATCH_LONGEST_TASK } from './figures.js';

const PRINTS = 3;
const OPENED = 'Opened in your PDF viewer — press ⌘P / Ctrl+P to print';
const MIB = 1024 * 1024;

if (!existsSync(fixturesDir)) {
  console.log(`sample documents not found at ${fixturesDir}`);
  process.exit(0);
}

function kib(pid, field) {
  try {
    const match = new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0; // gone
  }
}

/**
 * Follows the resident memory of `pids` (each on its own) from now until stop(): resets each
 * process's recorded peak (VmHWM) where the kernel lets us, and samples VmRSS every 10 ms besides,
 * so a peak is seen either way. stop() gives each process's growth over its start, in MiB.
 */
function followPeak(pids) {
  const start = pids.map((pid) => kib(pid, 'VmRSS'));
  const reset = pids.map((pid) => {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
      return true;
    } catch {
      return false;
    }
  });
  const sampled = [...start];
  const timer = setInterval(() => pids.forEach((pid, i) => (sampled[i] = Math.max(sampled[i], kib(pid, 'VmRSS')))), 10);
  return () => {
    clearInterval(timer);
    return pids.map((pid, i) => (Math.max(sampled[i], reset[i] ? kib(pid, 'VmHWM') : 0) - start[i]) / 1024);
  };
}

// Runs `body` (an async page function answering milliseconds) PRINTS times; logs and answers the times.
async function timesInPage(driver, what, body) {
  const times = [];
  for (let i = 0; i < PRINTS; i += 1) {
    const ms = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => {${body}
       })().then(done, (e) => done(String(e)));`,
    );
    if (typeof ms === 'number') times.push(ms);
    else console.log(`${what} failed: ${ms}`);
  }
  console.log(`${what} from the page: ${times.map((ms) => ms.toFixed(0)).join(', ')} ms`);
  return times;
}

const profile = makeProfile();
const { received, temp } = installStandInViewer(profile);
const pdf = largePdf();
const expected = sha256(pdf);
const path = join(profile.home, 'large-scan.pdf');
writeFileSync(path, pdf);
console.log(`the PDF: ${(pdf.length / MIB).toFixed(1)} MiB, not in the library, named on the command line`);

const prints = [];
const bytePath = [];
const launchOnly = [];
let run = null;
let finished = false;
try {
  run = await startProgram({ profile, args: [path], env: { TMPDIR: temp } });
  const { driver } = run;
  await run.waitForPage();
  await driver.wait(
    () => driver.executeScript("return !!window.state && state.fileName === 'large-scan.pdf' && !!state.pdfDoc && !!state._sessionStart"),
    START_LIMIT_MS,
    'the PDF is open',
  );
  await clearSavePrompt(driver);
  await waitForStartupSteps(driver);
  await driver.manage().setTimeouts({ script: START_LIMIT_MS });
  // The moment of the key in the page, and of each notice, on the epoch clock the viewer's stamp uses.
  await driver.executeScript(`${WATCH_LONGEST_TASK}
    const now = () => performance.timeOrigin + performance.now();
    window.__print = { pressed: null, notices: [] };
    addEventListener('keydown', (e) => { if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'p') window.__print.pressed ??= now(); }, true);
    const notif = document.getElementById('notif');
    new MutationObserver(() => window.__print.notices.push([now(), notif.textContent])).observe(notif, { childList: true, characterData: true, subtree: true });`);
  const webProcess = descendantsNamed(run.driverPid, 'WebKitWebProcess');
  const host = descendantsNamed(run.driverPid, 'tavro');
  const resident = (pids) => pids.reduce((total, pid) => total + kib(pid, 'VmRSS'), 0) / 1024;
  console.log(`with the PDF open: web process ${resident(webProcess).toFixed(0)} MiB resident, host ${resident(host).toFixed(0)} MiB`);
  const seen = new Set();
  for (let i = 0; i < PRINTS; i += 1) {
    // Each print starts from a quiet page: the last notice gone, frames at their idle pace.
    await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       (async () => {
         while (document.getElementById('notif')?.classList.contains('show')) await new Promise((r) => setTimeout(r, 50));
         const twoFrames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
         for (let quiet = 0; quiet < 3; ) {
           const start = performance.now();
           await twoFrames();
           quiet = performance.now() - start < 150 ? quiet + 1 : 0;
         }
         window.__print.pressed = null;
         window.__print.notices = [];
         window.__benchWatch.start();
       })().then(() => done(null));`,
    );
    const stopPeak = followPeak([...webProcess, ...host]);
    const keySent = Date.now();
    await driver.actions().keyDown(Key.CONTROL).sendKeys('p').keyUp(Key.CONTROL).perform();
    const outcome = await driver.wait(
      () => driver.executeScript('return window.__print.notices.find(([, text]) => text === arguments[0] || text.startsWith("Print failed")) ?? false', OPENED),
      START_LIMIT_MS,
      'the print notice',
    );
    const copy = outcome[1] === OPENED
      ? await driver.wait(() => readdirSync(received).find((name) => name.endsWith('.pdf') && !seen.has(name)) ?? false, START_LIMIT_MS, 'the viewer got a file')
      : null;
    seen.add(copy);
    const longest = await driver.executeScript('return window.__benchWatch.stop()');
    const growth = stopPeak();
    const pressed = await driver.executeScript('return window.__print.pressed');
    const same = copy !== null && sha256(readFileSync(join(received, copy))) === expected;
    if (copy) rmSync(join(received, copy));
    const print = {
      handed: copy && viewerStartedAt(copy) - pressed,
      notice: outcome[0] - pressed,
      delivery: pressed - keySent,
      longest,
      web: growth.slice(0, webProcess.length).reduce((a, b) => a + b, 0),
      host: growth.slice(webProcess.length).reduce((a, b) => a + b, 0),
      ok: same && outcome[1] === OPENED,
    };
    console.log(
      `print ${i + 1}: key → viewer launched ${copy ? print.handed.toFixed(0) : '—'} ms, → notice ${print.notice.toFixed(0)} ms ` +
        `(the key reached the page ${print.delivery.toFixed(0)} ms after it was sent); longest script hold ${longest.toFixed(0)} ms; ` +
        `growth: web process ${print.web.toFixed(0)} MiB, host ${print.host.toFixed(0)} MiB; ` +
        (print.ok ? 'the viewer got the PDF’s own bytes' : `FAILED: ${copy ? 'the viewer got other bytes' : outcome[1]}`),
    );
    prints.push(print);
  }
  // The byte path alone: the same bytes, from the same page, saved as a book file and removed again.
  // What printing costs beyond it is the print copy and the viewer's launch. A copy of the bytes is
  // sent, as print sends them: the buffer the page read from the file itself would be saved by the
  // host copying that file instead.
  bytePath.push(...(await timesInPage(driver, 'book_save of the same bytes', `
    const bytes = (ArrayBuffer.isView(state.currentAB) ? state.currentAB : new Uint8Array(state.currentAB)).slice();
    const start = performance.now();
    await TavroNative.invoke('book_save', { id: 'bench-print', bytes });
    const ms = performance.now() - start;
    await TavroNative.invoke('book_delete', { id: 'bench-print' });
    return ms;`)));
  // The call and the viewer's launch without the bytes: print_open of the PDF's first KiB.
  launchOnly.push(...(await timesInPage(driver, 'print_open of the first KiB', `
    const bytes = (ArrayBuffer.isView(state.currentAB) ? state.currentAB : new Uint8Array(state.currentAB)).slice(0, 1024);
    const start = performance.now();
    await TavroNative.invoke('print_open', { name: 'bench small print', bytes });
    return performance.now() - start;`)));
  finished = true;
} finally {
  await run?.quit();
  if (!finished) profile.remove();
}

// The reference, once the program is closed: the same bytes copied into the same temporary folder,
// the source in the page cache.
let cp;
try {
  cp = median(
    [0, 1, 2].map((i) => {
      const target = join(temp, `cp-${i}.pdf`);
      const ms = timeCommand('cp', [path, target]);
      rmSync(target, { force: true });
      return ms;
    }),
  );
} finally {
  profile.remove();
}
console.log(`cp of the same ${(pdf.length / MIB).toFixed(1)} MiB into the same folder: ${cp.toFixed(0)} ms (median of 3)`);

const good = prints.filter((p) => p.ok);
if (good.length < prints.length) console.log(`${prints.length - good.length} of ${prints.length} prints failed: no figures for them`);
if (good.length) {
  const size = pdf.length / MIB;
  const note = `median of ${good.length}`;
  figure({ what: '50 MiB PDF, not a library book: Ctrl+P → bytes handed to the viewer', value: median(good.map((p) => p.handed)), reference: 'cp of the same file', refValue: cp, note });
  figure({ what: '  Ctrl+P → "Opened in your PDF viewer" notice', value: median(good.map((p) => p.notice)), reference: 'cp of the same file', refValue: cp, note });
  if (bytePath.length) figure({ what: '  the same bytes through the byte path alone (book_save)', value: median(bytePath), reference: 'cp of the same file', refValue: cp, note: `median of ${bytePath.length}` });
  if (launchOnly.length) figure({ what: '  print_open of 1 KiB from the page (the call and the launch alone)', value: median(launchOnly), note: `median of ${launchOnly.length}` });
  figure({ what: '  longest hold of the page’s script thread meanwhile', value: Math.max(...good.map((p) => p.longest)), note: `largest of ${good.length}` });
  figure({ what: '  web process peak resident growth', value: Math.max(...good.map((p) => p.web)), unit: 'MiB', reference: 'the PDF’s size', refValue: size, note: `largest of ${good.length}` });
  figure({ what: '  host peak resident growth', value: Math.max(...good.map((p) => p.host)), unit: 'MiB', reference: 'the PDF’s size', refValue: size, note: `largest of ${good.length}` });
}
