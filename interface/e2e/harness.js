// Starts the real program under the display given in DISPLAY, driven by WebKitWebDriver, with a
// private HOME and XDG directories per run, and hands the test a selenium-webdriver session.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { createServer } from 'node:net';
import { fileURLToPath } from 'node:url';
import { Builder } from 'selenium-webdriver';

const here = dirname(fileURLToPath(import.meta.url));
export const projectRoot = resolve(here, '..', '..');
export const programPath = process.env.TAVRO_BINARY || join(projectRoot, 'build', 'tavro');
// Beside the project by default; a checkout elsewhere names the folder in TAVRO_FIXTURES.
export const fixturesDir = process.env.TAVRO_FIXTURES || resolve(projectRoot, '..', 'shared', 'fixtures');

export function fixture(relative) {
  return join(fixturesDir, relative);
}

// A test that needs the shared sample documents skips when they are absent.
export function skipWithoutFixtures(t) {
  if (!existsSync(fixturesDir)) {
    t.skip(`sample documents not found at ${fixturesDir}`);
    return true;
  }
  return false;
}

// How long the driver, the program's window and its page may take to come up. On a busy two-core
// machine a start-up was seen to take over a minute and a half; every start-up wait shares this one
// generous limit, so that no test file needs a patience of its own. Each wait ends as soon as what
// it waits for is seen.
export const START_LIMIT_MS = 240000;

const POLL_MS = 50;

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function waitForDriver(port, child) {
  const deadline = Date.now() + START_LIMIT_MS;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
  throw new Error(`WebKitWebDriver did not answer within ${START_LIMIT_MS / 1000} s`);
}

// The program a driver started (its child named tavro), with its start time, so that the id is
// not taken for a later process that reuses it; null when it cannot be told.
function programOf(driverPid) {
  try {
    const children = readFileSync(`/proc/${driverPid}/task/${driverPid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean).map(Number);
    const pid = children.find((child) => readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('tavro'));
    return pid ? { pid, started: startTimeOf(pid) } : null;
  } catch {
    return null;
  }
}

function startTimeOf(pid) {
  try {
    // The fields after the command name, which is in parentheses and may hold spaces.
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19] ?? null;
  } catch {
    return null;
  }
}

const stillRunning = (program) => startTimeOf(program.pid) === program.started;

async function exitedWithin(program, ms) {
  const deadline = Date.now() + ms;
  while (stillRunning(program)) {
    if (Date.now() > deadline) return false;
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
  return true;
}

// Ends the program by its id when its driver could not: it would go on holding the driver's output
// pipes open, and the test file with them, until the runner's limit.
async function endProgram(program) {
  if (!program?.started || !stillRunning(program)) return;
  process.kill(program.pid, 'SIGTERM');
  if (await exitedWithin(program, 10000)) return;
  process.kill(program.pid, 'SIGKILL');
  await exitedWithin(program, 5000);
}

// A profile: a private HOME with its XDG directories. Keep one across two runs to test persistence.
export function makeProfile() {
  const home = mkdtempSync(join(tmpdir(), 'tavro-e2e-'));
  const dirs = {
    home,
    data: join(home, 'data'),
    config: join(home, 'config'),
    cache: join(home, 'cache'),
  };
  for (const dir of [dirs.data, dirs.config, dirs.cache]) mkdirSync(dir, { recursive: true });
  dirs.appData = join(dirs.data, 'com.morvadelin.tavro-reader');
  dirs.appConfig = join(dirs.config, 'com.morvadelin.tavro-reader');
  // The web process may still be writing for a moment after the window closed: cleaning up is best
  // effort and never fails a test.
  dirs.remove = () => {
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch {
      setTimeout(() => rmSync(home, { recursive: true, force: true }), 3000).unref();
    }
  };
  return dirs;
}

// The working folder of one program started by a test, where the system writes the core of a
// process of it that dies (the core is named "core" in the dying process's folder): each program,
// with its web processes, in a folder of its own below TAVRO_TEST_CORE_DIR, which the test runner
// sets and reads; without it, the test's own folder.
export function programWorkingFolder() {
  const root = process.env.TAVRO_TEST_CORE_DIR;
  if (!root) return process.cwd();
  mkdirSync(root, { recursive: true });
  return mkdtempSync(join(root, 'program-'));
}

export async function startProgram({ profile = makeProfile(), args = [], env = {}, workingFolder = programWorkingFolder() } = {}) {
  const port = await freePort();
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    cwd: workingFolder,
    env: {
      ...process.env,
      HOME: profile.home,
      XDG_DATA_HOME: profile.data,
      XDG_CONFIG_HOME: profile.config,
      XDG_CACHE_HOME: profile.cache,
      GSETTINGS_BACKEND: 'memory',
      MESA_SHADER_CACHE_DISABLE: 'true',
      // The page reads files only where the user chose them; tests hand it the samples and their
      // scratch files the way a pick would.
      TAVRO_TEST_READABLE_FOLDERS: [fixturesDir, tmpdir()].join(':'),
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const output = [];
  // Drain the driver's output, or it blocks once the pipe is full; keep it for failure reports.
  driverProcess.stdout.on('data', (chunk) => output.push(chunk.toString()));
  driverProcess.stderr.on('data', (chunk) => output.push(chunk.toString()));

  let driver;
  let sessionRequestedAt = null;
  try {
    await waitForDriver(port, driverProcess);
    sessionRequestedAt = Date.now();
    driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'Tavro',
        'webkitgtk:browserOptions': { binary: programPath, args: ['--automation', ...args] },
      })
      .build();
  } catch (error) {
    driverProcess.kill('SIGKILL');
    throw new Error(`${error.message}\n${output.join('')}`);
  }

  const program = programOf(driverProcess.pid);
  let quitting = null;
  return {
    driver,
    profile,
    output,
    driverPid: driverProcess.pid,
    // The program the driver started; `quit` ends it by this id if the driver could not.
    programPid: program?.pid ?? null,
    // When the window was asked for (Date.now()), the driver being up: benchmarks time from here.
    sessionRequestedAt,
    async waitForPage(timeout = START_LIMIT_MS) {
      await waitForStart(driver, 'return document.readyState === "complete"', 'the page loaded', timeout);
    },
    // Safe to call more than once: later calls wait for the first.
    quit() {
      quitting ??= (async () => {
        try {
          await driver.quit();
        } catch (err) {
          // The window may already be gone. A session the driver lost is told with what the driver
          // printed, the only account of why.
          if (/crash or hang/i.test(err?.message ?? '')) {
            process.stderr.write(`the driver lost the program: ${err.message}\n${output.join('').slice(-6000)}\n`);
          }
        }
        driverProcess.kill('SIGTERM');
        const exited = () => driverProcess.exitCode !== null || driverProcess.signalCode !== null;
        await new Promise((r) => (exited() ? r() : driverProcess.once('exit', r)));
        await endProgram(program);
      })();
      return quitting;
    },
  };
}

// Waits, within the start-up limit, until the page script `script` returns true: the page's
// functions a test needs are published, its bridge is there… A script that throws (the page is
// still loading) counts as not yet.
export async function waitForStart(driver, script, what, timeout = START_LIMIT_MS) {
  await driver.wait(() => driver.executeScript(script).catch(() => false), timeout, `${what} (within ${timeout / 1000} s of start-up)`);
}

// Waits until the settings are read from the host. Polled rather than awaited in one script: one
// script may run for only as long as the driver's script limit, shorter than a busy start-up.
export async function waitForSettings(driver, timeout = START_LIMIT_MS) {
  const seen = () =>
    driver
      .executeScript(
        `const native = window.TavroNative;
         if (!native || !native.preloadSettings) return 'not yet';
         if (!window.__e2eSettingsRead) {
           window.__e2eSettingsRead = 'waiting';
           Promise.resolve(native.preloadSettings).then(() => { window.__e2eSettingsRead = 'read'; }, (e) => { window.__e2eSettingsRead = 'failed: ' + (e && e.message || e); });
         }
         return window.__e2eSettingsRead;`,
      )
      .catch(() => 'not yet');
  const outcome = await driver.wait(async () => {
    const now = await seen();
    return now === 'read' || now.startsWith('failed') ? now : false;
  }, timeout, `the settings were read (within ${timeout / 1000} s of start-up)`);
  if (outcome !== 'read') throw new Error(`the settings could not be read: ${outcome}`);
}

// Waits until the start-up steps that follow the settings (the library count, the storage row, the
// open tabs…) have run: the page marks that moment for benchmarks, and tests wait on the same mark.
export async function waitForStartupSteps(driver, timeout = START_LIMIT_MS) {
  await waitForStart(driver, "return performance.getEntriesByName('tavro-startup-steps-done').length > 0", 'the start-up steps ran', timeout);
}

// Waits until the reader can take a book: its functions and the bridge are published, the settings
// are read and the start-up steps that follow them have run.
export async function waitForReader(run) {
  await run.waitForPage();
  await waitForStart(run.driver, 'return typeof window.loadFile === "function" && !!window.TavroNative', 'the reader is ready');
  await waitForSettings(run.driver);
  await waitForStartupSteps(run.driver);
}

// A program started and ready for a book, in the window size the tests' layouts assume.
export async function startReader(options) {
  const run = await startProgram(options);
  await waitForReader(run);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  return run;
}

// Runs an async function body in the page and returns its result (or { error } with its text). The
// body sees the extra arguments as `args`.
export function inPage(driver, body, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const args = Array.prototype.slice.call(arguments, 0, -1);
     (async (...args) => { ${body} })(...args).then(done, (e) => done({ error: String(e && e.message || e) }));`,
    ...args,
  );
}

// Page script: every text the notice line shows from now on is kept, in order, in `window.__notices`,
// so that a later notice (the first-run tip replaced at once, say) cannot hide one that came first.
export const RECORD_NOTICES = `window.__notices = [];
  const noticeLine = document.getElementById('notif');
  new MutationObserver(() => window.__notices.push(noticeLine.textContent)).observe(noticeLine, { childList: true, characterData: true, subtree: true });`;

// Reads a sample through the host and hands it to the reader as a picked file (`name` defaults to the
// file's own name). Resolves once the open has started; the caller waits for what it needs.
export async function openInPage(driver, path, name = path.split('/').pop()) {
  const error = await driver.executeAsyncScript(
    `const [path, name, done] = arguments;
     TavroNative.readFile(path).then((bytes) => { loadFile(new File([new Uint8Array(bytes)], name)); done(null); }, (e) => done(String(e)));`,
    path,
    name,
  );
  if (error !== null) throw new Error(`could not read ${path}: ${error}`);
}

// Hands bytes made in the test (no file on disk needed) to the reader as a picked file named `name`.
export async function openBytesInPage(driver, bytes, name) {
  await driver.executeAsyncScript(
    `const [data, name, done] = arguments;
     loadFile(new File([Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name)); done();`,
    Buffer.from(bytes).toString('base64'),
    name,
  );
}

// Selects the n-th run of `words` words of four letters or more in the container (PDF words are
// spans of the text layer, text pages are paragraphs), then releases the mouse there as the user
// would; returns the selected text. Text inside `skip` elements does not count.
export function selectWords(driver, containerSelector, n, words, skip = 'style, script, nav') {
  return driver.executeScript(
    `const [selector, n, words, skip] = arguments;
     const container = document.querySelector(selector);
     const walker = document.createTreeWalker(container, NodeFilter.SHOW_TEXT);
     const pieces = [];
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       if (node.parentElement.closest(skip)) continue;
       const re = /[A-Za-z]{4,}/g; let m;
       while ((m = re.exec(node.nodeValue))) pieces.push({ node, start: m.index, end: m.index + m[0].length });
     }
     const first = pieces[n * (words + 3) + 5], last = pieces[n * (words + 3) + 5 + words - 1];
     const range = document.createRange();
     range.setStart(first.node, first.start);
     range.setEnd(last.node, last.end);
     const selection = getSelection();
     selection.removeAllRanges();
     selection.addRange(range);
     first.node.parentElement.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
     return selection.toString().trim();`,
    containerSelector,
    n,
    words,
    skip,
  );
}

// Waits until the save offer for the open book is settled: the prompt is open, the book is in the
// library, or the page marked the offer for this file done without a prompt. Resolves to whether
// it was seen settled within the limit.
export async function waitForSaveOffer(driver, timeout = 60000) {
  return driver
    .wait(
      () =>
        driver.executeScript(`if (document.getElementById('save-prompt')?.classList.contains('open') || state._libId) return true;
          const file = state.currentFile;
          if (!file) return true; // no book open, nothing to offer
          const offers = performance.getEntriesByName('tavro-save-offer-settled');
          const last = offers[offers.length - 1];
          return !!(file && last && last.detail && last.detail.name === file.name && last.detail.size === file.size);`),
      timeout,
    )
    .then(
      () => true,
      () => false,
    );
}

// The save prompt, with a backdrop over the whole window, shows once the library look-ups of a book
// outside the library are done: wait for it and close it, so that clicks reach the page.
export async function clearSavePrompt(driver) {
  const js = (script) => driver.executeScript(script);
  await waitForSaveOffer(driver);
  await js("if (typeof window.dismissSavePrompt === 'function') window.dismissSavePrompt()");
  await driver.wait(
    () => js("return !document.getElementById('save-prompt-backdrop')?.classList.contains('open')"),
    30000,
    'the save prompt closed',
  );
}

// Waits until the window has painted `count` more frames: what a key or click changed is on screen
// (and whatever that input would also have changed has happened) by then.
export async function paintedFrames(driver, count = 2) {
  await driver.executeAsyncScript(
    `const [count, done] = arguments;
     let left = count;
     const step = () => (left-- > 0 ? requestAnimationFrame(step) : done());
     step();`,
    count,
  );
}

// Waits until every animation or transition of the page that ends has ended (a panel has finished
// opening); endless ones (a spinner, a blinking mark) do not count.
export async function animationsSettled(driver, timeout = 30000) {
  await driver.wait(
    () =>
      driver.executeScript(`return document.getAnimations().every((a) =>
        a.playState !== 'running' || !Number.isFinite(a.effect?.getComputedTiming().endTime ?? Infinity))`),
    timeout,
    'the page animations ended',
  );
  await paintedFrames(driver);
}

// The value the settings store file of a profile holds for `key` (as the text local storage keeps),
// or null while the file or the key is missing.
export function storedSetting(profile, key) {
  try {
    const value = JSON.parse(readFileSync(join(profile.appData, 'tavro-settings.json'), 'utf8'))[key];
    if (value === undefined || value === null) return null;
    return typeof value === 'string' ? value : JSON.stringify(value);
  } catch {
    return null;
  }
}

// Waits until the page's value of the setting `key` has reached the profile's settings store file,
// so that a restart reads it back.
export async function waitForStoredSetting(run, key, timeout = 60000) {
  const same = (a, b) => {
    try {
      return JSON.stringify(JSON.parse(a)) === JSON.stringify(JSON.parse(b));
    } catch {
      return a === b;
    }
  };
  await run.driver.wait(
    async () => {
      const wanted = await run.driver.executeScript('return localStorage.getItem(arguments[0])', key);
      const stored = storedSetting(run.profile, key);
      return wanted === null ? stored === null : stored !== null && same(stored, wanted);
    },
    timeout,
    `${key} written to the settings store`,
  );
}

// Shows the first EPUB section that has a paragraph of prose longer than `minLength` characters
// (the first is often a cover); resolves to its href, or null.
export function showEpubSectionWithProse(driver, minLength) {
  return driver.executeAsyncScript(`const [minLength, done] = arguments;
    (async () => {
      for (const item of state.epubBook.spine.spineItems) {
        await state.epubRendition.display(item.href);
        // Read the section once the frame on screen holds its document, fully loaded.
        const shownDoc = () => {
          const doc = document.querySelector('#epub-container iframe')?.contentDocument;
          const ours = state.epubRendition.getContents().some((c) => c.sectionIndex === item.index && c.document === doc);
          return ours && doc.readyState === 'complete' ? doc : null;
        };
        for (const end = Date.now() + 30000; !shownDoc() && Date.now() < end; ) await new Promise((r) => setTimeout(r, 20));
        const doc = shownDoc() ?? document.querySelector('#epub-container iframe').contentDocument;
        if ([...doc.querySelectorAll('p')].some((p) => p.textContent.trim().length > minLength)) return item.href;
      }
      return null;
    })().then(done, (e) => done('error: ' + e));`, minLength);
}
