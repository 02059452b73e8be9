// A library of 1,000 and of 5,000 books (each with a cover and a 10,000-character full-text copy),
// written straight into the program's database file: library-wide search timed from runXSearch() to
// the first group shown and to the finished search, beside sqlite3 running the same instr() over
// the full-text rows of that file; the start → start-up steps done at both sizes and, at 5,000
// books, a PDF's open → first page, each beside the same with an empty library; and the library grid's
// scroll step beside a box of as many plain divs (grid-scroll.js). Needs a display (run under xvfb-run).
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, makeProfile, fixture, waitForStartupSteps } from '../e2e/harness.js';
import { figure, median, timeCommand } from './figures.js';
import { measureGridScroll, openLibraryWindow, printGridScroll } from './grid-scroll.js';
import { splitIntoSentences, UNIT_SENTENCE } from '../app/search/sentences.js';
import { foldCase } from '../app/search/marking.js';

const SIZES = [1000, 5000];
const COPY_LENGTH = 10000;
const RUNS = 3;
const QUERIES = ['Pemberley', 'the', 'zzqxv'];
const NOVELS = ['txt/pride-and-prejudice-pg1342.txt', 'txt/moby-dick-pg2701.txt', 'txt/middlemarch-pg145.txt'].map((path) => readFileSync(fixture(path), 'utf8'));
const COVER = `data:image/jpeg;base64,${'QUJD'.repeat(5000)}`;

function findFile(dir, name) {
  for (const entry of readdirSync(dir)) {
    const path = join(dir, entry);
    if (statSync(path).isDirectory()) {
      const found = findFile(path, name);
      if (found) return found;
    } else if (entry === name) return path;
  }
  return null;
}

const quote = (text) => `'${String(text).replaceAll("'", "''")}'`;

// The library and its copies as the program writes them, in one transaction.
function fill(file, count) {
  const lines = ['BEGIN;'];
  const now = Date.now();
  for (let i = 0; i < count; i += 1) {
    const id = `bench_${i}`;
    lines.push(
      `INSERT INTO library (id, name, title, author, file_type, size, added_at, last_opened, last_page, total_pages, word_count, cover, subjects, content_hash) VALUES (` +
        `${quote(id)}, ${quote(`book-${i}.txt`)}, ${quote(`Book ${i}`)}, 'Bench', 'txt', 100000, ${now - i * 1000}, ${now - i * 1000}, ${1 + (i % 7)}, 300, 20000, ${quote(COVER)}, '[]', ${quote(`hash_${i}`)});`,
    );
    const novel = NOVELS[i % NOVELS.length];
    const shift = (i * 7919) % (novel.length - COPY_LENGTH);
    const copy = `Book number ${i} of the bench library begins here. ${novel.slice(shift, shift + COPY_LENGTH)}`;
    splitIntoSentences(copy).forEach((part, seq) => {
      const folded = part.unit === UNIT_SENTENCE ? foldCase(part.text) : '';
      lines.push(
        `INSERT INTO full_text_parts (book_id, seq, start, total, folded, text, unit) VALUES (${quote(id)}, ${seq}, ${part.start}, ${copy.length}, ${quote(folded)}, ${quote(part.text)}, ${part.unit});`,
      );
    });
  }
  lines.push('COMMIT;');
  execFileSync('sqlite3', [file], { input: lines.join('\n'), maxBuffer: 1 << 30 });
}

async function ready(run) {
  await run.waitForPage(60000);
  await run.driver.wait(() => run.driver.executeScript('return !!(window.TavroNative && window.runXSearch && window.libGetAllSummaries)'), 60000);
  await run.driver.manage().setTimeouts({ script: 900000 });
}

async function pageMark(driver, name) {
  let at = null;
  await driver.wait(async () => {
    at = await driver.executeScript('const m = performance.getEntriesByName(arguments[0])[0]; return m ? performance.timeOrigin + m.startTime : null;', name).catch(() => null);
    return at !== null;
  }, 120000);
  return at;
}

async function startupTime(profile) {
  const run = await startProgram({ profile });
  try {
    return (await pageMark(run.driver, 'tavro-startup-steps-done')) - run.sessionRequestedAt;
  } finally {
    await run.quit();
  }
}

const PDF = fixture('pdf/pride-and-prejudice-pg1342.pdf');

// A PDF opened once the start-up steps are done: loadFile → its first page shown.
async function pdfOpenTime(profile) {
  const run = await startProgram({ profile });
  try {
    await waitForStartupSteps(run.driver, 240000);
    await run.driver.manage().setTimeouts({ script: 300000 });
    const took = await run.driver.executeAsyncScript(
      `const [path, done] = arguments;
       (async () => {
         const bytes = await TavroNative.readFile(path);
         const file = new File([bytes], 'pride-and-prejudice-pg1342.pdf');
         const shown = () => state.totalPages === 234 && document.querySelector('#canvas-area .pdf-page-wrap canvas')
           && !document.getElementById('loading').classList.contains('active');
         const t0 = performance.now();
         loadFile(file);
         while (!shown()) await new Promise((r) => setTimeout(r, 5));
         return performance.now() - t0;
       })().then(done, (e) => done({ error: String(e) }));`,
      PDF,
    );
    if (took?.error) throw new Error(took.error);
    return took;
  } finally {
    await run.quit();
  }
}

async function searchTimes(run) {
  return run.driver.executeAsyncScript(
    `const [queries, runs, done] = arguments;
     (async () => {
       await TavroNative.preloadSettings;
       openXSearch();
       const out = [];
       for (const query of queries) {
         const firsts = [], totals = [];
         let groups = 0;
         for (let r = 0; r < runs; r += 1) {
           const results = document.getElementById('xs-results');
           let first = null;
           const start = performance.now();
           const seen = new MutationObserver(() => { if (first === null && results.querySelector('.xs-book-group')) first = performance.now() - start; });
           seen.observe(results, { childList: true });
           const found = await runXSearch(query);
           totals.push(performance.now() - start);
           seen.disconnect();
           firsts.push(first);
           groups = found.length;
         }
         out.push({ query, firsts, totals, groups });
       }
       closeXSearch();
       return out;
     })().then(done, (e) => done({ error: String(e) }));`,
    QUERIES,
    RUNS,
  );
}

const emptyProfile = makeProfile();
try {
  for (const size of SIZES) {
    const profile = makeProfile();
    try {
      const first = await startProgram({ profile });
      await ready(first);
      await first.driver.executeAsyncScript('const done = arguments[0]; libGetAllSummaries().then(() => done(), () => done());');
      await first.quit();
      const file = findFile(profile.home, 'tavro.db');
      if (!file) throw new Error('the library database file was not made');
      const filling = Date.now();
      fill(file, size);
      console.log(`${size} books written into ${file} in ${((Date.now() - filling) / 1000).toFixed(0)} s`);

      const run = await startProgram({ profile });
      let found, scrolled;
      try {
        await ready(run);
        found = await searchTimes(run);
        await run.driver.manage().window().setRect({ width: 1280, height: 900 });
        await openLibraryWindow(run.driver);
        scrolled = await measureGridScroll(run.driver, size);
      } finally {
        await run.quit();
      }
      if (found.error) throw new Error(found.error);
      printGridScroll(scrolled, size);
      for (const { query, firsts, totals, groups } of found) {
        const sql = `SELECT book_id, count(*) FROM full_text_parts WHERE instr(folded, ${quote(foldCase(query))}) > 0 GROUP BY book_id;`;
        const reference = median([0, 1, 2].map(() => timeCommand('sqlite3', [file, sql])));
        const shown = firsts.filter((v) => v !== null);
        console.log(`  ${size} books, "${query}": first ${shown.length ? Math.round(median(shown)) : '—'} ms, finished ${Math.round(median(totals))} ms (${groups} books); sqlite3 ${Math.round(reference)} ms`);
        figure({ what: `library search "${query}" (${size} books): first results`, value: shown.length ? median(shown) : null, reference: 'sqlite3, the same instr() over the rows', refValue: reference, target: '≤ 300 ms' });
        figure({ what: '  finished', value: median(totals), reference: 'sqlite3, the same instr() over the rows', refValue: reference, target: '≤ 3×' });
      }

      {
        const full = [], empty = [];
        for (let i = 0; i < RUNS; i += 1) {
          empty.push(await startupTime(emptyProfile));
          full.push(await startupTime(profile));
        }
        console.log(`start → start-up steps done: ${size} books ${full.map(Math.round).join(', ')} ms; empty library ${empty.map(Math.round).join(', ')} ms`);
        figure({ what: `start → start-up steps done, ${size} books`, value: median(full), reference: 'the same start, empty library', refValue: median(empty), target: '≤ 1.1×', note: `median of ${RUNS}` });
        if (size !== 5000) continue;
        const fullOpen = [], emptyOpen = [];
        for (let i = 0; i < RUNS; i += 1) {
          emptyOpen.push(await pdfOpenTime(emptyProfile));
          fullOpen.push(await pdfOpenTime(profile));
        }
        console.log(`P&P PDF open → first page: ${size} books ${fullOpen.map(Math.round).join(', ')} ms; empty library ${emptyOpen.map(Math.round).join(', ')} ms`);
        figure({ what: `PDF open → first page, ${size} books`, value: median(fullOpen), reference: 'the same open, empty library', refValue: median(emptyOpen), target: '≤ 1.1×', note: `median of ${RUNS}` });
      }
    } finally {
      profile.remove();
    }
  }
} finally {
  emptyProfile.remove();
}
