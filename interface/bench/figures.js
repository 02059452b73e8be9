// What the benchmarks share: one way to print a figure beside its reference (read back by
// bench/run-all.js into one table), the references measured in the same run (a blank WebKit window,
// the command-line tools) and the resident memory of the program's processes.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Builder } from 'selenium-webdriver';

export const FIGURE_PREFIX = 'FIGURE ';

/**
 * Prints one figure: `what` it measures, its `value` in `unit`, and the `reference` it is compared
 * with (`refValue`, same unit) with the allowed `target` ratio, or an absolute `target` alone.
 */
export function figure({ what, value, unit = 'ms', reference = null, refValue = null, target = null, note = '' }) {
  const line = { what, value: round(value), unit, reference, refValue: round(refValue), target, note };
  console.log(FIGURE_PREFIX + JSON.stringify(line));
}

function round(value) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return null;
  return Math.abs(value) >= 100 ? Math.round(value) : Math.round(value * 10) / 10;
}

export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Wall time of a command in milliseconds (its output discarded). */
export function timeCommand(command, args, options = {}) {
  const start = process.hrtime.bigint();
  execFileSync(command, args, { stdio: ['ignore', 'ignore', 'inherit'], maxBuffer: 1 << 30, ...options });
  return Number(process.hrtime.bigint() - start) / 1e6;
}

export function hasCommand(command) {
  try {
    execFileSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

/** The ids of every process below `pid`: each child, then the processes below it. */
export function descendants(pid) {
  let children = [];
  try {
    children = execFileSync('pgrep', ['-P', String(pid)], { encoding: 'utf8' }).split('\n').filter(Boolean);
  } catch {
    return [];
  }
  return children.flatMap((child) => [Number(child), ...descendants(child)]);
}

function statusField(pid, field) {
  try {
    const match = new RegExp(`${field}:\\s+(\\d+) kB`).exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0; // gone
  }
}

/** The processes under `pid` whose command name starts with `name` (a web process, say). */
export function descendantsNamed(pid, name) {
  return descendants(pid).filter((child) => {
    try {
      // The kernel keeps 15 characters of a command name ("WebKitWebProces").
      return readFileSync(`/proc/${child}/comm`, 'utf8').trim().startsWith(name.slice(0, 15));
    } catch {
      return false;
    }
  });
}

/** CPU time (user + system) in seconds used so far by the given processes (those still alive). */
export function cpuSeconds(pids) {
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;
  let total = 0;
  for (const pid of pids) {
    try {
      // The fields after the command name (which may hold spaces) from its closing parenthesis.
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      total += (Number(fields[11]) + Number(fields[12])) / ticks;
    } catch {
      // gone
    }
  }
  return total;
}

/** Resident memory now, and its peak, in MiB, of every process under the driver but the driver. */
export function programMemory(driverPid) {
  const pids = descendants(driverPid);
  const sum = (field) => pids.reduce((total, pid) => total + statusField(pid, field), 0) / 1024;
  return { rss: sum('VmRSS'), peak: sum('VmHWM') };
}

const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/**
 * The reference window: WebKitGTK's own MiniBrowser, driven like the program, under the same
 * environment. Resolves to { driver, quit, started } where `started` is the time the session was
 * asked for (Date.now()).
 */
export async function startBlankWebKit(env) {
  const port = 20000 + Math.floor(Math.random() * 20000);
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env: { ...process.env, GSETTINGS_BACKEND: 'memory', ...env },
    stdio: ['ignore', 'ignore', 'ignore'],
  });
  const deadline = Date.now() + 15000;
  for (;;) {
    try {
      if ((await fetch(`http://127.0.0.1:${port}/status`)).ok) break;
    } catch {
      if (Date.now() > deadline) throw new Error('WebKitWebDriver did not start');
      await new Promise((r) => setTimeout(r, 50));
    }
  }
  const started = Date.now();
  const driver = await new Builder()
    .usingServer(`http://127.0.0.1:${port}`)
    .withCapabilities({ browserName: 'MiniBrowser', 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } })
    .build();
  return {
    driver,
    started,
    driverPid: driverProcess.pid,
    async quit() {
      await driver.quit().catch(() => {});
      driverProcess.kill('SIGTERM');
      await new Promise((r) => (driverProcess.exitCode !== null ? r() : driverProcess.once('exit', r)));
    },
  };
}

/** A page function that starts measuring the longest stretch the script thread was held. */
export const WATCH_LONGEST_TASK = `
  window.__benchWatch = (() => {
    let last = performance.now(), longest = 0, timer = null;
    const beat = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; };
    return {
      start() { last = performance.now(); longest = 0; timer = setInterval(beat, 5); },
      stop() { beat(); clearInterval(timer); return longest; },
    };
  })();`;

export const PAINTED = 'new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))';

/**
 * A page script (for executeAsyncScript) that waits until `FIRST_OPEN_AFTER_MS` have passed since
 * the start-up steps were done, as a person's first open comes a moment after the window is up,
 * and answers how long after them it is.
 */
export const FIRST_OPEN_AFTER_MS = 3000;
export const WAIT_FOR_FIRST_OPEN = `
  const done = arguments[arguments.length - 1];
  const steps = performance.getEntriesByName('tavro-startup-steps-done')[0]?.startTime ?? 0;
  (function look() {
    if (performance.now() - steps >= ${FIRST_OPEN_AFTER_MS}) done(Math.round(performance.now() - steps));
    else setTimeout(look, 50);
  })();`;
