// Opens the 234-page sample PDF in the real program and prints the time from loadFile to the first
// page drawn, and the time to render single pages afterwards; beside `mutool draw` on the same file
// when mupdf-tools is installed. Needs a display (run under xvfb-run).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram, fixture } from '../e2e/harness.js';

const BOOK = fixture('pdf/pride-and-prejudice-pg1342.pdf');
if (!existsSync(BOOK)) {
  console.log(`sample PDF not found at ${BOOK}`);
  process.exit(0);
}

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative'), 20000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 120000 });
  const figures = await run.driver.executeAsyncScript(
    `const [path, done] = arguments;
     (async () => {
       const bytes = await TavroNative.readFile(path);
       const file = new File([bytes], 'pride-and-prejudice-pg1342.pdf');
       const shown = () => state.totalPages === 234 && document.querySelector('#canvas-area .pdf-page-wrap canvas')
         && !document.getElementById('loading').classList.contains('active');
       const t0 = performance.now();
       loadFile(file);
       while (!shown()) await new Promise((r) => setTimeout(r, 5));
       const firstPage = performance.now() - t0;
       const renders = [];
       for (const page of [2, 50, 117, 200, 234]) {
         const start = performance.now();
         await renderPDFPage(page);
         renders.push(performance.now() - start);
       }
       return { firstPage, renders };
     })().then(done, (e) => done({ error: String(e) }));`,
    BOOK,
  );
  if (figures.error) throw new Error(figures.error);
  console.log(`open to first page (text extraction and analysis included): ${figures.firstPage.toFixed(0)} ms`);
  console.log(`page renders (pages 2, 50, 117, 200, 234): ${figures.renders.map((ms) => ms.toFixed(0)).join(', ')} ms`);
} finally {
  await run.quit();
  run.profile.remove();
}

try {
  const out = mkdtempSync(join(tmpdir(), 'tavro-mutool-'));
  const start = process.hrtime.bigint();
  execFileSync('mutool', ['draw', '-q', '-r', '108', '-o', join(out, 'page-%d.png'), BOOK, '2,50,117,200,234']);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  console.log(`mutool draw, same five pages at 108 dpi: ${(ms / 5).toFixed(0)} ms per page (${ms.toFixed(0)} ms in all)`);
  rmSync(out, { recursive: true, force: true });
} catch {
  console.log('mutool (mupdf-tools) not installed: no native comparison');
}
