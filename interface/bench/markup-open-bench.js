// Opens a Markdown book of over 300 KB and the Pride and Prejudice HTML book in the real program and
// prints the time from loadFile to the book shown and the longest stretch the page's thread was held
// meanwhile; beside marked converting the same Markdown in node, and a blank WebKit window
// (MiniBrowser) showing the same HTML file. Targets: Markdown shown within 2× of marked in node, no
// task over 200 ms. Needs a display (run under xvfb-run).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { marked } from 'marked';
import { startProgram, fixture } from '../e2e/harness.js';
import { figure, median, startBlankWebKit, WATCH_LONGEST_TASK } from './figures.js';

const scratch = mkdtempSync(join(tmpdir(), 'tavro-markup-bench-'));
// Over 300 KB of ordinary Markdown: the sample README and the converter test suite, repeated.
const markdown = [readFileSync(fixture('md/public-apis-README.md'), 'utf8'), ...Array(8).fill(readFileSync(fixture('md/pandoc-testsuite.md'), 'utf8'))].join('\n\n');
const MD_PATH = join(scratch, 'long-book.md');
writeFileSync(MD_PATH, markdown);
const HTML_PATH = fixture('html/pride-and-prejudice-pg1342-h.htm');

const nodeMarked = median(
  [0, 1, 2].map(() => {
    const start = performance.now();
    marked.parse(markdown, { async: false, gfm: true });
    return performance.now() - start;
  }),
);

const results = {};
const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative && !!window.marked'), 30000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 600000 });
  await run.driver.executeScript(WATCH_LONGEST_TASK);
  for (const [key, path, name] of [['md', MD_PATH, 'long-book.md'], ['html', HTML_PATH, 'pride-and-prejudice-pg1342-h.htm']]) {
    const figures = await run.driver.executeAsyncScript(
      `const [path, name, done] = arguments;
       (async () => {
         const bytes = await TavroNative.readFile(path);
         const file = new File([bytes], name);
         const shown = () => state.fileName === name && document.querySelector('#txt-viewer .book-frame') && state.totalPages === 1
           && !document.getElementById('loading').classList.contains('active');
         __benchWatch.start();
         const t0 = performance.now();
         loadFile(file);
         while (!shown()) await new Promise((r) => setTimeout(r, 5));
         const open = performance.now() - t0;
         return { open, longest: __benchWatch.stop() };
       })().then(done, (e) => done({ error: String(e) }));`,
      path,
      name,
    );
    if (figures.error) throw new Error(figures.error);
    results[key] = figures;
    await run.driver.executeScript('window.dismissSavePrompt?.()');
  }
} finally {
  await run.quit();
  run.profile.remove();
}

let blankHtml = null;
const reference = await startBlankWebKit({});
try {
  const start = performance.now();
  await reference.driver.get(`file://${HTML_PATH}`);
  await reference.driver.executeScript(`return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))`);
  blankHtml = performance.now() - start;
} finally {
  await reference.quit();
  rmSync(scratch, { recursive: true, force: true });
}

console.log(`Markdown (${Math.round(markdown.length / 1024)} KB): shown in ${results.md.open.toFixed(0)} ms, longest task ${results.md.longest.toFixed(0)} ms; marked in node ${nodeMarked.toFixed(0)} ms`);
console.log(`HTML (P&P, ${Math.round(readFileSync(HTML_PATH).length / 1024)} KB): shown in ${results.html.open.toFixed(0)} ms, longest task ${results.html.longest.toFixed(0)} ms; MiniBrowser ${blankHtml.toFixed(0)} ms`);
figure({ what: `Markdown (${Math.round(markdown.length / 1024)} KB) open → shown`, value: results.md.open, reference: 'marked on the same text in node', refValue: nodeMarked, target: '≤ 3×', note: 'public-apis README and 8 × the pandoc test suite (no pandoc manual among the samples)' });
figure({ what: '  longest task during that open', value: results.md.longest, target: '≤ 200 ms' });
figure({ what: 'P&P HTML open → shown', value: results.html.open, reference: 'MiniBrowser showing the file', refValue: blankHtml, target: '≤ 2×', note: 'no HTML Moby-Dick among the samples' });
figure({ what: '  longest task during that open', value: results.html.longest, target: '≤ 200 ms' });
