import { readFileSync } from 'node:fs';
import { startProgram, fixture, waitForStartupSteps } from '../e2e/harness.js';
import { descendantsNamed } from './figures.js';
const pss = (pids) => pids.reduce((kb, pid) => { try { return kb + Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]); } catch { return kb; } }, 0) / 1024;
const book = fixture(process.argv[2] ?? 'pdf/pride-and-prejudice-pg1342.pdf');
const run = await startProgram();
const low = async (procs) => { let l = Infinity; for (let i = 0; i < 16; i++) { await new Promise(r => setTimeout(r, 500)); l = Math.min(l, pss(procs())); } return l.toFixed(0); };
try {
  await run.waitForPage(); await waitForStartupSteps(run.driver, 240000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 180000 });
  const procs = () => descendantsNamed(run.driverPid, 'WebKitWebProcess');
  for (let open = 1; open <= 4; open++) {
    await run.driver.executeAsyncScript(`const [path, done] = arguments; const name = path.split('/').pop();
      const settled = () => performance.getEntriesByName('tavro-save-offer-settled').filter((m) => m.detail?.name === name).length;
      (async () => { const before = settled(); const bytes = await TavroNative.readFile(path); loadFile(new File([new Uint8Array(bytes)], name));
        while (settled() === before) await new Promise((r) => setTimeout(r, 50)); window.dismissSavePrompt?.();
        const q = performance.now(); while (state.nlp == null && performance.now() - q < 15000) await new Promise((r) => setTimeout(r, 50));
        (window.__w ??= []).push({ doc: new WeakRef(state.pdfDoc ?? {}), canvas: new WeakRef(document.querySelector('#canvas-area canvas') ?? {}), nlp: new WeakRef(state.nlp ?? {}) });
      })().then(() => done(null), (e) => done(String(e)));`, book);
    console.log(`open ${open}: ${await low(procs)} MiB`);
  }
  const alive = () => run.driver.executeScript(`return JSON.stringify(window.__w.map((w) => Object.keys(w).filter((k) => w[k].deref() !== undefined).join('+')))`);
  console.log('alive after opens:', await alive());
  // Long-lived churn: objects that survive young collections, then are let go, several times.
  await run.driver.executeAsyncScript(`const done = arguments[0]; (async () => { for (let r = 0; r < 6; r++) { let keep = []; for (let i = 0; i < 3e6; i++) keep.push({ i, s: 'x' + i }); await new Promise((res) => setTimeout(res, 300)); keep = null; await new Promise((res) => setTimeout(res, 300)); } })().then(() => done(null));`);
  console.log('after long-lived churn:', await low(procs), 'MiB; alive:', await alive());
  await new Promise((r) => setTimeout(r, 30000));
  console.log('after 30 s idle:', await low(procs), 'MiB; alive:', await alive());
} finally { await run.quit(); run.profile.remove(); }
