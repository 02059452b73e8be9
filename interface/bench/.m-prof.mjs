import { startProgram } from '/work/main/interface/e2e/harness.js';
const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return !!(window.TavroNative && window.toggleLibrary && window.libPut)'), 20000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 300000 });
  const r = await run.driver.executeAsyncScript(`const done = arguments[0]; (async () => {
    await TavroNative.preloadSettings;
    const now = Date.now();
    for (let i = 0; i < 1000; i++) await libPut({ id: 'b' + i, name: 'b' + i + '.pdf', title: ['The war ', 'Love ', 'River ', 'King '][i%4] + i, fileType: 'pdf', lastOpened: now - i, totalPages: 100, lastPage: i % 50 });
    const painted = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const out = [];
    for (let k = 0; k < 5; k++) {
      if (k === 20) { const st = document.createElement('style'); st.textContent = '.lib-section,.library-panel,.library-backdrop{animation:none!important}'; document.head.appendChild(st); }
      if (k === 30) { const st = document.createElement('style'); st.textContent = '.lib-card .lib-card-info, .lib-card .lib-storage-row {display:none!important}'; document.head.appendChild(st); }
      let t = performance.now(); const tr = performance.now(); await libGetAll(); const read = performance.now() - tr; t = performance.now(); await toggleLibrary(); const js = performance.now() - t; const tl = performance.now(); document.body.offsetHeight; document.querySelectorAll('.lib-card')[5].getBoundingClientRect(); const layout = performance.now() - tl; await painted(); const paint = performance.now() - t;
      const t2 = performance.now(); await new Promise(r => setTimeout(r, 0)); 
      toggleLibrary(); await painted();
      out.push([...globalThis.__prof.map(Math.round), Math.round(read), Math.round(js), Math.round(layout), Math.round(paint)]);
    }
    // no-op frame cost
    let t = performance.now(); await painted(); out.push(['idle', Math.round(performance.now() - t)]);
    return out; })().then(done, e => done(String(e)));`);
  console.log(JSON.stringify(r));
} finally { await run.quit(); run.profile.remove(); }
