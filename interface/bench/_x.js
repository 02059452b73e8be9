import { startProgram, fixture, waitForStartupSteps } from '../e2e/harness.js';
const book = fixture('pdf/pride-and-prejudice-pg1342.pdf');
const run = await startProgram();
try {
  await run.waitForPage();
  await waitForStartupSteps(run.driver, 240000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 300000 });
  const r = await run.driver.executeAsyncScript(`const [path, done] = arguments;
   (async () => {
     const bytes = await TavroNative.readFile(path);
     const file = new File([bytes], 'pp.pdf'); Object.defineProperty(file, '_readBytes', { value: bytes });
     loadFile(file);
     while (!performance.getEntriesByName('tavro-save-offer-settled').length) await new Promise(r => setTimeout(r, 50));
     await new Promise(r => setTimeout(r, 8000));
     const out = [];
     const watch = async (label, f) => {
       const gaps = []; let last = performance.now();
       const beat = setInterval(() => { const now = performance.now(); if (now - last > 40) gaps.push(Math.round(now - last)); last = now; }, 5);
       const s = performance.now(); f(); const own = Math.round(performance.now() - s);
       await new Promise(r => setTimeout(r, 1500)); clearInterval(beat);
       out.push(label + ' own ' + own + ' gaps ' + gaps.join(' '));
     };
     for (let k = 0; k < 2; k++) {
       await watch('dismiss', () => dismissSavePrompt());
       await watch('show', () => showSavePromptManual());
     }
     await watch('dismiss', () => dismissSavePrompt());
     await watch('panel', () => togglePanel());
     await watch('panel', () => togglePanel());
     await watch('render2', () => renderPDFPage(2));
     return out.join('\\n');
   })().then(done, e => done(String(e)));`, book);
  console.log(r);
} finally { await run.quit(); run.profile.remove(); }
