// Fills the library of the real program with 1,000 generated records and prints the time from
// toggleLibrary() to the painted window (the frame after the render), for the grouped grid, the
// flat grid and the list; five openings each. Target: under 300 ms. Needs a display (xvfb-run).
import { startProgram } from '../e2e/harness.js';

const RECORDS = 1000;
const RUNS = 5;

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return !!(window.TavroNative && window.toggleLibrary && window.libPut)'), 20000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 300000 });
  const figures = await run.driver.executeAsyncScript(
    `const [count, runs, done] = arguments;
     (async () => {
       await TavroNative.preloadSettings;
       const words = ['war', 'love', 'river', 'death', 'king', 'faith', 'class', 'fear', 'truth', 'time', 'quiet', 'house'];
       const types = ['pdf', 'epub', 'txt', 'docx', 'mobi', 'fb2'];
       const now = Date.now();
       for (let i = 0; i < count; i += 1) {
         await libPut({
           id: 'bench_' + i, name: 'book-' + i + '.' + types[i % types.length],
           title: 'The ' + words[i % words.length] + ' of ' + words[(i * 7) % words.length] + ' ' + i,
           fileType: types[i % types.length], size: 1000 + i * 997, addedAt: now - i * 1000, lastOpened: now - i * 60000,
           lastPage: i % 50, totalPages: 100, wordCount: i * 31, needsReopen: i % 3 === 0, _nativeFs: i % 3 !== 0,
           readStatus: ['want', 'reading', 'read', null][i % 4],
         });
       }
       const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
       const measure = async (label, setup) => {
         await setup();
         const times = [];
         for (let i = 0; i < runs; i += 1) {
           const t0 = performance.now();
           await toggleLibrary();
           await painted();
           times.push(performance.now() - t0);
           toggleLibrary();
           await painted();
         }
         // The cards out of view follow on later frames; wait for them to count what was shown.
         await new Promise((r) => setTimeout(r, 1500));
         return { label, times, cards: document.querySelectorAll('#lib-content .lib-card, #lib-content .lib-row').length };
       };
       const t0 = performance.now();
       await libGetAll();
       const read = performance.now() - t0;
       const out = [];
       out.push(await measure('grouped grid', async () => {}));
       out.push(await measure('flat grid', () => setLibGrouped(false)));
       out.push(await measure('flat list', () => setLibView('list')));
       return { read, out };
     })().then(done, (e) => done({ error: String(e) }));`,
    RECORDS,
    RUNS,
  );
  if (figures.error) throw new Error(figures.error);
  console.log(`library window with ${RECORDS} records: toggleLibrary() to painted window (target < 300 ms)`);
  console.log(`  reading the ${RECORDS} records alone (libGetAll): ${figures.read.toFixed(0)} ms`);
  for (const { label, times, cards } of figures.out) {
    const sorted = [...times].sort((a, b) => a - b);
    console.log(`  ${label.padEnd(13)} ${cards} items  median ${sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms  best ${sorted[0].toFixed(0)} ms  worst ${sorted.at(-1).toFixed(0)} ms`);
  }
} finally {
  await run.quit();
  run.profile.remove();
}
