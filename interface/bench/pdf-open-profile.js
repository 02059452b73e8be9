// Where a PDF's first open holds the page's thread: opens a PDF in the real program once the
// start-up steps have run and prints every stretch over 50 ms that the thread was held, from the
// open's start until ten seconds after page 1 is shown, beside the open's own step marks
// ("pdf-open:…") and the measures that fall in it. Prints a profile, not figures. Needs a display
// (xvfb-run).
//   node bench/pdf-open-profile.js [book.pdf]
import { startProgram, fixture, waitForStartupSteps } from '../e2e/harness.js';
import { WAIT_FOR_FIRST_OPEN } from './figures.js';

const TRACE_CALLBACKS = `
  window.__benchCallbacks = [];
  const note = (fn) => {
    const stack = (new Error().stack || '').split('\\n').slice(2, 7).map((l) => l.replace(/@.*\\//, '@')).join(' < ');
    return function traced(...args) {
      const start = performance.now();
      try { return fn.apply(this, args); } finally { window.__benchCallbacks.push([start, performance.now() - start, stack]); }
    };
  };
  const timeout = window.setTimeout;
  window.setTimeout = (fn, ...rest) => timeout(typeof fn === 'function' ? note(fn) : fn, ...rest);
  const frame = window.requestAnimationFrame;
  window.requestAnimationFrame = (fn) => frame(note(fn));
  const post = MessagePort.prototype.postMessage;
  MessagePort.prototype.postMessage = function (...args) { window.__benchCallbacks.push([performance.now(), 0, 'port message < ' + (new Error().stack || '').split('\\n').slice(1, 5).map((l) => l.replace(/@.*\\//, '@')).join(' < ')]); return post.apply(this, args); };`;

const book = process.argv[2] ?? fixture('pdf/pride-and-prejudice-pg1342.pdf');
const name = book.split('/').pop();

const run = await startProgram();
try {
  await run.waitForPage();
  await waitForStartupSteps(run.driver, 240000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 300000 });
  // A person's first open comes a moment after start-up.
  const idleFor = await run.driver.executeAsyncScript(WAIT_FOR_FIRST_OPEN);
  console.log(`first open ${idleFor} ms after the start-up steps`);
  // Every timer, frame callback and message the page schedules from here on is noted with the
  // stack that scheduled it, so a long stretch can be put down to the code whose wait ended there.
  await run.driver.executeScript(TRACE_CALLBACKS);
  const result = await run.driver.executeAsyncScript(
    `const [path, name, done] = arguments;
     (async () => {
       const bytes = await TavroNative.readFile(path);
       const file = new File([bytes], name);
       Object.defineProperty(file, '_readBytes', { value: bytes });
       const shown = () => state.fileName === name && document.querySelector('#canvas-area .pdf-page-wrap canvas')
         && !document.getElementById('loading').classList.contains('active');
       const gaps = [];
       let last = performance.now();
       const beat = setInterval(() => { const now = performance.now(); if (now - last > 50) gaps.push([last, now - last]); last = now; }, 5);
       performance.clearMarks();
       performance.clearMeasures();
       const t0 = performance.now();
       loadFile(file);
       while (!shown()) await new Promise((r) => setTimeout(r, 5));
       const open = performance.now() - t0;
       await new Promise((r) => setTimeout(r, 10000));
       clearInterval(beat);
       const callbacks = window.__benchCallbacks.splice(0).map(([at, took, stack]) => [Math.round(at - t0), Math.round(took), stack]);
       const marks = performance.getEntriesByType('mark').filter((m) => m.startTime >= t0)
         .map((m) => [m.name, Math.round(m.startTime - t0)]);
       const measures = performance.getEntriesByType('measure').filter((m) => m.startTime >= t0)
         .map((m) => [m.name, Math.round(m.startTime - t0), Math.round(m.duration)]);
       window.dismissSavePrompt?.();
       return { callbacks, open: Math.round(open), gaps: gaps.map(([s, d]) => [Math.round(s - t0), Math.round(d)]), marks, measures };
     })().then(done, (e) => done({ error: String(e) }));`,
    book,
    name,
  );
  if (result.error) throw new Error(result.error);
  console.log(`${name}: page 1 shown after ${result.open} ms`);
  console.log('  marks:', result.marks.map(([n, at]) => `${n}@${at}`).join(', '));
  for (const [start, duration] of result.gaps) {
    const inside = result.measures.filter(([, s, d]) => s + d >= start - 5 && s <= start + duration + 5 && d > 20);
    const marks = result.marks.filter(([, at]) => at >= start - 5 && at <= start + duration + 5);
    console.log(`  held ${duration} ms from ${start} ms: ${[...marks.map(([n, at]) => `${n}@${at}`), ...inside.map(([n, s, d]) => `${n} ${d}ms@${s}`)].join(', ') || '(no mark)'}`);
    if (duration < 150) continue;
    // The callbacks that began in the stretch, with where they were scheduled from.
    for (const [at, took, stack] of result.callbacks.filter(([at]) => at >= start - 5 && at <= start + duration)) {
      console.log(`    callback at ${at} ms (${took} ms in itself), scheduled from: ${stack}`);
    }
  }
} finally {
  await run.quit();
  run.profile.remove();
}
