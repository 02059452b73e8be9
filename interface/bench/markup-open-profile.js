// Where an HTML or Markdown open holds the page's thread: opens each book in the real program and
// prints every stretch over 100 ms that the thread was held, beside the open's own step measures
// ("open:markup-…") that fall in it. Prints a profile, not figures. Needs a display (xvfb-run).
//   node bench/markup-open-profile.js [book …]
import { startProgram, fixture } from '../e2e/harness.js';

const books = process.argv.length > 2 ? process.argv.slice(2) : [fixture('html/pride-and-prejudice-pg1342-h.htm'), fixture('md/pandoc-testsuite.md')];

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative && !!window.marked'), 60000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 900000 });
  for (const path of books) {
    const name = path.split('/').pop();
    const result = await run.driver.executeAsyncScript(
      `const [path, name, done] = arguments;
       (async () => {
         const bytes = await TavroNative.readFile(path);
         const file = new File([new Uint8Array(bytes)], name);
         const shown = () => state.fileName === name && document.querySelector('#txt-viewer .book-frame') && state.totalPages === 1
           && !document.getElementById('loading').classList.contains('active');
         const gaps = [];
         let last = performance.now();
         const beat = setInterval(() => { const now = performance.now(); if (now - last > 100) gaps.push([last, now - last]); last = now; }, 5);
         performance.clearMeasures();
         const t0 = performance.now();
         loadFile(file);
         while (!shown()) await new Promise((r) => setTimeout(r, 5));
         const open = performance.now() - t0;
         // The analysis runs after the book is shown: watch it too.
         await new Promise((r) => setTimeout(r, 4000));
         while (state.nlp == null && performance.now() - t0 < 300000) await new Promise((r) => setTimeout(r, 50));
         await new Promise((r) => setTimeout(r, 300));
         clearInterval(beat);
         const measures = performance.getEntriesByType('measure').filter((m) => m.startTime >= t0)
           .map((m) => [m.name, Math.round(m.startTime - t0), Math.round(m.duration)]);
         window.dismissSavePrompt?.();
         return { open: Math.round(open), gaps: gaps.map(([s, d]) => [Math.round(s - t0), Math.round(d)]), measures };
       })().then(done, (e) => done({ error: String(e) }));`,
      path,
      name,
    );
    console.log(`\n${name}: shown after ${result.open} ms`);
    if (result.error) console.log(result.error);
    for (const [start, duration] of result.gaps ?? []) {
      const inside = result.measures.filter(([, s, d]) => s + d >= start - 5 && s <= start + duration + 5 && d > 20);
      console.log(`  held ${duration} ms from ${start} ms: ${inside.map(([n, s, d]) => `${n} ${d}ms@${s}`).join(', ') || '(no measure)'}`);
    }
    console.log('  measures:', (result.measures ?? []).filter(([, , d]) => d > 20).map(([n, s, d]) => `${n} ${d}ms@${s}`).join(', '));
  }
} finally {
  await run.quit();
  run.profile.remove();
}
