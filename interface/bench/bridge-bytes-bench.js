// Round-trips byte buffers through book_save / book_load in the real program, by the binary transfer
// and by the JSON array form, and prints the time, the longest freeze of the page's script thread and
// the peak memory of the program's processes. Needs a display (run under xvfb-run).
//   node bench/bridge-bytes-bench.js [sizes in MiB, default 1 20 100 200]
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram } from '../e2e/harness.js';
import { descendants, figure, timeCommand } from './figures.js';

const sizes = process.argv.slice(2).map(Number).filter(Boolean);
const MIB = 1024 * 1024;
const JSON_LIMIT_MIB = 20; // the JSON form takes seconds per MiB; larger sizes would take minutes

function peakMemoryMiB(pids) {
  let total = 0;
  for (const pid of pids) {
    try {
      const match = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
      if (match) total += Number(match[1]);
    } catch {
      // gone
    }
  }
  return total / 1024;
}

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return !!window.TavroNative'), 20000);
  await run.driver.manage().setTimeouts({ script: 600000 });
  console.log('size MiB | form   | save ms | load ms | longest freeze ms | peak MiB (all processes)');
  for (const size of sizes.length ? sizes : [1, 20, 100, 200]) {
    for (const form of ['binary', 'json']) {
      if (form === 'json' && size > JSON_LIMIT_MIB) continue;
      const result = await run.driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         const [size, form] = [arguments[0], arguments[1]];
         (async () => {
           const bytes = new Uint8Array(size);
           for (let i = 0; i < size; i += 4096) bytes[i] = i & 255;
           let last = performance.now(), longest = 0;
           const beat = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 5);
           const internals = window.__TAVRO_INTERNALS__;
           const t0 = performance.now();
           if (form === 'binary') await TavroNative.invoke('book_save', { id: 'bench', bytes });
           else await internals.invokeJson('book_save', { id: 'bench', bytes: Array.from(bytes) });
           const t1 = performance.now();
           let back = form === 'binary'
             ? await TavroNative.invoke('book_load', { id: 'bench' })
             : Uint8Array.from(await internals.invokeJson('book_load', { id: 'bench' }));
           const t2 = performance.now();
           clearInterval(beat);
           const ok = back.length === size && back[4096] === bytes[4096];
           back = null;
           await TavroNative.invoke('book_delete', { id: 'bench' });
           return { save: t1 - t0, load: t2 - t1, longest: Math.max(longest, performance.now() - last), ok };
         })().then(done, (e) => done({ error: String(e) }));`,
        size * MIB,
        form,
      );
      const pids = [run.driverPid, ...descendants(run.driverPid)].slice(1);
      if (result.error || !result.ok) {
        console.log(`${size} | ${form} | failed: ${result.error || 'bytes differ'}`);
        continue;
      }
      if (form === 'binary' && size === 100) {
        const dir = mkdtempSync(join(tmpdir(), 'tavro-bench-cp-'));
        writeFileSync(join(dir, 'a'), Buffer.alloc(size * MIB, 7));
        const cp = timeCommand('cp', [join(dir, 'a'), join(dir, 'b')]) + timeCommand('cp', [join(dir, 'b'), join(dir, 'c')]);
        rmSync(dir, { recursive: true, force: true });
        figure({ what: '100 MiB saved and loaded back through the bridge', value: result.save + result.load, reference: 'cp there and back', refValue: cp, target: '≤ 3000 ms', note: `save ${Math.round(result.save)} + load ${Math.round(result.load)} ms` });
        figure({ what: '  its speed', value: (2 * size) / ((result.save + result.load) / 1000), unit: 'MiB/s', target: '≥ 200 MiB/s' });
        figure({ what: '  longest page freeze meanwhile', value: result.longest, target: '≤ 200 ms' });
      }
      console.log(
        `${String(size).padStart(8)} | ${form.padEnd(6)} | ${result.save.toFixed(0).padStart(7)} | ${result.load
          .toFixed(0)
          .padStart(7)} | ${result.longest.toFixed(0).padStart(17)} | ${peakMemoryMiB(pids).toFixed(0)}`,
      );
    }
  }
  // A book the user opened from disk and then saves into the library: the host already has its
  // bytes, so the save copies the file there instead of taking them back from the page.
  const bookSize = 100 * MIB;
  const dir = mkdtempSync(join(tmpdir(), 'tavro-bench-book-'));
  try {
    const path = join(dir, 'book.pdf');
    writeFileSync(path, Buffer.alloc(bookSize, 5));
    const cp = timeCommand('cp', [path, join(dir, 'copy')]);
    const opened = await run.driver.executeAsyncScript(
      `const [path, done] = arguments;
       (async () => {
         const t0 = performance.now();
         const bytes = await TavroNative.readFile(path);
         const t1 = performance.now();
         await TavroNative.invoke('book_save', { id: 'bench-book', bytes });
         const t2 = performance.now();
         await TavroNative.invoke('book_delete', { id: 'bench-book' });
         return { read: t1 - t0, save: t2 - t1, ok: bytes.length === ${bookSize} };
       })().then(done, (e) => done({ error: String(e) }));`,
      path,
    );
    if (opened.error || !opened.ok) console.log(`book read and saved: failed: ${opened.error || 'wrong size'}`);
    else {
      figure({ what: '100 MiB book read from disk into the page', value: opened.read, reference: 'cp', refValue: cp });
      figure({ what: '  then saved into the library (copied by the host)', value: opened.save, reference: 'cp', refValue: cp });
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
} finally {
  await run.quit();
  run.profile.remove();
}
