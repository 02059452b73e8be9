// The test-only time scale in the real window: the host publishes the factor its environment names,
// 1 without it, and nothing the page does changes it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startProgram } from './harness.js';

const TRY_TO_CHANGE = `
  const name = '__TAVRO_TEST_TIME_SCALE__';
  const before = window[name];
  const tries = [];
  try { window[name] = 0.001; tries.push('assigned'); } catch (e) { tries.push('assignment refused'); }
  try { Object.defineProperty(window, name, { value: 0.001 }); tries.push('redefined'); } catch (e) { tries.push('redefinition refused'); }
  try { tries.push(delete window[name] ? 'deleted' : 'deletion refused'); } catch (e) { tries.push('deletion refused'); }
  return { before, after: window[name], tries };`;

for (const [setting, expected] of [
  ['0.2', 0.2],
  [undefined, 1],
  ['7', 1],
]) {
  test(`with TAVRO_TEST_TIME_SCALE${setting === undefined ? ' unset' : `=${setting}`} the page sees ${expected} and cannot change it`, async (t) => {
    const env = setting === undefined ? {} : { TAVRO_TEST_TIME_SCALE: setting };
    const run = await startProgram({ env });
    t.after(() => run.quit().then(() => run.profile.remove()));
    await run.waitForPage();
    const seen = await run.driver.executeScript(TRY_TO_CHANGE);
    assert.equal(seen.before, expected);
    assert.equal(seen.after, expected);
    assert.deepEqual(seen.tries.filter((what) => !what.endsWith('refused') && what !== 'assigned'), []);
  });
}
