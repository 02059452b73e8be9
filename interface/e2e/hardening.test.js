// What the page can reach and how the program recovers, in the real window: file reads and folders
// confined to what the user chose and the program's own folders, SQL confined to its database, a
// book section whose scripts the content-security policy alone keeps from running, a page brought
// back after its web process is killed, and a damaged library database reported and kept aside intact.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  startProgram, makeProfile, fixture, fixturesDir, inPage, waitForStart, waitForSettings,
} from './harness.js';
import { hostileEpub, SCRIPT_VECTORS } from './hostile-epub.js';

const SAMPLE_PDF = 'pdf/pypdf-pdflatex-outline.pdf';

async function bridgeReady(run) {
  await run.waitForPage();
  await waitForStart(run.driver, 'return !!(window.TavroNative && window.TavroNative.preloadSettings && window.libGet)', 'the page is ready');
  await waitForSettings(run.driver);
}

test('file reads and folders stay within what the user chose and the program owns; SQL within its database', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const outside = mkdtempSync('/var/tmp/tavro-outside-');
  t.after(() => rmSync(outside, { recursive: true, force: true }));
  const result = await inPage(
    run.driver,
    `const [appData, outside, sample] = args;
     const fs = (operation, path) => window.__TAVRO_INTERNALS__.service('fs', operation, { path })
       .then((value) => ({ ok: true, value }), (e) => ({ ok: false, error: String(e) }));
     const read = async (path) => { const r = await fs('read_file', path); return r.ok ? 'read' : r.error; };
     const db = await TavroNative.Database.load('sqlite:tavro.db');
     const sql = (query) => db.execute(query, []).then(() => 'ran', (e) => String(e));
     return {
       system: await read('/etc/hostname'),
       environment: await read('/proc/self/environ'),
       dotdot: await read(appData + '/../../../../../../etc/hostname'),
       sample: await read(sample),
       store: (await fs('exists', appData + '/tavro-settings.json')).ok,
       makeOutside: (await fs('mkdir', outside + '/made')).error,
       makeInside: (await fs('mkdir', appData + '/made-by-page')).ok,
       attach: await sql("ATTACH DATABASE '" + outside + "/copy.db' AS other"),
       vacuumInto: await sql("VACUUM INTO '" + outside + "/copy.db'"),
       schemaUnlock: await sql('PRAGMA writable_schema = ON'),
       ownStatement: await sql('UPDATE library SET title = title WHERE id = \\'none\\''),
     };`,
    run.profile.appData,
    outside,
    existsSync(fixturesDir) ? fixture(SAMPLE_PDF) : '/nonexistent',
  );
  assert.equal(result.error, undefined, result.error);
  // Refused as files the user never chose, not as a missing grant.
  for (const key of ['system', 'environment', 'dotdot']) assert.equal(result[key], 'This is not a file you chose to open', key);
  if (existsSync(fixturesDir)) assert.equal(result.sample, 'read');
  assert.equal(result.store, true);
  assert.equal(result.makeOutside, "This folder is outside the program's own folders");
  assert.equal(existsSync(join(outside, 'made')), false);
  assert.equal(result.makeInside, true);
  for (const key of ['attach', 'vacuumInto', 'schemaUnlock']) assert.match(result[key], /not authorized|authorization denied/, key);
  assert.equal(existsSync(join(outside, 'copy.db')), false);
  assert.equal(result.ownStatement, 'ran');
});

// The page's one database is the library: no other name opens (one beside the library file would
// become its journal or log at the next start), and nothing the page sends stays in the file as code
// that the program's own statements run later.
test('page SQL opens only the library database and leaves no trigger or view in it', async (t) => {
  const profile = makeProfile();
  const files = () => (existsSync(profile.appConfig) ? readdirSync(profile.appConfig).filter((name) => name !== 'tavro.db').sort() : []);
  const first = await startProgram({ profile });
  t.after(() => first.quit().then(() => profile.remove()));
  await bridgeReady(first);
  const before = files();
  const result = await inPage(
    first.driver,
    `const outcome = (promise) => promise.then(() => 'ran', (e) => String(e));
     const names = {};
     for (const name of ['tavro.db-journal', 'tavro.db-wal', 'tavro.db-shm', 'instance.lock', ':memory:', 'other.db'])
       names[name] = await outcome(TavroNative.Database.load('sqlite:' + name));
     const db = await TavroNative.Database.load('sqlite:tavro.db');
     const trigger = await outcome(db.execute('CREATE TRIGGER planted AFTER INSERT ON library BEGIN DELETE FROM library; END'));
     const tempTrigger = await outcome(db.execute('CREATE TEMP TRIGGER planted AFTER INSERT ON library BEGIN SELECT 1; END'));
     const view = await outcome(db.execute('CREATE VIEW everything AS SELECT * FROM library'));
     await libPut({ id: 'kept', name: 'kept.pdf', title: 'Kept' });
     const planted = await db.select("SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view')");
     return { names, trigger, tempTrigger, view, planted: planted.length };`,
  );
  assert.equal(result.error, undefined, result.error);
  for (const [name, outcome] of Object.entries(result.names)) {
    assert.equal(outcome, `The database sqlite:${name} is not one this program keeps; it keeps sqlite:tavro.db`, name);
  }
  for (const key of ['trigger', 'tempTrigger', 'view']) assert.match(result[key], /not authorized/, key);
  assert.equal(result.planted, 0);
  assert.deepEqual(files(), before, 'no file was made beside the library');
  await first.quit();

  // The next start migrates and reads the same library.
  const second = await startProgram({ profile });
  t.after(() => second.quit());
  await bridgeReady(second);
  assert.equal(await inPage(second.driver, "return (await libGet('kept'))?.title ?? null;"), 'Kept');
});

test('page SQL cannot reach the tokenizer pointer, a statement without end is stopped, and a large blob comes back as bytes', async (t) => {
  const run = await startProgram();
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  const result = await inPage(
    run.driver,
    `const db = await TavroNative.Database.load('sqlite:tavro.db');
     const outcome = (promise) => promise.then(() => 'ran', (e) => String(e));
     const registered = await outcome(db.select("SELECT fts3_tokenizer('evil', x'4141414141414141')"));
     const bound = await outcome(db.select('SELECT fts3_tokenizer(?, ?)', ['evil', 'AAAAAAAA']));
     const leaked = await outcome(db.select("SELECT hex(fts3_tokenizer('simple')) AS a"));
     const table = await outcome(db.execute('CREATE VIRTUAL TABLE temp.boom USING fts3(tokenize=evil)'));
     const endless = await outcome(db.select(
       'WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 30000000000) SELECT count(*) FROM c'));
     const started = performance.now();
     const [row] = await db.select('SELECT randomblob(10000000) AS data, 7 AS n');
     const blobMs = performance.now() - started;
     const after = await db.select('SELECT count(*) AS n FROM library');
     return { registered, bound, leaked, table, endless, blobMs, n: row.n, after: after.length,
              isBytes: row.data instanceof Uint8Array, size: row.data.length };`,
  );
  assert.equal(result.error, undefined, result.error);
  for (const key of ['registered', 'bound', 'leaked']) assert.match(result[key], /not authorized/, key);
  assert.notEqual(result.table, 'ran');
  assert.match(result.endless, /ran for more than 10 s and was stopped/);
  assert.equal(result.isBytes, true);
  assert.equal(result.size, 10000000);
  assert.equal(result.n, 7);
  // The host is still there and answers.
  assert.equal(result.after, 1);
  console.log(`10 MB blob answered in ${Math.round(result.blobMs)} ms`);
});

test('with the sanitiser switched off, the section policy alone keeps every script of a hostile book from running', async (t) => {
  const work = mkdtempSync(join(tmpdir(), 'tavro-policy-e2e-'));
  const run = await startProgram({ env: { TAVRO_TEST_UNSANITIZED_SECTIONS: '1' } });
  t.after(() => run.quit().then(() => { run.profile.remove(); rmSync(work, { recursive: true, force: true }); }));
  await bridgeReady(run);
  const path = await hostileEpub(work, SCRIPT_VECTORS);
  await run.driver.executeScript(`window.__ran = []; window.__opened = [];
    TavroNative.openUrl = (url) => { window.__opened.push(url); return Promise.resolve(); };`);
  const opened = await inPage(run.driver, 'const bytes = await TavroNative.readFile(args[0]); loadFile(new File([new Uint8Array(bytes)], "hostile.epub")); return true;', path);
  assert.equal(opened, true);
  await run.driver.wait(
    () => run.driver.executeScript(`const doc = document.querySelector('#epub-container iframe')?.contentDocument;
      return !!doc && doc.body.textContent.includes('Hostile section');`),
    30000,
    'the hostile section',
  );
  await run.driver.sleep(1500);
  const seen = await run.driver.executeScript(`
    const doc = document.querySelector('#epub-container iframe').contentDocument;
    const view = doc.defaultView;
    for (const id of ['clickme', 'jslink']) {
      const el = doc.getElementById(id);
      for (const type of ['mousedown', 'mouseup', 'click']) el?.dispatchEvent(new view.MouseEvent(type, { bubbles: true, cancelable: true, view }));
    }
    return {
      scripts: doc.querySelectorAll('script').length,
      handlers: [...doc.querySelectorAll('*')].some((el) => [...el.attributes].some((a) => /^on/i.test(a.name))),
      policy: doc.head.firstElementChild?.getAttribute('http-equiv'),
    };`);
  await run.driver.sleep(1000);
  const ran = await run.driver.executeScript('return window.__ran');
  assert.ok(seen.scripts > 0 && seen.handlers, 'the book markup reached the frame uncleaned');
  assert.equal(seen.policy, 'Content-Security-Policy');
  assert.deepEqual(ran, [], `ran: ${ran}`);
});

function webProcesses(parentPid) {
  const children = readFileSync(`/proc/${parentPid}/task/${parentPid}/children`, 'utf8').trim().split(/\s+/).filter(Boolean);
  return children.filter((pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')).map(Number);
}

const RECOVERED = 'The page stopped unexpectedly and was reloaded. Your library and notes are safe.';

// The driver's session dies with the web process, and a session attached later gets a view of its
// own, so the page that comes back is watched through its console (printed by the program).
test('after its web process is killed the page comes back, says so, and runs again', async (t) => {
  const run = await startProgram({ env: { TAVRO_PAGE_CONSOLE: '1' } });
  t.after(() => run.quit().then(() => run.profile.remove()));
  await bridgeReady(run);
  // The driver does not end a program whose session died with its page; the harness's quit does.
  const program = run.programPid;
  assert.ok(program, 'the program the driver started');
  const before = webProcesses(program);
  assert.ok(before.length > 0, 'a web process runs');
  for (const pid of before) process.kill(pid, 'SIGKILL');

  const end = Date.now() + 30000;
  const printed = () => run.output.join('');
  while (!printed().includes(RECOVERED)) {
    if (Date.now() > end) throw new Error(`the page did not come back:\n${printed().slice(-3000)}`);
    await new Promise((r) => setTimeout(r, 200));
  }
  const after = webProcesses(program);
  assert.ok(after.length > 0 && after.every((pid) => !before.includes(pid)), 'a new web process shows the page');
  assert.ok(readFileSync(`/proc/${program}/comm`, 'utf8').startsWith('tavro'), 'the program is still running');
  // The notice was given by our own page, loaded anew.
  const line = printed().split('\n').find((text) => text.includes(RECOVERED));
  assert.match(line, /^tavro:\/\/app\/index\.html/);
});

test('a damaged library database is reported, and the file is kept aside byte for byte as it was', async (t) => {
  const profile = makeProfile();
  mkdirSync(profile.appConfig, { recursive: true });
  const damaged = Buffer.from(`not a database ${'\u2603'.repeat(200)} ${Date.now()}`);
  const file = join(profile.appConfig, 'tavro.db');
  const kept = `${file}.damaged`;
  writeFileSync(file, damaged);
  const run = await startProgram({ profile });
  t.after(() => run.quit().then(() => profile.remove()));
  await run.waitForPage();
  await waitForStart(run.driver, "return (document.getElementById('notif')?.textContent || '').startsWith('The library database tavro.db was damaged')", 'the notice about the database');
  assert.equal(
    await run.driver.executeScript("return document.getElementById('notif').textContent"),
    'The library database tavro.db was damaged and could not be read. It is kept as tavro.db.damaged and a new, empty library was started.',
  );
  // A new library takes the save; the damaged file is never written to.
  const saved = await inPage(run.driver, "try { await libPut({ id: 'x', name: 'x.pdf' }); return 'saved'; } catch (e) { return String(e); }");
  assert.equal(saved, 'saved');
  await run.quit();
  assert.ok(readFileSync(kept).equals(damaged), 'the damaged file is kept unchanged');
  assert.equal(existsSync(`${kept}-journal`) || existsSync(`${kept}-wal`), false);
});
