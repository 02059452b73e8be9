// Opens long Markdown and HTML books in the real program and prints, for each, the time from loadFile
// to the book shown and the longest stretch the page's thread was held meanwhile. The reference, from
// the same run, is what a plain browser does with the same book: marked converting the Markdown in
// node, DOMPurify sanitising that HTML in a blank WebKit window (MiniBrowser), and MiniBrowser
// showing that HTML file to its painted page. Targets: shown within 2× of the reference, no task
// over 200 ms. The open's own step measures ("open:markup-…") are printed beside each figure, for
// where the time went. Needs a display (run under xvfb-run).
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { marked } from 'marked';
import { startProgram, fixture } from '../e2e/harness.js';
import { figure, median, startBlankWebKit, PAINTED, WATCH_LONGEST_TASK } from './figures.js';
import { mobyDickHtml } from './moby-dick-html.js';

const scratch = mkdtempSync(join(tmpdir(), 'tavro-markup-bench-'));
const inScratch = (name, text) => {
  const path = join(scratch, name);
  writeFileSync(path, text);
  return path;
};
const purifySource = readFileSync(createRequire(import.meta.url).resolve('dompurify/dist/purify.min.js'), 'utf8');

// Over 300 KB of ordinary Markdown: the sample README and the converter test suite, repeated.
const readme = readFileSync(fixture('md/public-apis-README.md'), 'utf8');
const longMarkdown = [readme, ...Array(8).fill(readFileSync(fixture('md/pandoc-testsuite.md'), 'utf8'))].join('\n\n');
// Pandoc's manual, where the samples hold it.
const manualPath = ['md/pandoc-MANUAL.md', 'md/pandoc-manual.md', 'md/MANUAL.txt'].map(fixture).find(existsSync);

const books = [
  { key: 'long', what: `Markdown (${Math.round(longMarkdown.length / 1024)} KB sample)`, kind: 'md', path: inScratch('long-book.md', longMarkdown), note: 'public-apis README and 8 × the pandoc test suite' },
  { key: 'readme', what: 'public-apis README (Markdown)', kind: 'md', path: fixture('md/public-apis-README.md') },
  ...(manualPath ? [{ key: 'manual', what: "pandoc's manual (Markdown)", kind: 'md', path: manualPath }] : []),
  { key: 'moby', what: 'Moby-Dick HTML', kind: 'html', path: inScratch('moby-dick.htm', mobyDickHtml(fixture('txt/moby-dick-pg2701.txt'))), note: 'made from the sample plain text, Gutenberg HTML shape' },
  { key: 'pp', what: 'P&P HTML', kind: 'html', path: fixture('html/pride-and-prejudice-pg1342-h.htm') },
];
for (const book of books) {
  book.text = readFileSync(book.path, 'utf8');
  book.name = book.path.split('/').pop();
  if (book.kind === 'md') {
    const times = [0, 1, 2].map(() => {
      const start = performance.now();
      book.html = marked.parse(book.text, { async: false, gfm: true });
      return performance.now() - start;
    });
    book.convert = median(times);
    // The converted HTML as a page of its own, for the reference window.
    book.shownPath = inScratch(`${book.key}.html`, `<!DOCTYPE html><html><head><meta charset="utf-8"><title>${book.key}</title></head><body>${book.html}</body></html>`);
  } else {
    book.convert = 0;
    book.shownPath = book.path;
  }
}

// Opens `path` named `name` in the program and answers { open, longest, steps }.
const OPEN_AND_WATCH = `const [path, name, done] = arguments;
  (async () => {
    const bytes = await TavroNative.readFile(path);
    const file = new File([new Uint8Array(bytes)], name);
    const shown = () => state.fileName === name && document.querySelector('#txt-viewer .book-frame') && state.totalPages === 1
      && !document.getElementById('loading').classList.contains('active');
    __benchWatch.start();
    const t0 = performance.now();
    loadFile(file);
    while (!shown()) await new Promise((r) => setTimeout(r, 5));
    const open = performance.now() - t0;
    const longest = __benchWatch.stop();
    const steps = performance.getEntriesByType('measure').filter((m) => m.name.startsWith('open:markup') && m.startTime >= t0)
      .map((m) => m.name.slice('open:markup-'.length) + ' ' + Math.round(m.duration));
    return { open, longest, steps };
  })().then(done, (e) => done({ error: String(e) }));`;

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative && !!window.marked'), 60000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 600000 });
  await run.driver.executeScript(WATCH_LONGEST_TASK);
  for (const book of books) {
    const figures = await run.driver.executeAsyncScript(OPEN_AND_WATCH, book.path, book.name);
    if (figures.error) throw new Error(`${book.name}: ${figures.error}`);
    book.tavro = figures;
    await run.driver.executeScript('window.dismissSavePrompt?.()');
  }
} finally {
  await run.quit();
  run.profile.remove();
}

// The same book in a plain WebKit window: the sanitiser on the HTML in its page, and the HTML shown.
const SANITISE_IN_PAGE = `const [kind, html] = arguments;
  const source = kind === 'md' ? html : new DOMParser().parseFromString(html, 'text/html').body;
  const start = performance.now();
  DOMPurify.sanitize(source, { RETURN_DOM_FRAGMENT: true });
  return performance.now() - start;`;
const reference = await startBlankWebKit({});
try {
  for (const book of books) {
    const start = performance.now();
    await reference.driver.get(`file://${book.shownPath}`);
    await reference.driver.executeScript(`return ${PAINTED}`);
    book.painted = performance.now() - start;
    await reference.driver.executeScript(purifySource);
    book.sanitise = await reference.driver.executeScript(SANITISE_IN_PAGE, book.kind, book.kind === 'md' ? book.html : book.text);
  }
} finally {
  await reference.quit();
  rmSync(scratch, { recursive: true, force: true });
}

for (const book of books) {
  const ref = book.convert + book.sanitise + book.painted;
  const { open, longest, steps } = book.tavro;
  console.log(`${book.what} (${Math.round(book.text.length / 1024)} KB): shown in ${open.toFixed(0)} ms, longest task ${longest.toFixed(0)} ms`
    + ` [${steps.join(', ')}]; reference ${ref.toFixed(0)} ms = marked in node ${book.convert.toFixed(0)} + DOMPurify in MiniBrowser ${book.sanitise.toFixed(0)} + MiniBrowser painted ${book.painted.toFixed(0)}`);
  const reference = book.kind === 'md' ? 'marked (node) + DOMPurify + MiniBrowser showing the HTML' : 'DOMPurify + MiniBrowser showing the file';
  figure({ what: `${book.what} open → shown`, value: open, reference, refValue: ref, target: '≤ 2×', note: book.note ?? '' });
  figure({ what: '  longest task during that open', value: longest, target: '≤ 200 ms' });
}
if (!manualPath) console.log("pandoc's manual is not among the samples: not measured");
