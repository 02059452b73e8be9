// The native bridge in the real window: commands, settings mirror and preload, launch file, remote
// fetch through the host, and the trust boundary of the call channel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFileSync, writeFileSync, mkdirSync, existsSync, utimesSync } from 'node:fs';
import { join } from 'node:path';
import { hostname } from 'node:os';
import { lookup } from 'node:dns/promises';
import { startProgram, makeProfile, fixture, skipWithoutFixtures, inPage, waitForStart, waitForSettings } from './harness.js';

async function bridgeReady(run) {
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings)', 'the page is ready');
  await waitForSettings(run.driver);
}

test('commands round-trip bytes and reject with the host texts', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const result = await inPage(
    run.driver,
    `const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 256);
     await TavroNative.invoke('book_save', { id: 'e2e-book', bytes });
     const back = await TavroNative.invoke('book_load', { id: 'e2e-book' });
     const exists = await TavroNative.invoke('book_exists', { id: 'e2e-book' });
     const same = back instanceof Uint8Array && back.length === bytes.length && back.every((b, i) => b === bytes[i]);
     const errors = [];
     for (const [name, args] of [['book_sav', {}], ['Book_save', {}], ['book_exists', {}],
                                  ['book_load', { id: '../escape' }]]) {
       try { await TavroNative.invoke(name, args); errors.push('resolved'); }
       catch (e) { errors.push(typeof e === 'string' ? e : 'not a string: ' + e); }
     }
     return { same, exists, pending: await TavroNative.invoke('take_pending_open_file'), errors };`,
  );
  assert.equal(result.same, true);
  assert.equal(result.exists, true);
  assert.equal(result.pending, null);
  assert.equal(result.errors[0], 'Command book_sav not found');
  assert.equal(result.errors[1], 'Command Book_save not found');
  assert.equal(result.errors[2], 'command book_exists missing required key id');
  assert.notEqual(result.errors[3], 'resolved');
  assert.deepEqual(readFileSync(join(run.profile.appData, 'books', 'e2e-book')).subarray(0, 3), Buffer.from([0, 7, 14]));
});

// Saving the bytes of a file the host read copies the file on the host side; once the file has
// changed on disk, the page's own bytes are what gets stored.
test('a book read from disk is stored whole, and a file changed since the read stores the bytes the page holds', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const source = join(run.profile.home, 'picked.bin');
  const original = Buffer.from(Array.from({ length: 300000 }, (_, i) => (i * 13) % 251));
  writeFileSync(source, original);
  const save = (id) =>
    inPage(run.driver, `await TavroNative.invoke('book_save', { id: args[0], bytes: window.__picked }); return true;`, id);
  const read = await inPage(run.driver, 'window.__picked = await TavroNative.readFile(args[0]); return window.__picked.length;', source);
  assert.equal(read, original.length);
  assert.equal(await save('copied'), true);
  assert.deepEqual(readFileSync(join(run.profile.appData, 'books', 'copied')), original);

  const changed = Buffer.from(original).fill(1, 0, 1000);
  writeFileSync(source, changed);
  // The same size; the change time is moved on as a later edit would (the clock's tick is coarser
  // than this test).
  utimesSync(source, new Date(), new Date(Date.now() + 10000));
  assert.equal(await save('sent'), true);
  assert.deepEqual(readFileSync(join(run.profile.appData, 'books', 'sent')), original);
});

test('tavro_ settings are mirrored into the store file, and other keys are not', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  await inPage(
    run.driver,
    `localStorage.setItem('tavro_e2e_theme', 'dark');
     localStorage.setItem('unmirrored_key', 'x');
     sessionStorage.setItem('tavro_session_only', 'y');
     localStorage.setItem('tavro_e2e_removed', '1');
     localStorage.removeItem('tavro_e2e_removed');`,
  );
  const file = join(run.profile.appData, 'tavro-settings.json');
  // The store applies the mirrored writes in order: once a probe written last is in the file,
  // every write and removal before it is too.
  await run.driver.executeScript("localStorage.setItem('tavro_e2e_probe', 'last')");
  const read = () => {
    try {
      return JSON.parse(readFileSync(file, 'utf8'));
    } catch {
      return null; // missing, or being written
    }
  };
  await run.driver.wait(() => read()?.tavro_e2e_probe === 'last', 60000, 'the probe reached the store file');
  const stored = read();
  assert.equal(stored.tavro_e2e_theme, 'dark');
  assert.equal('unmirrored_key' in stored, false);
  assert.equal('tavro_session_only' in stored, false);
  assert.equal('tavro_e2e_removed' in stored, false);
});

test('the preload fills local storage from the store file for missing keys only', async (t) => {
  const profile = makeProfile();
  t.after(() => profile.remove());
  mkdirSync(profile.appData, { recursive: true });
  const file = join(profile.appData, 'tavro-settings.json');
  const seeded = JSON.stringify({ tavro_e2e_seeded: 'from the file', tavro_e2e_list: ['a', 1] });
  writeFileSync(file, seeded);

  const run = await startProgram({ profile });
  t.after(() => run.quit());
  await bridgeReady(run);
  const values = await run.driver.executeScript(
    'return [localStorage.getItem("tavro_e2e_seeded"), localStorage.getItem("tavro_e2e_list")]',
  );
  assert.deepEqual(values, ['from the file', '["a",1]']);
  assert.equal(readFileSync(file, 'utf8'), seeded, 'the preload did not rewrite the file');
});

test('a document named on the command line opens in the reader, once', async (t) => {
  if (skipWithoutFixtures(t)) return;
  const path = fixture('txt/pride-and-prejudice-pg1342.txt');
  const run = await startProgram({ args: [path] });
  t.after(() => run.quit().then(() => run.profile.remove()));
  await run.waitForPage();
  await run.driver.wait(
    () => run.driver.executeScript('return window.state && state.fileName === "pride-and-prejudice-pg1342.txt" && state.totalPages > 0'),
    30000,
  );
  const opened = await run.driver.executeScript('return [state.fileName, state.currentFile && state.currentFile._nativePath]');
  assert.deepEqual(opened, ['pride-and-prejudice-pg1342.txt', path]);
  assert.equal(await inPage(run.driver, "return TavroNative.invoke('take_pending_open_file');"), null);
});

test('a remote fetch goes through the host to a server the page itself may not reach', async (t) => {
  const requests = [];
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => (body += chunk));
    request.on('end', () => {
      requests.push({ method: request.method, url: request.url, body, type: request.headers['content-type'] });
      response.writeHead(201, { 'content-type': 'application/json', 'x-probe': 'yes' });
      response.end(JSON.stringify({ echoed: body }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.2', resolve));
  t.after(() => server.close());
  const url = `http://127.0.0.2:${server.address().port}/api/items?q=1`;

  // This machine is reached only at the addresses the test setting names.
  const run = await startProgram({ env: { TAVRO_TEST_SERVICE_URLS: JSON.stringify({ 'probe-test': `http://127.0.0.2:${server.address().port}` }) } });
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const result = await inPage(
    run.driver,
    `const response = await fetch(args[0], { method: 'POST', headers: { 'content-type': 'text/plain' }, body: 'hello' });
     return { status: response.status, probe: response.headers.get('x-probe'), json: await response.json() };`,
    url,
  );
  assert.deepEqual(result, { status: 201, probe: 'yes', json: { echoed: 'hello' } });
  assert.deepEqual(requests, [{ method: 'POST', url: '/api/items?q=1', body: 'hello', type: 'text/plain' }]);
});

test('no page request reaches a service on this machine, however it is made or the address written', async (t) => {
  const requests = [];
  // Another local service, one that even lets any origin read its answers.
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { 'content-type': 'text/plain', 'access-control-allow-origin': '*' });
    response.end('local secret');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const port = server.address().port;
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const outcomes = await inPage(
    run.driver,
    `const [port] = args;
     const text = (response) => response.text();
     const settle = (make) => Promise.resolve().then(make).then(
       (value) => ({ value: String(value) }), (error) => ({ error: String(error && error.message || error) }));
     const xhr = (url) => new Promise((resolve, reject) => {
       const request = new XMLHttpRequest();
       request.open('GET', url);
       request.onload = () => resolve(request.responseText);
       request.onerror = () => reject(new Error('refused'));
       request.send();
     });
     const frame = document.createElement('iframe');
     document.body.appendChild(frame);
     const local = 'http://127.0.0.1:' + port;
     const attempts = {
       pageFetch: () => fetch(local + '/page-fetch').then(text),
       pageFetchLocalhost: () => fetch('http://localhost:' + port + '/page-localhost').then(text),
       pageFetchIpv6Mapped: () => fetch('http://[::ffff:127.0.0.1]:' + port + '/mapped').then(text),
       hostFetch: () => TavroNative.fetch(local + '/host-fetch').then(text),
       hostFetchUserInfo: () => TavroNative.fetch('https://oauth2.googleapis.com@127.0.0.1:' + port + '/user-info').then(text),
       namespaceFetch: () => window.__TAVRO_INTERNALS__.http.fetch(local + '/namespace').then(text),
       xhr: () => xhr(local + '/xhr'),
       frameFetch: () => frame.contentWindow.fetch(local + '/frame').then(text),
       relayUserInfo: () => TavroNative.invoke('oauth_token_request',
         { url: 'https://oauth2.googleapis.com@127.0.0.1:' + port + '/token', form: { code: 'secret-code' } }),
       relayLoopback: () => TavroNative.invoke('oauth_token_request',
         { url: 'https://127.0.0.1:' + port + '/token', form: { code: 'secret-code' } }),
     };
     const out = {};
     for (const [name, make] of Object.entries(attempts)) out[name] = await settle(make);
     out.stillAnswers = await settle(() => TavroNative.invoke('take_pending_open_file'));
     return out;`,
    port,
  );
  const { stillAnswers, ...attempts } = outcomes;
  for (const [name, outcome] of Object.entries(attempts)) {
    assert.ok(outcome.error, `${name} was refused: ${JSON.stringify(outcome)}`);
    assert.doesNotMatch(outcome.error, /local secret/, name);
  }
  assert.match(attempts.hostFetch.error, /on this machine or a local network/);
  assert.match(attempts.hostFetchUserInfo.error, /user name or password/);
  assert.match(attempts.relayUserInfo.error, /user name or password/);
  assert.deepEqual(stillAnswers, { value: 'null' });
  assert.deepEqual(requests, [], 'the local service saw no request');
});

// The machine's own name, when it resolves to this machine (as Debian's hosts file makes it): no
// address literal, so only the host's check of the resolved address can refuse it. Where it
// resolves elsewhere the case cannot be made, and the runner says it was skipped.
const ownLoopbackName = await lookup(hostname(), { all: true }).then(
  (found) => (found.length && found.every((a) => a.address.startsWith('127.') || a.address === '::1') ? hostname() : ''),
  () => '',
);

test('a page request to a name that resolves to this machine is refused', {
  skip: ownLoopbackName ? false : "this machine's name does not resolve to a loopback address",
}, async (t) => {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.end('local secret');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  t.after(() => server.close());
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const outcome = await inPage(
    run.driver,
    `return TavroNative.fetch(args[0]).then((r) => r.text()).then((value) => ({ value }), (e) => ({ error: String(e && e.message || e) }));`,
    `http://${ownLoopbackName}:${server.address().port}/resolved`,
  );
  assert.match(outcome.error ?? '', /on this machine or a local network/, JSON.stringify(outcome));
  assert.deepEqual(requests, [], 'the local service saw no request');
});

test('a script in a frame cannot call the host', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const result = await inPage(
    run.driver,
    `const frame = document.createElement('iframe');
     frame.srcdoc = '<p>book section</p>';
     document.body.appendChild(frame);
     await new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
     const handler = frame.contentWindow.webkit.messageHandlers.tavro;
     const attempts = [
       { kind: 'command', name: 'book_exists', args: { id: 'x' } },
       { kind: 'command', name: 'book_exists', args: { id: 'x' }, secret: 'guessed' },
       { kind: 'service', service: 'fs', operation: 'read_file', args: { path: '/etc/hostname' } },
     ];
     const replies = [];
     // The host answers with the JSON text of {ok, error} as the reply's message.
     for (const message of attempts) {
       try { await handler.postMessage(message); replies.push({ ok: 'resolved' }); }
       catch (e) { replies.push(JSON.parse(e.message)); }
     }
     return { replies, internalsInFrame: typeof frame.contentWindow.__TAVRO_INTERNALS__ };`,
  );
  assert.equal(result.internalsInFrame, 'undefined');
  for (const reply of result.replies) {
    assert.equal(reply.ok, false);
    assert.match(reply.error, /refused/);
  }
});

test('secrets round-trip through the desktop keyring', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const result = await inPage(
    run.driver,
    `const secrets = (operation, args) => window.__TAVRO_INTERNALS__.service('secret', operation, args);
     try {
       await secrets('set', { name: 'e2e-token', value: 'refresh-123' });
     } catch (e) {
       return { unavailable: String(e) };
     }
     const stored = await secrets('get', { name: 'e2e-token' });
     await secrets('delete', { name: 'e2e-token' });
     return { stored, after: await secrets('get', { name: 'e2e-token' }) };`,
  );
  if (result.unavailable) {
    assert.match(result.unavailable, /keyring is not available/);
    t.skip('no Secret Service on this session bus: ' + result.unavailable);
    return;
  }
  assert.deepEqual(result, { stored: 'refresh-123', after: null });
});

test('a download offered by the page is saved without replacing an existing file', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const downloads = join(run.profile.home, 'Downloads');
  const offer = (text) =>
    run.driver.executeScript(
      `const link = document.createElement('a');
       link.href = URL.createObjectURL(new Blob([arguments[0]], { type: 'text/markdown' }));
       link.download = 'notes.md';
       document.body.appendChild(link);
       link.click();
       link.remove();`,
      text,
    );
  await offer('first');
  await run.driver.wait(() => existsSync(join(downloads, 'notes.md')), 10000);
  await offer('second');
  await run.driver.wait(() => existsSync(join(downloads, 'notes (1).md')), 60000);
  // Both files are complete once each holds its text; a wrong text is reported below.
  const holds = (name, text) => existsSync(join(downloads, name)) && readFileSync(join(downloads, name), 'utf8') === text;
  await run.driver.wait(() => holds('notes.md', 'first') && holds('notes (1).md', 'second'), 60000).catch(() => {});
  assert.equal(readFileSync(join(downloads, 'notes.md'), 'utf8'), 'first');
  assert.equal(readFileSync(join(downloads, 'notes (1).md'), 'utf8'), 'second');
});
