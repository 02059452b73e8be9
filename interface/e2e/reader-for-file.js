// One reader shared by all the tests of a file, as most files want it: started, ready for a book,
// before the first test, and ended with its profile removed after the last.
import { before, after } from 'node:test';
import { startReader } from './harness.js';

// `run` is the started program (empty until then, and for good where `when` is false: the file's
// tests skip); `js` runs a script in its page. `ready` runs after the start (the file's own
// waits and limits), `cleanUp` after the reader has ended (the file's scratch folders).
export function readerForFile({ when = true, ready, cleanUp } = {}) {
  const run = {};
  before(async () => {
    if (!when) return;
    Object.assign(run, await startReader());
    await ready?.(run);
  });
  after(async () => {
    if (run.quit) await run.quit().then(() => run.profile.remove());
    await cleanUp?.();
  });
  const js = (script, ...args) => run.driver.executeScript(script, ...args);
  return { run, js };
}
