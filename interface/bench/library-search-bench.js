// Fills the library of the real program with 200 books whose full-text copies (500,000 characters
// each) are made from the sample novels, then prints the time from runXSearch() to the first group
// of results on screen and to the finished search, for a rare word, a common word and a word found
// nowhere; five runs each. Target: first results under 300 ms. Needs a display (xvfb-run).
import { readFileSync } from 'node:fs';
import { startProgram, fixture } from '../e2e/harness.js';

const BOOKS = 200;
const RUNS = 5;
const NOVELS = ['txt/pride-and-prejudice-pg1342.txt', 'txt/moby-dick-pg2701.txt', 'txt/middlemarch-pg145.txt'].map((path) =>
  readFileSync(fixture(path), 'utf8'),
);

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return !!(window.TavroNative && window.runXSearch && window.TavroFullTexts)'), 20000);
  await run.driver.manage().setTimeouts({ script: 900000 });
  const figures = await run.driver.executeAsyncScript(
    `const [novels, count, runs, done] = arguments;
     (async () => {
       await TavroNative.preloadSettings;
       const t0 = performance.now();
       for (let i = 0; i < count; i += 1) {
         const id = 'bench_' + i;
         await libPut({ id, name: 'book-' + i + '.txt', title: 'Book ' + i, fileType: 'txt', totalPages: 300, lastOpened: Date.now() - i * 1000 });
         const novel = novels[i % novels.length];
         const shift = (i * 7919) % 100000;
         await TavroFullTexts.save(id, 'Book number ' + i + ' of the bench library begins here. ' + novel.slice(shift) + novel.slice(0, shift));
       }
       const filled = performance.now() - t0;
       openXSearch();
       const measure = async (query) => {
         const firsts = [];
         const totals = [];
         let groups = 0;
         for (let r = 0; r < runs; r += 1) {
           const results = document.getElementById('xs-results');
           let first = null;
           const start = performance.now();
           const seen = new MutationObserver(() => {
             if (first === null && results.querySelector('.xs-book-group')) first = performance.now() - start;
           });
           seen.observe(results, { childList: true });
           const found = await runXSearch(query);
           totals.push(performance.now() - start);
           seen.disconnect();
           firsts.push(first);
           groups = found.length;
         }
         return { query, firsts, totals, groups, status: document.getElementById('xs-status').textContent };
       };
       const out = [];
       for (const query of ['Pemberley', 'the', 'zzqxv']) out.push(await measure(query));
       closeXSearch();
       return { filled, out };
     })().then(done, (e) => done({ error: String(e) }));`,
    NOVELS,
    BOOKS,
    RUNS,
  );
  if (figures.error) throw new Error(figures.error);
  const ms = (v) => (v === null ? '—' : `${Math.round(v)} ms`);
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  console.log(`library search over ${BOOKS} books with 500,000-character copies (filled in ${Math.round(figures.filled / 1000)} s)`);
  console.log('runXSearch() to the first group on screen (target < 300 ms) and to the finished search:');
  for (const { query, firsts, totals, groups, status } of figures.out) {
    const shown = firsts.filter((v) => v !== null);
    console.log(
      `  "${query}": first results ${shown.length ? ms(median(shown)) : '— (none)'} (runs ${firsts.map(ms).join(', ')}); ` +
        `finished ${ms(median(totals))} (runs ${totals.map(ms).join(', ')}); ${groups} books — ${status}`,
    );
  }
} finally {
  await run.quit();
  run.profile.remove();
}
