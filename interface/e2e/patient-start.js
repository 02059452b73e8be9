// Starts the program for a test file with start-up limits fit for a loaded machine: the window,
// its page and the reader's bridge are waited for as long as a busy machine needs.
import { startProgram } from './harness.js';

const START_LIMIT_MS = 240000;

export async function startReaderPatiently(options) {
  const run = await startProgram(options);
  await run.waitForPage(START_LIMIT_MS);
  await run.driver.wait(
    () => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative'),
    START_LIMIT_MS,
    'the reader is ready',
  );
  await run.driver.executeAsyncScript('const done = arguments[0]; TavroNative.preloadSettings.then(() => setTimeout(done, 600));');
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  return run;
}
