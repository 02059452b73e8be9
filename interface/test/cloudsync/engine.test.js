import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createSyncEngine, DEBOUNCE_MS, STARTUP_SYNC_DELAY_MS } from '../../cloudsync/engine.js';
import { makeProviders } from '../../cloudsync/providers.js';
import { fakeClock, fakePanel, silentLog } from './support.js';

const providers = makeProviders({ clients: { gdrive: { clientId: 'g' }, onedrive: { clientId: 'o' } }, target: {} });
const LOCAL = { _tavro: true, version: 3, highlights: [{ id: 'local' }] };

function setUp({ remote, build = async () => LOCAL, apply, tokens = { gdrive: { refresh_token: 'r' } } } = {}) {
  const clock = fakeClock();
  const panel = fakePanel();
  const uploads = [];
  const merged = [];
  const meta = {};
  const drive = {
    file: remote === undefined ? null : { id: 'F', modifiedTime: 'T0', parents: ['P'] },
    find: async () => drive.file,
    download: async () => remote,
    create: async (token, content) => (uploads.push(['create', content]), { id: 'NEW', modifiedTime: 'T1' }),
    update: async (token, id, content) => (uploads.push(['update', id, content]), { id, modifiedTime: 'T2' }),
    relocate: async () => {},
  };
  const store = {
    getTokens: async (key) => tokens[key],
    saveTokens: async (key, value) => (tokens[key] = value),
    clearAll: async (key) => delete tokens[key],
    checkKeyring: async () => {},
    getMeta: async (key) => meta[key],
    setMeta: async (key, partial) => (meta[key] = { ...meta[key], ...partial }),
  };
  const engine = createSyncEngine({
    providers,
    drives: { gdrive: drive, onedrive: drive },
    signIn: { validToken: async () => 'token', authorize: async () => ({ code: 'c' }), exchangeCode: async () => ({ refresh_token: 'new' }) },
    store,
    backup: { build, apply: apply || (async (doc, options) => (merged.push([doc, options]), { books: 0 })) },
    panel,
    now: clock.now,
    setTimer: clock.setTimer,
    clearTimer: clock.clearTimer,
    log: silentLog,
  });
  return { engine, clock, panel, uploads, merged, meta, drive, tokens };
}

const settle = () => new Promise((r) => setImmediate(r));

test('an empty drive gets the file created; a drive file is merged in sync mode, then replaced', async () => {
  const empty = setUp();
  await empty.engine.refreshActive();
  await empty.engine.syncNow();
  assert.deepEqual(empty.uploads, [['create', JSON.stringify(LOCAL, null, 2)]]);
  assert.equal(empty.merged.length, 0);
  assert.deepEqual(empty.meta.gdrive, { fileId: 'NEW', remoteModified: 'T1', lastSync: empty.clock.now() });
  assert.equal(empty.panel.last().text, `✓ Synced @${empty.clock.now()}`);

  const remoteDoc = { _tavro: true, version: 3, highlights: [{ id: 'remote' }] };
  const full = setUp({ remote: JSON.stringify(remoteDoc) });
  await full.engine.refreshActive();
  await full.engine.syncNow();
  assert.deepEqual(full.merged, [[remoteDoc, { mode: 'sync' }]]);
  assert.equal(full.uploads[0][0], 'update');
  assert.equal(full.uploads[0][1], 'F');
  assert.deepEqual(full.panel.statuses.map((s) => s.text)[0], 'Linked — not yet synced');
});

test('no upload after a failed pull, an unfit remote file or a failed library read', async () => {
  const cases = [
    { remote: '{"_tavro": false}', message: 'Remote file is not a valid .tavro backup' },
    { remote: '{"books": []}', message: 'Remote file is not a valid .tavro backup' },
    { remote: '[1]', message: 'Remote file is not a valid .tavro backup' },
    { remote: '{"_tavro": true, "version": 4}', message: 'Remote file is from a newer version of Tavro (v4)' },
    { remote: 'not json', message: /JSON/ },
    { remote: '{"_tavro": true, "version": 3}', apply: async () => Promise.reject('highlights is not a list'), message: 'highlights is not a list' },
    { remote: undefined, build: async () => { throw new Error('library read failed'); }, message: 'library read failed' },
    { remote: undefined, build: async () => ({ books: [] }), message: 'The backup could not be built' },
  ];
  for (const item of cases) {
    const run = setUp(item);
    await run.engine.refreshActive();
    await run.engine.syncNow();
    assert.deepEqual(run.uploads, [], String(item.message));
    const last = run.panel.last();
    assert.equal(last.isError, true);
    assert.ok(last.text.startsWith('Sync failed: '));
    if (typeof item.message === 'string') assert.equal(last.text, `Sync failed: ${item.message}`);
    else assert.match(last.text, item.message);
    assert.equal(run.engine.state.syncing, false);
  }
});

test('scheduled syncs: one sync 4 s after the last request, none once unlinked or while syncing', async () => {
  const run = setUp();
  run.engine.scheduleSync();
  assert.equal(run.clock.pending(), 0, 'nothing linked: nothing scheduled');
  await run.engine.refreshActive();
  let syncs = 0;
  run.drive.find = async () => (syncs += 1, null);
  for (let i = 0; i < 3; i += 1) {
    run.engine.scheduleSync();
    run.clock.advance(1000);
  }
  assert.equal(syncs, 0);
  run.clock.advance(DEBOUNCE_MS - 1001);
  assert.equal(syncs, 0);
  run.clock.advance(1);
  await settle();
  assert.equal(syncs, 2, 'one sync: a find in the pull and one in the push');

  run.engine.scheduleSync();
  await run.engine.disconnect();
  run.clock.advance(DEBOUNCE_MS);
  await settle();
  assert.equal(syncs, 2);
  assert.equal(run.panel.last().text, 'Not linked');

  // A request that comes while a sync runs is dropped.
  const busy = setUp();
  await busy.engine.refreshActive();
  let release;
  busy.drive.find = () => new Promise((r) => (release = r));
  const first = busy.engine.syncNow();
  await settle();
  busy.engine.scheduleSync();
  busy.clock.advance(DEBOUNCE_MS);
  await busy.engine.syncNow();
  assert.equal(busy.panel.statuses.filter((s) => s.text === 'Syncing…').length, 1);
  busy.drive.find = async () => null;
  release(null);
  await first;
});

test('start-up syncs 1.5 s after finding a link; connect links, syncs and refuses without tokens', async () => {
  const run = setUp();
  let syncs = 0;
  run.drive.find = async () => (syncs += 1, null);
  await run.engine.startUp(async () => {});
  run.clock.advance(STARTUP_SYNC_DELAY_MS - 1);
  assert.equal(syncs, 0);
  run.clock.advance(1);
  await settle();
  assert.ok(syncs > 0);

  const fresh = setUp({ tokens: {} });
  await fresh.engine.startUp(async () => {});
  assert.equal(fresh.clock.pending(), 0);
  await fresh.engine.connect('onedrive');
  assert.equal(fresh.engine.state.active, 'onedrive');
  assert.deepEqual(fresh.tokens.onedrive, { refresh_token: 'new' });
  assert.deepEqual(
    fresh.panel.statuses.map((s) => s.text).slice(0, 3),
    ['Opening OneDrive sign-in…', 'Finishing sign-in…', 'Syncing…'],
  );
  await fresh.engine.connect('nowhere');
  assert.equal(fresh.engine.state.active, 'onedrive');
});

test('a failed link stores nothing and says why', async () => {
  const cases = [
    { fail: 'checkKeyring', with: 'The desktop keyring is not available: no bus', text: 'Could not link Google Drive: The desktop keyring is not available: no bus' },
    { fail: 'authorize', with: new Error('Sign-in timed out'), text: 'Could not link Google Drive: Sign-in timed out' },
    { fail: 'exchangeCode', with: '400 {"error":"invalid_grant"}', text: 'Could not link Google Drive: 400 {"error":"invalid_grant"}' },
  ];
  for (const item of cases) {
    const run = setUp({ tokens: {} });
    let browserOpened = false;
    const failing = async () => Promise.reject(item.with);
    const signIn = { authorize: async () => ((browserOpened = true), { code: 'c' }), exchangeCode: async () => ({ refresh_token: 'x' }) };
    const store = { checkKeyring: async () => {}, saveTokens: async () => assert.fail('no tokens may be stored') };
    if (item.fail === 'checkKeyring') store.checkKeyring = failing;
    else signIn[item.fail] = failing;
    const engine = createSyncEngine({ providers, drives: {}, signIn, store, backup: {}, panel: run.panel, log: silentLog });
    await engine.connect('gdrive');
    assert.equal(engine.state.active, null);
    assert.deepEqual(run.panel.last(), { text: item.text, isError: true });
    if (item.fail === 'checkKeyring') assert.equal(browserOpened, false, 'no sign-in without a keyring');
  }
});

test('with no configured provider nothing is linked and the panel says so', async () => {
  const run = setUp();
  const bare = makeProviders({ clients: {}, target: {} });
  const engine = createSyncEngine({
    providers: bare,
    drives: {},
    signIn: {},
    store: { getTokens: async () => ({ refresh_token: 'left-over' }) },
    backup: {},
    panel: run.panel,
    log: silentLog,
  });
  assert.equal(await engine.refreshActive(), null);
  assert.equal(run.panel.last().text, 'Cloud sync is not configured in this build');
  await engine.connect('gdrive');
  assert.deepEqual(run.panel.last(), { text: 'Could not link Google Drive: Google Drive sync is not configured in this build', isError: true });
});
