// The program opens its window on the embedded interface.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { writeFileSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startProgram, makeProfile, programPath, projectRoot } from './harness.js';

const screenshotDir = join(projectRoot, 'build', 'screenshots');

test('the window opens on the embedded page', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  await run.waitForPage();

  // The window's own title, as the window manager sees it.
  const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).stdout;
  assert.match(tree, /"Tavro": \(/);
  assert.match(await driver.getCurrentUrl(), /^tavro:\/\/app\/(index\.html)?$/);
  const rect = await driver.manage().window().getRect();
  assert.deepEqual([rect.width, rect.height], [800, 600]);

  // The page's entry module ran.
  await driver.wait(() => driver.executeScript('return typeof window.librariesReady === "function"'), 10000);

  mkdirSync(screenshotDir, { recursive: true });
  writeFileSync(join(screenshotDir, 'window.png'), await driver.takeScreenshot(), 'base64');
});

test('assets are served with explicit types and without a content-security policy', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  await run.waitForPage();

  const results = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    (async () => {
      const scripts = [...document.querySelectorAll('script[type=module][src]')].map((s) => s.src);
      const out = [];
      for (const url of ['/', '/index.html', '/about', '/app.js/', '/favicon.svg', ...scripts]) {
        const response = await fetch(url);
        out.push({
          url,
          status: response.status,
          type: response.headers.get('content-type'),
          csp: response.headers.get('content-security-policy'),
        });
      }
      return out;
    })().then(done, (e) => done(String(e)));
  `);
  assert.ok(Array.isArray(results), String(results));
  for (const result of results) assert.equal(result.csp, null, `${result.url} carries a policy`);
  const byUrl = Object.fromEntries(results.map((r) => [r.url, r]));
  assert.equal(byUrl['/'].type, 'text/html');
  assert.equal(byUrl['/about'].type, 'text/html'); // served the page by the last fallback
  assert.equal(byUrl['/about'].status, 200);
  assert.equal(byUrl['/favicon.svg'].type, 'image/svg+xml');
  const moduleScripts = results.filter((r) => r.url.endsWith('.js') && r.url.includes('/assets/'));
  assert.ok(moduleScripts.length > 0);
  for (const script of moduleScripts) assert.equal(script.type, 'text/javascript');
});

test('the PDF engine instantiates in the page', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  await run.waitForPage();
  const outcome = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    const deadline = Date.now() + 20000;
    (function poll() {
      if (typeof window.librariesReady === 'function') {
        window.librariesReady().then((libs) => {
          const doc = new libs.mupdf.PDFDocument();
          doc.insertPage(-1, doc.addPage([0, 0, 200, 300], 0, {}, ''));
          const page = doc.loadPage(0);
          const pixmap = page.toPixmap(libs.mupdf.Matrix.identity, libs.mupdf.ColorSpace.DeviceRGB);
          const result = { pages: doc.countPages(), width: pixmap.getWidth(), hasEpub: typeof window.ePub };
          pixmap.destroy();
          page.destroy();
          doc.destroy();
          return result;
        }).then(done, (e) => done(String(e)));
      } else if (Date.now() > deadline) done('libraries never published');
      else setTimeout(poll, 50);
    })();
  `);
  assert.deepEqual(outcome, { pages: 1, width: 200, hasEpub: 'function' });
});

test('local storage written in one run is there in the next', async (t) => {
  const profile = makeProfile();
  t.after(() => profile.remove());

  const first = await startProgram({ profile });
  await first.waitForPage();
  await first.driver.executeScript('localStorage.setItem("e2e_probe", "kept across runs")');
  await first.quit();

  const second = await startProgram({ profile });
  t.after(() => second.quit());
  await second.waitForPage();
  assert.equal(await second.driver.executeScript('return localStorage.getItem("e2e_probe")'), 'kept across runs');
});

test('the page cannot navigate its window away from the application', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  const { driver } = run;
  await run.waitForPage();
  await driver.executeScript('location.href = "https://example.invalid/"; window.open("https://example.invalid/")');
  await driver.sleep(500);
  assert.match(await driver.getCurrentUrl(), /^tavro:\/\/app\//);
  assert.equal((await driver.getAllWindowHandles()).length, 1);
});

test('without a display the program exits with status 101 and says why', () => {
  const env = { ...process.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(programPath, [], { env, encoding: 'utf8', timeout: 20000 });
  assert.equal(result.status, 101);
  assert.match(result.stderr, /Failed to initialize gtk backend!/);
});
