// The namespaces the services' page scripts add to the shell's object, in the real window: for
// each, an operation the grants admit does its work, and one they refuse rejects with the refusal
// (the grant's text, or the service's own for an argument outside its bounds). The log namespace's
// calls all fail, since the host has no log service; the page's confirm is refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { writeFileSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { startProgram, makeProfile, waitForStart, waitForSettings } from './harness.js';
import { inNamespaces } from './namespaces-in-page.js';
import { installStandInHandlers } from './stand-in-handlers.js';

const run$ = promisify(execFile);
let run;
let server;
let serverUrl;
let opened;
let shownFolders;
// Requests the server holds without an answer, by path, each told when its connection closes.
const held = new Map();

// Stand-in desktop programs, the profile's handlers of mailto addresses and of folders (the test
// bus has no file manager, so a file is shown by opening its folder): each writes down what it got.
function installHandlers(profile) {
  const { mail, files } = installStandInHandlers(profile, { mail: ['x-scheme-handler/mailto'], files: ['inode/directory'] });
  return { mail, folders: files };
}

before(async () => {
  server = createServer((request, response) => {
    if (request.url.startsWith('/held/')) {
      const entry = { closed: false };
      held.set(request.url, entry);
      request.socket.on('close', () => {
        entry.closed = true;
      });
      return;
    }
    response.writeHead(200, { 'content-type': 'text/plain', 'x-served-by': 'fake' });
    response.end(`answered ${request.method} ${request.url}`);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/namespaces?q=1`;
  const profile = makeProfile();
  ({ mail: opened, folders: shownFolders } = installHandlers(profile));
  // The host's HTTP service reaches this machine only at the addresses the test setting names.
  const env = { TAVRO_TEST_SERVICE_URLS: JSON.stringify({ 'namespaces-test': `http://127.0.0.1:${server.address().port}` }) };
  run = await startProgram({ profile, env });
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings)', 'the page is ready');
  await waitForSettings(run.driver);
});

after(async () => {
  if (run) await run.quit().then(() => run.profile.remove());
  server?.closeAllConnections?.();
  server?.close();
});

const withNamespaces = (body, ...args) => inNamespaces(run.driver, body, ...args);

test('the namespaces are in place before the page runs, fixed once set', async () => {
  const shape = await withNamespaces(
    `const names = ['dialog', 'fs', 'http', 'log', 'opener', 'sql', 'store'];
     const present = names.filter((name) => ns[name] && Object.isFrozen(ns[name]));
     let replaced = true;
     try { ns.fs = {}; } catch { /* strict code throws on a fixed member */ }
     replaced = ns.fs.readFile === undefined;
     return { present, again: ns.addNamespace('fs', {}), replaced, service: typeof ns.service };`,
  );
  assert.deepEqual(shape, {
    present: ['dialog', 'fs', 'http', 'log', 'opener', 'sql', 'store'],
    again: false,
    replaced: false,
    service: 'function',
  });
});

test('core: the shell\'s core groups are published and fixed; granted operations answer, the others keep the grants\' refusal', async () => {
  const result = await withNamespaces(
    `const names = ['app', 'event', 'image', 'menu', 'path', 'resources', 'tray', 'webview', 'window'];
     const present = names.filter((name) => ns[name] && Object.isFrozen(ns[name]));
     const counts = Object.fromEntries(names.map((name) => [name, Object.keys(ns[name] || {}).length]));
     let replaced = false;
     try { ns.window.title = () => 'mine'; } catch { /* frozen */ }
     replaced = ns.window.title.toString().includes('mine');
     const granted = [ns.app.getName(), ns.path.join('a', 'b'), ns.window.title(), ns.webview.getAll()];
     const refused = [ns.service('window', 'set_title', { title: 'x' }), ns.service('app', 'app_hide', {})];
     return { present, counts, replaced, again: ns.addNamespace('app', {}),
       granted: await Promise.all(granted.map(outcome)), refused: await Promise.all(refused.map(outcome)) };`,
  );
  assert.deepEqual(result.present, ['app', 'event', 'image', 'menu', 'path', 'resources', 'tray', 'webview', 'window']);
  assert.deepEqual(result.counts, { app: 8, event: 4, image: 5, menu: 22, path: 8, resources: 1, tray: 12, webview: 4, window: 28 });
  assert.equal(result.replaced, false);
  assert.equal(result.again, false);
  assert.deepEqual(result.granted, [{ value: 'Tavro' }, { value: 'a/b' }, { value: 'Tavro' }, { value: [{ label: 'main', windowLabel: 'main' }] }]);
  assert.deepEqual(
    result.refused.map((o) => o.error),
    ['window|set_title', 'app|app_hide'].map((name) => `Command ${name} not allowed by ACL`),
  );
  // The channel still answers afterwards.
  assert.equal(await withNamespaces(`return ns.invoke('take_pending_open_file');`), null);
});

test('fs: reading is admitted, writing and removing are refused by the grants', async () => {
  const file = join(run.profile.home, 'namespace-read.txt');
  writeFileSync(file, 'first line\nsecond line\n');
  const result = await withNamespaces(
    `const [path] = args;
     const bytes = await ns.fs.readFile(path);
     const lines = [...(await ns.fs.readTextFileLines(path))];
     return {
       exists: await ns.fs.exists(path),
       missing: await ns.fs.exists(path + '.none'),
       text: await ns.fs.readTextFile(path),
       size: bytes.length,
       lines,
       listed: (await ns.fs.readDir(path.slice(0, path.lastIndexOf('/')))).some((e) => e.name === 'namespace-read.txt' && e.isFile),
       write: await outcome(ns.fs.writeTextFile(path, 'overwritten')),
       remove: await outcome(ns.fs.remove(path)),
       rename: await outcome(ns.fs.rename(path, path + '.moved')),
       relative: await outcome(ns.fs.readFile('namespace-read.txt')),
     };`,
    file,
  );
  assert.deepEqual(result, {
    exists: true,
    missing: false,
    text: 'first line\nsecond line\n',
    size: 23,
    lines: ['first line', 'second line'],
    listed: true,
    write: { error: 'Command fs|write_text_file not allowed by ACL' },
    remove: { error: 'Command fs|remove not allowed by ACL' },
    rename: { error: 'Command fs|rename not allowed by ACL' },
    relative: { error: 'The path is outside the allowed scope: only absolute paths are allowed' },
  });
  assert.equal(readFileSync(file, 'utf8'), 'first line\nsecond line\n', 'the file is untouched');
});

test('http: an http address is fetched by the host, another scheme is refused', async () => {
  const result = await withNamespaces(
    `const response = await ns.http.fetch(args[0], { method: 'POST', body: 'ping' });
     return {
       status: response.status,
       servedBy: response.headers.get('x-served-by'),
       text: await response.text(),
       file: await outcome(ns.http.fetch('file:///etc/hostname')),
       ftp: await outcome(ns.http.fetch('ftp://127.0.0.1/file')),
     };`,
    serverUrl,
  );
  const refusal = 'The address is outside the allowed scope: only http and https addresses can be fetched';
  assert.deepEqual(result, {
    status: 200,
    servedBy: 'fake',
    text: 'answered POST /namespaces?q=1',
    file: { error: refusal },
    ftp: { error: refusal },
  });
});

test('http: a request in flight is cancelled in the host, by an abort or by its id; a bad id is refused', async () => {
  const base = new URL(serverUrl).origin;
  await run.driver.executeScript(
    `const ns = window.__TAVRO_INTERNALS__;
     const settle = (promise) => promise.then(
       () => ({ settled: 'resolved' }),
       (error) => ({ name: error && error.name, text: typeof error === 'string' ? error : String(error && error.message) }));
     window.__abortController = new AbortController();
     window.__aborted = undefined;
     settle(ns.http.fetch(arguments[0] + '/held/abort', { signal: window.__abortController.signal })).then((r) => { window.__aborted = r; });
     window.__byId = undefined;
     settle(ns.http.fetch(arguments[0] + '/held/by-id', { requestId: 4242 })).then((r) => { window.__byId = r; });`,
    base,
  );
  await run.driver.wait(() => held.has('/held/abort') && held.has('/held/by-id'), 20000, 'both requests reached the server');

  await run.driver.executeScript('window.__abortController.abort()');
  await run.driver.wait(() => run.driver.executeScript('return window.__aborted !== undefined'), 20000, 'the aborted fetch settled');
  assert.equal((await run.driver.executeScript('return window.__aborted')).name, 'AbortError');
  await run.driver.wait(() => held.get('/held/abort').closed, 20000, 'the host gave up the aborted request');

  const cancelled = await withNamespaces('return outcome(ns.http.cancel(4242));');
  assert.deepEqual(cancelled, { value: null });
  await run.driver.wait(() => run.driver.executeScript('return window.__byId !== undefined'), 20000, 'the cancelled fetch settled');
  assert.equal((await run.driver.executeScript('return window.__byId')).text, 'The request was cancelled');
  await run.driver.wait(() => held.get('/held/by-id').closed, 20000, 'the host gave up the cancelled request');

  const after = await withNamespaces(
    `return {
       again: await outcome(ns.http.cancel(4242)),
       body: await outcome(ns.http.cancelBody(4242)),
       text: await outcome(ns.http.cancel('4242')),
       negative: await outcome(ns.http.cancelBody(-1)),
     };`,
  );
  assert.deepEqual(after, {
    again: { value: null },
    body: { value: null },
    text: { error: 'The option rid of http.fetch_cancel must be a whole number' },
    negative: { error: 'The option rid of http.fetch_cancel_body must be a whole number' },
  });
});

test('log: every call fails, the host having no log service', async () => {
  const result = await withNamespaces(
    `const calls = [ns.log.info('read'), ns.log.warn('careful'), ns.log.error('broken'), ns.log.attachConsole()];
     return Promise.all(calls.map(outcome));`,
  );
  assert.deepEqual(result, [
    { error: 'Command log|log not allowed by ACL' },
    { error: 'Command log|log not allowed by ACL' },
    { error: 'Command log|log not allowed by ACL' },
    { error: 'Command log|attach_console not allowed by ACL' },
  ]);
});

test('sql: the library database answers, a database outside its folder is refused', async () => {
  const result = await withNamespaces(
    `const db = await ns.sql.Database.load('sqlite:tavro.db');
     const rows = await db.select('SELECT ? AS answer, count(*) >= 0 AS counted FROM library', [42]);
     return {
       path: db.path,
       rows,
       outside: await outcome(ns.sql.Database.load('sqlite:../outside.db')),
     };`,
  );
  assert.equal(result.path, 'sqlite:tavro.db');
  assert.deepEqual(result.rows, [{ answer: 42, counted: 1 }]);
  assert.match(result.outside.error ?? '', /^The database name must be a plain file name/);
  assert.equal(existsSync(join(run.profile.config, 'outside.db')), false);
});

test('store: a store file is written in the data folder, a path outside it is refused', async () => {
  const result = await withNamespaces(
    `const store = await ns.store.load('namespace-store.json');
     await store.set('answer', { n: 42 });
     await store.save();
     const found = await ns.store.getStore('namespace-store.json');
     return {
       value: await found.get('answer'),
       has: await store.has('answer'),
       keys: await store.keys(),
       outside: await outcome(ns.store.load('../outside.json')),
     };`,
  );
  assert.deepEqual(result.value, { n: 42 });
  assert.equal(result.has, true);
  assert.deepEqual(result.keys, ['answer']);
  assert.ok(result.outside.error, 'a store name with a folder part is refused');
  assert.deepEqual(JSON.parse(readFileSync(join(run.profile.appData, 'namespace-store.json'), 'utf8')), { answer: { n: 42 } });
  assert.equal(existsSync(join(run.profile.data, 'outside.json')), false);
});

test('opener: a mailto address goes to the desktop, opening a local path is refused', async () => {
  const result = await withNamespaces(
    `return {
       mail: await outcome(ns.opener.openUrl('mailto:reader@example.org')),
       path: await outcome(ns.opener.openPath('/etc/hostname')),
       script: await outcome(ns.opener.openUrl('javascript:alert(1)')),
     };`,
  );
  assert.deepEqual(result.mail, { value: null });
  assert.deepEqual(result.path, { error: 'Command opener|open_path not allowed by ACL' });
  assert.match(result.script.error ?? '', /outside the allowed scope/);
  await run.driver.wait(() => existsSync(opened) && readFileSync(opened, 'utf8').includes('mailto:reader@example.org'), 20000, 'the mail program got the address');
});

test('opener: a file is shown in its folder; a relative path or one with no file is refused', async () => {
  const file = join(run.profile.home, 'shown in folder.txt');
  writeFileSync(file, 'show me');
  const result = await withNamespaces(
    `const [path] = args;
     return {
       shown: await outcome(ns.opener.revealItemInDir(path)),
       relative: await outcome(ns.opener.revealItemInDir('shown in folder.txt')),
       missing: await outcome(ns.opener.revealItemInDir(path + '.gone')),
     };`,
    file,
  );
  assert.deepEqual(result, {
    shown: { value: null },
    relative: { error: 'The path is outside the allowed scope: only absolute paths are allowed' },
    missing: { error: `There is no file to show at ${file}.gone` },
  });
  // The desktop hands a local folder over as its path or its file URI, as the handler asks.
  const folder = [run.profile.home, pathToFileURL(run.profile.home).href];
  await run.driver.wait(
    () => existsSync(shownFolders) && readFileSync(shownFolders, 'utf8').split('\n').some((line) => folder.includes(line)),
    20000,
    'the folder holding the file was opened',
  );
});

test('dialog: a message box shows and answers when closed; ask, confirm and the page’s confirm are refused', async () => {
  const refused = await withNamespaces(
    `return {
       ask: await outcome(ns.dialog.ask('Keep going?')),
       confirm: await outcome(ns.dialog.confirm('Keep going?')),
       pageConfirm: await outcome(window.confirm('Delete everything?')),
     };`,
  );
  assert.deepEqual(refused, {
    ask: { error: 'Command dialog|ask not allowed by ACL' },
    confirm: { error: 'Command dialog|confirm not allowed by ACL' },
    pageConfirm: { error: 'Command dialog|confirm not allowed by ACL' },
  });

  // The message box is a real window on the display: it is found by its title and closed with a key.
  await run.driver.executeScript(
    `window.__messageAnswer = undefined;
     window.__TAVRO_INTERNALS__.dialog.message('The namespaces are in place.', { title: 'Namespace probe' })
       .then((value) => { window.__messageAnswer = { value }; }, (error) => { window.__messageAnswer = { error: String(error) }; });`,
  );
  const { stdout } = await run$('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^Namespace probe$'], { timeout: 20000 });
  const box = stdout.trim().split('\n').pop();
  await run$('xdotool', ['windowfocus', '--sync', box]);
  await run$('xdotool', ['key', '--clearmodifiers', 'Return']);
  await run.driver.wait(() => run.driver.executeScript('return window.__messageAnswer !== undefined'), 20000, 'the box answered');
  assert.deepEqual(await run.driver.executeScript('return window.__messageAnswer'), { value: true });
});
