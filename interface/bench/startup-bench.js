// Starts the real program five times and prints the time from asking WebKitWebDriver for the
// window to the start-up steps done (and to the bridge published), beside the same for a blank
// WebKit window (MiniBrowser) started the same way; then the program's resident memory at rest.
// Needs a display (run under xvfb-run).
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram } from '../e2e/harness.js';
import { figure, median, programMemory, startBlankWebKit } from './figures.js';

const RUNS = 5;
// The host's own start-up timestamps (wall clock), read back to show where its part of the time goes.
const TRACE = join(tmpdir(), `tavro-startup-trace-${process.pid}.txt`);
const hostStages = {};

async function pageMark(driver, name, timeout = 30000) {
  let at = null;
  await driver.wait(async () => {
    at = await driver
      .executeScript(`const m = performance.getEntriesByName(arguments[0])[0]; return m ? performance.timeOrigin + m.startTime : null;`, name)
      .catch(() => null);
    return at !== null;
  }, timeout);
  return at;
}

const program = { steps: [], bridge: [], load: [] };
const blank = [];
let idleMemory = null;
for (let i = 0; i < RUNS; i += 1) {
  rmSync(TRACE, { force: true });
  const run = await startProgram({ env: { TAVRO_STARTUP_TRACE: TRACE } });
  // From the request for the window, as for the blank window below (the driver's own start apart).
  const started = run.sessionRequestedAt;
  try {
    const done = await pageMark(run.driver, 'tavro-startup-steps-done');
    const bridge = await pageMark(run.driver, 'tavro-bridge-published');
    const load = await run.driver.executeScript('return performance.timeOrigin + performance.timing.loadEventEnd - performance.timing.navigationStart');
    program.steps.push(done - started);
    program.bridge.push(bridge - started);
    program.load.push(load - started);
    const navigation = await run.driver.executeScript('return performance.timeOrigin');
    (hostStages['page navigation'] ??= []).push(navigation - started);
    for (const line of existsSync(TRACE) ? readFileSync(TRACE, 'utf8').trim().split('\n') : []) {
      const space = line.indexOf(' ');
      (hostStages[line.slice(space + 1)] ??= []).push(Number(line.slice(0, space)) - started);
    }
    if (i === RUNS - 1) {
      await new Promise((r) => setTimeout(r, 3000));
      idleMemory = programMemory(run.driverPid).rss;
    }
  } finally {
    await run.quit();
    run.profile.remove();
    rmSync(TRACE, { force: true });
  }
  const reference = await startBlankWebKit();
  try {
    await reference.driver.wait(() => reference.driver.executeScript('return document.readyState === "complete"'), 20000);
    const loaded = await reference.driver.executeScript('return performance.timing.loadEventEnd || Date.now()');
    blank.push(loaded - reference.started);
  } finally {
    await reference.quit();
  }
}
console.log(`start → start-up steps done: ${program.steps.map(Math.round).join(', ')} ms; bridge published: ${program.bridge.map(Math.round).join(', ')} ms; page loaded: ${program.load.map(Math.round).join(', ')} ms`);
const stages = Object.entries(hostStages).filter(([, v]) => v.length === RUNS).sort((a, b) => median(a[1]) - median(b[1]));
console.log(`program stages (median ms from the window asked for): ${stages.map(([name, v]) => `${name} ${Math.round(median(v))}`).join('; ')}`);
console.log(`blank WebKit window, start → loaded: ${blank.map(Math.round).join(', ')} ms`);
const ref = { reference: 'blank WebKit window loaded', refValue: median(blank) };
figure({ what: 'start → start-up steps done', value: median(program.steps), ...ref, target: '≤ 1.5×', note: `median of ${RUNS}` });
figure({ what: 'start → bridge published', value: median(program.bridge), ...ref, note: `median of ${RUNS}` });
figure({ what: 'resident memory at rest (host + web processes)', value: idleMemory, unit: 'MiB' });
