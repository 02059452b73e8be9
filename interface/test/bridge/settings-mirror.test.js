import { test } from 'node:test';
import assert from 'node:assert/strict';
import { installSettingsMirror, preloadSettings, onceOnly } from '../../src/bridge/settings-mirror.js';

// A minimal Storage with the prototype methods the mirror patches.
function makeStorageClass() {
  class FakeStorage {
    constructor(quota = Infinity) {
      this.items = new Map();
      this.quota = quota;
    }
    getItem(key) {
      return this.items.has(key) ? this.items.get(key) : null;
    }
    get length() {
      return this.items.size;
    }
    key(i) {
      return [...this.items.keys()][i] ?? null;
    }
  }
  FakeStorage.prototype.setItem = function (key, value) {
    if (String(value).length > this.quota) throw new Error('QuotaExceededError');
    this.items.set(key, String(value));
  };
  FakeStorage.prototype.removeItem = function (key) {
    this.items.delete(key);
  };
  return FakeStorage;
}

function makeStore(initial = {}) {
  const data = new Map(Object.entries(initial));
  const log = [];
  return {
    data,
    log,
    handle: {
      get: async (key) => data.get(key),
      set: async (key, value) => (log.push(['set', key, value]), data.set(key, value)),
      delete: async (key) => (log.push(['delete', key]), data.delete(key)),
      save: async () => log.push(['save']),
      entries: async () => [...data.entries()],
    },
  };
}

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('tavro_ writes and removals on local storage reach the store, in order; others do not', async () => {
  const Storage = makeStorageClass();
  const localStorage = new Storage();
  const sessionStorage = new Storage();
  const store = makeStore();
  let opens = 0;
  installSettingsMirror({
    storagePrototype: Storage.prototype,
    localStorage,
    store: onceOnly(async () => (opens++, store.handle)),
  });

  localStorage.setItem('tavro_theme', 'dark');
  localStorage.setItem('tavro_font_size', 18);
  localStorage.setItem('other_key', 'x');
  sessionStorage.setItem('tavro_theme', 'sepia');
  localStorage.removeItem('tavro_theme');
  await settle();

  assert.equal(localStorage.getItem('tavro_font_size'), '18');
  assert.equal(sessionStorage.getItem('tavro_theme'), 'sepia');
  assert.deepEqual(store.log, [
    ['set', 'tavro_theme', 'dark'],
    ['set', 'tavro_settings_mark', 1],
    ['save'],
    ['set', 'tavro_font_size', '18'],
    ['set', 'tavro_settings_mark', 2],
    ['save'],
    ['delete', 'tavro_theme'],
    ['set', 'tavro_settings_mark', 3],
    ['save'],
  ]);
  assert.equal(localStorage.getItem('tavro_settings_mark'), '3', 'local storage carries the same mark');
  assert.equal(opens, 1, 'the store is opened once');
});

test('a write that local storage refuses throws and mirrors nothing', async () => {
  const Storage = makeStorageClass();
  const localStorage = new Storage(4);
  const store = makeStore();
  installSettingsMirror({ storagePrototype: Storage.prototype, localStorage, store: async () => store.handle });
  assert.throws(() => localStorage.setItem('tavro_highlights', 'too long for the quota'), /Quota/);
  await settle();
  assert.deepEqual(store.log, []);
});

test('mirror failures are silent', async () => {
  const Storage = makeStorageClass();
  const localStorage = new Storage();
  installSettingsMirror({
    storagePrototype: Storage.prototype,
    localStorage,
    store: () => Promise.reject(new Error('no store')),
  });
  localStorage.setItem('tavro_theme', 'dark');
  await settle();
  assert.equal(localStorage.getItem('tavro_theme'), 'dark');
});

test('the preload fills only missing tavro_ keys, as text, without echoing into the store', async () => {
  const Storage = makeStorageClass();
  const localStorage = new Storage();
  const store = makeStore({
    tavro_theme: 'sepia',
    tavro_font_size: '20',
    tavro_highlights: [{ id: 'h1' }],
    not_a_setting: 'x',
    '': 'empty key',
  });
  const { rawSetItem } = installSettingsMirror({
    storagePrototype: Storage.prototype,
    localStorage,
    store: async () => store.handle,
  });
  localStorage.setItem('tavro_font_size', '16'); // the page's own newer value wins
  await settle();
  store.log.length = 0;

  await preloadSettings({ store: async () => store.handle, localStorage, rawSetItem });
  assert.equal(localStorage.getItem('tavro_theme'), 'sepia');
  assert.equal(localStorage.getItem('tavro_font_size'), '16');
  assert.equal(localStorage.getItem('tavro_highlights'), '[{"id":"h1"}]');
  assert.equal(localStorage.getItem('not_a_setting'), null);
  assert.deepEqual(store.log, [], 'the preload did not write the store');
});

test('a failing preload logs once and still resolves', async () => {
  const Storage = makeStorageClass();
  const lines = [];
  await preloadSettings({
    store: () => Promise.reject(new Error('damaged')),
    localStorage: new Storage(),
    rawSetItem: Storage.prototype.setItem,
    log: { error: (...args) => lines.push(args) },
  });
  assert.equal(lines.length, 1);
  assert.equal(lines[0][0], 'preloadSettings failed:');
});

test('whenStored answers whether the newest mirror write reached the file, and never rejects', async () => {
  const Storage = makeStorageClass();
  const localStorage = new Storage();
  const store = makeStore();
  let full = true;
  store.handle.save = async () => {
    if (full) throw 'No space left on device (os error 28)';
  };
  const { whenStored } = installSettingsMirror({ storagePrototype: Storage.prototype, localStorage, store: onceOnly(async () => store.handle) });
  assert.deepEqual(await whenStored(), { ok: true }, 'nothing written yet');
  localStorage.setItem('tavro_highlights', '[1]');
  assert.deepEqual(await whenStored(), { ok: false, error: 'No space left on device (os error 28)' });
  assert.equal(localStorage.getItem('tavro_highlights'), '[1]', 'the page keeps the value');
  full = false;
  localStorage.setItem('tavro_highlights', '[1,2]');
  assert.deepEqual(await whenStored(), { ok: true });
  localStorage.setItem('other', 'x');
  assert.deepEqual(await whenStored(), { ok: true }, 'a key outside the mirror changes nothing');
});

test('at start the side with the newer save mark wins: the file when local storage lost writes, else local storage', async () => {
  const cases = [
    ['the file saved later than local storage reached its disk', { file: 7, local: '5' }, 'from the file'],
    ['local storage saved later than the file', { file: 5, local: '7' }, 'in local storage'],
    ['the same save on both', { file: 6, local: '6' }, 'in local storage'],
    ['no marks yet (an older profile)', { file: undefined, local: null }, 'in local storage'],
  ];
  for (const [label, { file, local }, expected] of cases) {
    const Storage = makeStorageClass();
    const localStorage = new Storage();
    if (local !== null) localStorage.items.set('tavro_settings_mark', local);
    localStorage.items.set('tavro_highlights', 'in local storage');
    localStorage.items.set('tavro_theme', 'dark');
    const store = makeStore({ tavro_highlights: 'from the file', ...(file === undefined ? {} : { tavro_settings_mark: file }) });
    const mirror = installSettingsMirror({ storagePrototype: Storage.prototype, localStorage, store: async () => store.handle });
    await preloadSettings({ store: async () => store.handle, localStorage, ...mirror });
    assert.equal(localStorage.getItem('tavro_highlights'), expected, label);
    const fileWon = expected === 'from the file';
    assert.equal(localStorage.getItem('tavro_theme'), fileWon ? null : 'dark', `${label}: a key the file lacks ${fileWon ? 'is removed' : 'stays'}`);
    assert.deepEqual(store.log, [], `${label}: the preload did not write the store`);
    // The next save carries a mark above both.
    localStorage.setItem('tavro_theme', 'sepia');
    await settle();
    assert.equal(store.data.get('tavro_settings_mark'), Math.max(file ?? 0, Number(local ?? 0)) + 1, label);
  }
});

test('a newer file wins over what local storage holds, even after writes made before the preload; the page\'s own writes stay', async (t) => {
  // Local storage lost the file's later saves (mark 9 over its 5): the values it holds are older,
  // and a key it still holds was removed from the file.
  const cases = [
    ['no write before the preload', []],
    ['one write before the preload', [['tavro_theme', 'dark']]],
    ['writes and a removal before the preload', [['tavro_theme', 'dark'], ['tavro_font_size', null], ['tavro_reading_list', '[3]']]],
  ];
  for (const [label, early] of cases) {
    await t.test(label, async () => {
      const Storage = makeStorageClass();
      const localStorage = new Storage();
      for (const [key, value] of Object.entries({ tavro_settings_mark: '5', tavro_theme: 'light', tavro_highlights: '[1]', tavro_bookmarks: '[7]', tavro_removed_later: 'x' })) localStorage.items.set(key, value);
      const store = makeStore({ tavro_theme: 'sepia', tavro_font_size: '20', tavro_highlights: '[1,2]', tavro_bookmarks: '[7,8]', tavro_settings_mark: 9 });
      const mirror = installSettingsMirror({ storagePrototype: Storage.prototype, localStorage, store: onceOnly(async () => store.handle) });
      for (const [key, value] of early) {
        if (value === null) localStorage.removeItem(key);
        else localStorage.setItem(key, value);
      }
      await preloadSettings({ store: onceOnly(async () => store.handle), localStorage, ...mirror });
      await mirror.whenStored();
      const written = new Map(early);
      assert.equal(localStorage.getItem('tavro_highlights'), '[1,2]', 'a key local storage held takes the file\'s value');
      assert.equal(localStorage.getItem('tavro_bookmarks'), '[7,8]');
      assert.equal(localStorage.getItem('tavro_removed_later'), null, 'a key the file no longer holds is removed');
      assert.equal(localStorage.getItem('tavro_theme'), written.get('tavro_theme') ?? 'sepia');
      assert.equal(localStorage.getItem('tavro_font_size'), written.has('tavro_font_size') ? null : '20', 'a key removed this run stays removed');
      assert.equal(localStorage.getItem('tavro_reading_list'), written.get('tavro_reading_list') ?? null, 'a key written this run stays');
      const fileMark = store.data.get('tavro_settings_mark');
      assert.equal(fileMark, 9 + early.length, 'the file\'s mark was never lowered');
      assert.ok(Number(localStorage.getItem('tavro_settings_mark')) >= 9);
      // The next save counts on from there.
      localStorage.setItem('tavro_theme', 'sepia');
      await mirror.whenStored();
      assert.equal(store.data.get('tavro_settings_mark'), fileMark + 1);
    });
  }
});

test('after saves the disk refused, the next one that reaches the file writes those keys into local storage afresh', async () => {
  const Storage = makeStorageClass();
  const localStorage = new Storage();
  // Local storage's own copy on disk: a write of the value it already holds is dropped, as WebKit does.
  const onDisk = [];
  const rawSet = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    if (this.getItem(key) !== String(value)) onDisk.push([key, String(value)]);
    return rawSet.call(this, key, value);
  };
  const rawRemove = Storage.prototype.removeItem;
  Storage.prototype.removeItem = function (key) {
    onDisk.push([key, null]);
    return rawRemove.call(this, key);
  };
  const store = makeStore();
  let full = true;
  store.handle.save = async () => {
    if (full) throw 'No space left on device (os error 28)';
  };
  const { whenStored } = installSettingsMirror({ storagePrototype: Storage.prototype, localStorage, store: async () => store.handle });
  localStorage.setItem('tavro_highlights', '[1]');
  assert.equal((await whenStored()).ok, false);
  localStorage.setItem('tavro_highlights', '[1,2]');
  assert.equal((await whenStored()).ok, false);
  assert.equal(localStorage.getItem('tavro_settings_mark'), '1', 'the mark stays behind while saves fail');
  onDisk.length = 0;
  full = false;
  // The retry writes the same value: local storage drops it, the mirror writes it afresh.
  localStorage.setItem('tavro_highlights', '[1,2]');
  assert.equal((await whenStored()).ok, true);
  assert.deepEqual(onDisk, [['tavro_highlights', null], ['tavro_highlights', '[1,2]'], ['tavro_settings_mark', '3']]);
  assert.equal(store.data.get('tavro_settings_mark'), 3);
});
