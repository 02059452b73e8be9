import { startProgram, inPage } from './harness.js';
const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return !!(window.TavroNative && window.TavroNative.preloadSettings)'), 20000);
  await inPage(run.driver, 'await TavroNative.preloadSettings;');
  console.log(await inPage(run.driver, `await new Promise((r) => setTimeout(r, 6000));
    const before = navigator.userActivation?.isActive;
    await TavroNative.invoke('take_pending_open_file');
    const after = navigator.userActivation?.isActive;
    return { before, after, has: 'userActivation' in navigator };`));
} catch (e) { console.log('ERR', e.message); }
await run.quit();
