// Where the start-up time goes: starts the program (N times, default 1) and prints the host's own
// timestamps (TAVRO_STARTUP_TRACE), every asset request the host answered, the page's navigation
// timings, paints and marks, in milliseconds from the request for the window; for N > 1, the median
// of each and every run's figure. Not part of bench.sh's table. Needs a display (run under xvfb-run).
//   node bench/startup-profile.js [runs]
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startProgram } from '../e2e/harness.js';
import { median } from './figures.js';

const RUNS = Number(process.argv[2] ?? 1);
const TRACE = join(tmpdir(), `tavro-startup-trace-${process.pid}.txt`);

const PAGE_TIMES = `
  const t = performance.timing, origin = performance.timeOrigin;
  const out = [['navigationStart', t.navigationStart - origin], ['domInteractive', t.domInteractive - origin],
    ['domContentLoaded', t.domContentLoadedEventEnd - origin], ['loadEventEnd', t.loadEventEnd - origin]];
  for (const e of performance.getEntriesByType('mark')) out.push(['mark ' + e.name, e.startTime]);
  for (const e of performance.getEntriesByType('paint')) out.push(['paint ' + e.name, e.startTime]);
  return { origin, out };`;

async function oneRun() {
  rmSync(TRACE, { force: true });
  const run = await startProgram({ env: { TAVRO_STARTUP_TRACE: TRACE } });
  try {
    await run.driver.wait(
      () => run.driver.executeScript(`return performance.getEntriesByName('tavro-startup-steps-done').length > 0`).catch(() => false),
      30000,
    );
    const page = await run.driver.executeScript(PAGE_TIMES);
    const times = page.out.map(([name, at]) => [name, page.origin + at - run.sessionRequestedAt]);
    const host = existsSync(TRACE) ? readFileSync(TRACE, 'utf8').trim().split('\n') : [];
    for (const line of host) {
      const space = line.indexOf(' ');
      times.push([`host ${line.slice(space + 1)}`, Number(line.slice(0, space)) - run.sessionRequestedAt]);
    }
    return times.sort((a, b) => a[1] - b[1]);
  } finally {
    await run.quit();
    run.profile.remove();
    rmSync(TRACE, { force: true });
  }
}

const runs = [];
for (let i = 0; i < RUNS; i += 1) runs.push(await oneRun());
if (RUNS === 1) {
  for (const [name, at] of runs[0]) console.log(`${String(Math.round(at)).padStart(6)}  ${name}`);
} else {
  const byName = new Map();
  for (const times of runs) for (const [name, at] of times) byName.set(name, [...(byName.get(name) ?? []), at]);
  const rows = [...byName].filter(([, values]) => values.length === RUNS).map(([name, values]) => [name, median(values), values]);
  for (const [name, at, values] of rows.sort((a, b) => a[1] - b[1]))
    console.log(`${String(Math.round(at)).padStart(6)}  ${name.padEnd(52)} ${values.map(Math.round).join(' ')}`);
}
