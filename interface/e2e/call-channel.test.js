// The call channel across quiet spells: WebKit drops its shared script context after about 10 s
// without messages from the page, so a call answered later must still settle, with its own value, and
// the host must live on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startProgram, inPage, waitForStart, waitForSettings } from './harness.js';

const QUIET_MS = 12000;

test('a call held open across 12 s of page silence settles with its value, again and again', async (t) => {
  let served = 0;
  const server = createServer((request, response) => {
    const number = ++served;
    setTimeout(() => {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ number, path: request.url, text: 'slow answer ✓' }));
    }, QUIET_MS);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  t.after(() => server.close());
  const base = `http://127.0.0.2:${server.address().port}`;

  // The host's HTTP service reaches this machine only at the addresses the test setting names.
  const run = await startProgram({ env: { TAVRO_TEST_SERVICE_URLS: JSON.stringify({ 'slow-test': base }) } });
  t.after(() => run.quit().then(() => run.profile.remove()));
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings)', 'the page is ready');
  await waitForSettings(run.driver);
  await run.driver.manage().setTimeouts({ script: QUIET_MS * 3 });

  for (let round = 1; round <= 3; round++) {
    const result = await inPage(
      run.driver,
      `const started = Date.now();
       const response = await fetch(args[0]);
       return { status: response.status, json: await response.json(), waited: Date.now() - started };`,
      `${base}/round/${round}`,
    );
    assert.equal(result.status, 200, JSON.stringify(result));
    assert.deepEqual(result.json, { number: round, path: `/round/${round}`, text: 'slow answer ✓' });
    assert.ok(result.waited >= QUIET_MS - 100, `the call stayed open (${result.waited} ms)`);
  }
  // The host is alive and still answers at once, a call rejected by the host still rejects with its
  // text, and an answer gives the page no user activation (which would let it open pickers or windows).
  const after = await inPage(
    run.driver,
    `await new Promise((r) => setTimeout(r, 5500)); // outlast the driver's own activation
     const pending = await TavroNative.invoke('take_pending_open_file');
     let error = null;
     try { await TavroNative.invoke('no_such_command'); } catch (e) { error = e; }
     return { pending, error, activated: navigator.userActivation.isActive };`,
  );
  assert.deepEqual(after, { pending: null, error: 'Command no_such_command not found', activated: false });
});
