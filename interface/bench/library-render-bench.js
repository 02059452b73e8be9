// Fills the library of the real program with generated records (every one with a cover image of
// about 20 KB, as saved books have) and prints the time of libGetAll() and from toggleLibrary() to
// the painted window, for 1,000 and 5,000 records; beside the same rows read as one JSON text
// through the bridge and by the sqlite3 command on the database file; and the grid's scroll step
// beside a box of as many plain divs (grid-scroll.js). Needs a display (xvfb-run).
import { join } from 'node:path';
import { startProgram } from '../e2e/harness.js';
import { figure, hasCommand, median, timeCommand } from './figures.js';
import { measureGridScroll, openLibraryWindow, printGridScroll } from './grid-scroll.js';

const SIZES = (process.env.TAVRO_BENCH_LIBRARY_SIZES || '1000,5000').split(',').map(Number);
const RUNS = 5;
const COVER_BYTES = 20000;
// TAVRO_BENCH_GRID_PROFILE=1 also times the grid scroll with parts of the cards taken away, one at a
// time: the share of each in a step.
const PROFILE = process.env.TAVRO_BENCH_GRID_PROFILE === '1';
const PROFILE_VARIANTS = [
  '.lib-card { contain: none; }',
  '.lib-cover-img { display: none !important; }',
  '.lib-card-info, .lib-storage-row { display: none !important; }',
  '.lib-badge, .lib-cover-btn, .lib-del-btn { display: none !important; }',
];

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return !!(window.TavroNative && window.toggleLibrary && window.libPut)'), 20000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 600000 });
  for (const count of SIZES) {
    const figures = await run.driver.executeAsyncScript(
      `const [count, coverBytes, runs, done] = arguments;
       (async () => {
         await TavroNative.preloadSettings;
         const db = await TavroNative.Database.load('sqlite:tavro.db');
         await db.execute('DELETE FROM library', []);
         const cover = 'data:image/jpeg;base64,' + 'A'.repeat(coverBytes);
         // Statements of a thousand rows fill the table (the bridge's put one row at a time would
         // take minutes, and one statement for all of them can outlast the bridge's time limit
         // on a loaded machine).
         for (let from = 0; from < count; from += 1000) await db.execute(
           "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?) " +
           "INSERT INTO library (id, name, title, author, file_type, size, added_at, last_opened, last_page, total_pages, word_count, cover, subjects, needs_reopen, native_fs, from_tvb, read_status) " +
           "SELECT 'bench_' || i, 'book-' || i || '.pdf', 'The river of time ' || i, 'Author ' || (i % 97), " +
           "CASE i % 3 WHEN 0 THEN 'pdf' WHEN 1 THEN 'epub' ELSE 'txt' END, 1000 + i * 997, ? - i * 1000, ? - i * 60000, " +
           "i % 50 + 1, 100, i * 31, ?, '[]', i % 3 = 0, i % 3 <> 0, 0, CASE i % 4 WHEN 0 THEN 'want' WHEN 1 THEN 'reading' WHEN 2 THEN 'read' ELSE NULL END FROM n",
           [from, Math.min(count, from + 1000), Date.now(), Date.now(), cover]);
         const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
         const reads = [], summaries = [], oneText = [], windows = [];
         for (let i = 0; i < runs; i += 1) {
           let t0 = performance.now();
           const records = await libGetAll();
           reads.push(performance.now() - t0);
           if (records.length !== count) throw new Error('read ' + records.length + ' records');
           t0 = performance.now();
           await libGetAllSummaries();
           summaries.push(performance.now() - t0);
           t0 = performance.now();
           // On a loaded machine this one statement can outlast the bridge's time limit: then no figure.
           try {
             const [row] = await db.select("SELECT json_group_array(json_object('id', id, 'name', name, 'title', title, 'author', author, 'file_type', file_type, 'size', size, 'added_at', added_at, 'last_opened', last_opened, 'last_page', last_page, 'total_pages', total_pages, 'word_count', word_count, 'cover', cover, 'folder', folder, 'subjects', subjects, 'content_hash', content_hash, 'needs_reopen', needs_reopen, 'native_fs', native_fs, 'from_tvb', from_tvb, 'tvb_source', tvb_source, 'gut_id', gut_id, 'read_status', read_status, 'custom_cover', custom_cover)) AS rows FROM (SELECT * FROM library ORDER BY last_opened DESC)", []);
             JSON.parse(Object.values(row)[0]);
             oneText.push(performance.now() - t0);
           } catch {
             oneText.push(NaN);
           }
         }
         for (let i = 0; i < runs; i += 1) {
           const t0 = performance.now();
           await toggleLibrary();
           await painted();
           windows.push(performance.now() - t0);
           toggleLibrary();
           await painted();
           await new Promise((r) => setTimeout(r, 300));
         }
         return { reads, summaries, oneText, windows };
       })().then(done, (e) => done({ error: String(e) }));`,
      count,
      COVER_BYTES,
      RUNS,
    );
    if (figures.error) throw new Error(figures.error);
    const show = (values) => values.map(Math.round).join(', ');
    console.log(`${count} records: libGetAll ${show(figures.reads)} ms; one JSON text ${show(figures.oneText)} ms; window ${show(figures.windows)} ms`);
    const database = join(run.profile.appConfig, 'tavro.db');
    let sqlite = null;
    if (hasCommand('sqlite3')) {
      const times = [];
      for (let i = 0; i < RUNS; i += 1) times.push(timeCommand('sqlite3', ['-readonly', '-json', database, 'SELECT * FROM library ORDER BY last_opened DESC']));
      sqlite = median(times);
    }
    const records = `${count.toLocaleString('en')} records`;
    figure({ what: `libGetAll, ${records} with covers`, value: median(figures.reads), reference: 'sqlite3 -json, same query', refValue: sqlite, note: `median of ${RUNS}` });
    figure({ what: `libGetAll without covers (what the window reads), ${records}`, value: median(figures.summaries), target: '≤ 100 ms', note: `median of ${RUNS}` });
    const oneText = figures.oneText.filter(Number.isFinite);
    figure({ what: `  the same rows as one JSON text through the bridge`, value: oneText.length ? median(oneText) : null, reference: 'sqlite3 -json, same query', refValue: sqlite });
    await openLibraryWindow(run.driver);
    printGridScroll(await measureGridScroll(run.driver, count, { variants: PROFILE ? PROFILE_VARIANTS : [] }), count);
    await run.driver.executeScript('toggleLibrary()');
    figure({ what: `library window, ${records}, to painted`, value: median(figures.windows), target: count > 1000 ? '≤ 1000 ms' : '≤ 300 ms', note: `median of ${RUNS}` });
  }
} finally {
  await run.quit();
  run.profile.remove();
}
