// Opens a 3.2 MB novel as TXT (the sample novels joined) and the Pride and Prejudice DOCX in the real
// program and prints the time from loadFile to the first page shown (text and analysis done), the
// longest stretch the page's script thread was held meanwhile, and the resident memory after; beside
// a blank WebKit window showing the same text file and mammoth's two conversions of the DOCX in node.
// Needs a display (run under xvfb-run).
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import mammoth from 'mammoth';
import { startProgram, fixture } from '../e2e/harness.js';
import { figure, median, programMemory, startBlankWebKit } from './figures.js';

const RUNS = Number(process.env.TAVRO_BENCH_RUNS) || 3;
const TXT_BYTES = 3.2e6;
const scratch = mkdtempSync(join(tmpdir(), 'tavro-bench-text-'));
const novel = Buffer.concat(['middlemarch-pg145.txt', 'moby-dick-pg2701.txt', 'pride-and-prejudice-pg1342.txt'].map((name) => readFileSync(fixture(`txt/${name}`)))).subarray(0, TXT_BYTES);
const txtPath = join(scratch, 'three-novels.txt');
writeFileSync(txtPath, novel);
const docxPath = fixture('docx/pride-and-prejudice-pg1342-pandoc.docx');

// Watches the script thread with a 5 ms beat and keeps every stretch over 50 ms it was held, so each
// long task can be laid beside the open's named steps (the loaders' and the analysis' measures).
const WATCH_STRETCHES = `
  window.__benchWatch = (() => {
    let last = performance.now(), stretches = [], timer = null;
    const beat = () => { const now = performance.now(); if (now - last > 50) stretches.push({ start: last, end: now }); last = now; };
    return {
      start() { last = performance.now(); stretches = []; timer = setInterval(beat, 5); },
      stop() { beat(); clearInterval(timer); return stretches; },
    };
  })();`;

const OPEN = `const [path, name, done] = arguments;
  (async () => {
    ${WATCH_STRETCHES}
    const bytes = await TavroNative.readFile(path);
    const file = new File([bytes], name);
    const shown = () => !!document.querySelector('#txt-viewer .txt-page') && state.nlp !== undefined && state.currentFile === file
      && !document.getElementById('loading').classList.contains('active');
    __benchWatch.start();
    const t0 = performance.now();
    loadFile(file);
    while (!shown()) await new Promise((r) => setTimeout(r, 5));
    const open = performance.now() - t0;
    const stretches = __benchWatch.stop();
    const steps = performance.getEntriesByType('measure')
      .filter((m) => m.startTime >= t0 && /^(open|analysis):/.test(m.name))
      .map((m) => ({ name: m.name, start: m.startTime - t0, duration: m.duration }));
    const longest = stretches.reduce((a, b) => (b.end - b.start > a.end - a.start ? b : a), { start: t0, end: t0 });
    // The steps that ran during the longest stretch, the longest overlap first.
    const overlap = (m) => Math.min(m.startTime + m.duration, longest.end) - Math.max(m.startTime, longest.start);
    const during = performance.getEntriesByType('measure')
      .filter((m) => m.startTime >= t0 && overlap(m) > 0)
      .sort((a, b) => overlap(b) - overlap(a))
      .map((m) => m.name + ' ' + Math.round(overlap(m)));
    return { open, longest: longest.end - longest.start, steps, during, longStretches: stretches.map((x) => Math.round(x.end - x.start)) };
  })().then(done, (e) => done({ error: String(e) }));`;

const ON_PAGE_MAMMOTH = `const [path, done] = arguments;
  (async () => {
    const arrayBuffer = new Uint8Array(await TavroNative.readFile(path)).buffer;
    const t0 = performance.now();
    await mammoth.extractRawText({ arrayBuffer });
    await mammoth.convertToHtml({ arrayBuffer });
    return { ms: performance.now() - t0 };
  })().then(done, (e) => done({ error: String(e) }));`;

const figures = { txt: [], docx: [] };
const pageMammoth = [];
let memoryAfterTxt = null;
const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative'), 20000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 300000 });
  await run.driver.executeScript('localStorage.setItem("tavro_first_run_done", "1")');
  for (let i = 0; i < RUNS; i += 1) {
    for (const [kind, path, name] of [['txt', txtPath, 'three-novels.txt'], ['docx', docxPath, 'pride-and-prejudice-pg1342-pandoc.docx']]) {
      const result = await run.driver.executeAsyncScript(OPEN, path, name);
      if (result.error) throw new Error(result.error);
      figures[kind].push(result);
      if (kind === 'txt' && i === RUNS - 1) memoryAfterTxt = programMemory(run.driverPid).rss;
    }
    // The same two conversions on the page's own thread, one after the other (how the loader ran
    // them before it used workers), in this program run.
    const onPage = await run.driver.executeAsyncScript(ON_PAGE_MAMMOTH, docxPath);
    if (onPage.error) throw new Error(onPage.error);
    pageMammoth.push(onPage.ms);
  }
} finally {
  await run.quit();
  run.profile.remove();
}

// The reference: a blank WebKit window loading the same text file.
const plain = [];
const reference = await startBlankWebKit();
try {
  await reference.driver.manage().setTimeouts({ pageLoad: 120000, script: 120000 });
  for (let i = 0; i < RUNS; i += 1) {
    const t0 = Date.now();
    await reference.driver.get(pathToFileURL(txtPath).href);
    await reference.driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));');
    plain.push(Date.now() - t0);
    await reference.driver.get('about:blank');
  }
} finally {
  await reference.quit();
}

// The reference: mammoth's two conversions of the DOCX, in node.
const mammothTimes = [];
const docx = readFileSync(docxPath);
for (let i = 0; i < RUNS; i += 1) {
  const t0 = performance.now();
  await mammoth.convertToHtml({ buffer: docx });
  await mammoth.extractRawText({ buffer: docx });
  mammothTimes.push(performance.now() - t0);
}
rmSync(scratch, { recursive: true, force: true });

const pick = (list, key) => median(list.map((r) => r[key]));
const show = (list, key) => list.map((r) => Math.round(r[key])).join(', ');
console.log(`3.2 MB TXT: open ${show(figures.txt, 'open')} ms, longest task ${show(figures.txt, 'longest')} ms; blank WebKit window ${plain.join(', ')} ms`);
console.log(`P&P DOCX: open ${show(figures.docx, 'open')} ms, longest task ${show(figures.docx, 'longest')} ms; mammoth ${mammothTimes.map(Math.round).join(', ')} ms, on the page ${pageMammoth.map(Math.round).join(', ')} ms`);
// Where the time goes: each named step's median duration (and where it started), then what ran
// during the longest task of each run.
for (const kind of ['txt', 'docx']) {
  const names = [...new Set(figures[kind].flatMap((r) => r.steps.map((s) => s.name)))];
  const rows = names.map((name) => {
    const of = (key) => median(figures[kind].map((r) => r.steps.find((s) => s.name === name)?.[key] ?? 0));
    return { name, start: of('start'), duration: of('duration') };
  });
  rows.sort((a, b) => a.start - b.start);
  console.log(`${kind.toUpperCase()} steps (median ms, start → duration):`);
  for (const row of rows) console.log(`  ${row.name.padEnd(22)} @${String(Math.round(row.start)).padStart(5)}  ${Math.round(row.duration)}`);
  figures[kind].forEach((r, i) => console.log(`  run ${i + 1}: stretches over 50 ms [${r.longStretches.join(', ')}]; longest ${Math.round(r.longest)} ms during ${r.during.join(', ') || '(no named step)'}`));
}
figure({ what: '3.2 MB TXT open → first page', value: pick(figures.txt, 'open'), reference: 'blank WebKit window showing the file', refValue: median(plain), target: '≤ 1500 ms', note: `median of ${RUNS}` });
figure({ what: '  longest script task during the TXT open', value: pick(figures.txt, 'longest'), target: '≤ 200 ms' });
figure({ what: 'P&P DOCX open → first page', value: pick(figures.docx, 'open'), reference: "mammoth's two conversions in node", refValue: median(mammothTimes), note: `median of ${RUNS}` });
figure({ what: "  mammoth's two conversions on the page's thread", value: median(pageMammoth), reference: "mammoth's two conversions in node", refValue: median(mammothTimes) });
figure({ what: '  longest script task during the DOCX open', value: pick(figures.docx, 'longest'), target: '≤ 200 ms' });
figure({ what: 'resident memory after the 3.2 MB TXT (host + web processes)', value: memoryAfterTxt, unit: 'MiB' });
