import { test } from 'node:test';
import assert from 'node:assert/strict';
import { requestSettingsStore, settingsStoreOpener } from '../../src/bridge/settings-prefetch.js';

function fakeInternals(answer = async (name, operation, args) => args.path) {
  const calls = [];
  return { calls, service: (...call) => (calls.push(call), answer(...call)) };
}

class FakeStore {
  static loads = 0;
  constructor(path) {
    this.path = path;
  }
  static async load(path) {
    FakeStore.loads += 1;
    return new FakeStore(path);
  }
}

test('the settings file is asked for at once inside the desktop shell, and not at all outside it', async () => {
  const internals = fakeInternals();
  const early = requestSettingsStore({ __TAVRO_INTERNALS__: internals });
  assert.equal(await early, 'tavro-settings.json');
  assert.deepEqual(internals.calls, [['store', 'load', { path: 'tavro-settings.json' }]]);
  assert.equal(requestSettingsStore({}), null);
  assert.equal(requestSettingsStore(undefined), null);
});

test('the early answer serves the preload and the mirror: one open of the file in all', async () => {
  FakeStore.loads = 0;
  const internals = fakeInternals();
  const open = settingsStoreOpener({ Store: FakeStore }, requestSettingsStore({ __TAVRO_INTERNALS__: internals }));
  const first = await open();
  assert.ok(first instanceof FakeStore);
  assert.equal(first.path, 'tavro-settings.json');
  assert.equal(await open(), first);
  assert.equal(FakeStore.loads, 0);
  assert.equal(internals.calls.length, 1);
});

test('without an early request the store is loaded once on first use', async () => {
  FakeStore.loads = 0;
  const open = settingsStoreOpener({ Store: FakeStore });
  assert.equal(FakeStore.loads, 0);
  const handle = await open();
  assert.equal(await open(), handle);
  assert.equal(FakeStore.loads, 1);
});

test('an early open the host refuses fails the preload as a late one would, and is no unhandled rejection', async () => {
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    const internals = fakeInternals(async () => {
      throw new Error('The store tavro-settings.json is damaged');
    });
    const early = requestSettingsStore({ __TAVRO_INTERNALS__: internals });
    await new Promise((resolve) => setTimeout(resolve, 10));
    assert.deepEqual(unhandled, []);
    const open = settingsStoreOpener({ Store: FakeStore }, early);
    await assert.rejects(open(), /damaged/);
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
});
