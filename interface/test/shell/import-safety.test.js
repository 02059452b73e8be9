// Importing any application module must touch neither storage nor the page: the settings are only
// safe to read after the bridge's preload, and an early default write would be mirrored over the
// saved value. The entry file app/main.js is left out: running it is what starts the application.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const APP_DIR = fileURLToPath(new URL('../../app/', import.meta.url));
const ENTRY = join(APP_DIR, 'main.js');

function moduleFiles(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return moduleFiles(path);
    return entry.name.endsWith('.js') && path !== ENTRY ? [path] : [];
  });
}

// Records every access instead of acting on it.
function recorder(name, log) {
  return new Proxy(function recorded() {}, {
    get(_target, prop) {
      if (typeof prop === 'string') log.push(`${name}.${prop}`);
      return recorder(`${name}.${String(prop)}`, log);
    },
    apply(_target, _this, args) {
      log.push(`${name}(${args.map(String).join(', ')})`);
      return null;
    },
    set(_target, prop) {
      log.push(`${name}.${String(prop)} =`);
      return true;
    },
  });
}

test('importing every application module touches no setting and no page element', async () => {
  const storageLog = [];
  const pageLog = [];
  const saved = {};
  for (const name of ['localStorage', 'sessionStorage', 'document', 'window']) {
    saved[name] = Object.getOwnPropertyDescriptor(globalThis, name);
  }
  Object.defineProperty(globalThis, 'localStorage', { configurable: true, get: () => recorder('localStorage', storageLog) });
  Object.defineProperty(globalThis, 'sessionStorage', { configurable: true, get: () => recorder('sessionStorage', storageLog) });
  Object.defineProperty(globalThis, 'document', { configurable: true, get: () => recorder('document', pageLog) });
  Object.defineProperty(globalThis, 'window', { configurable: true, get: () => recorder('window', pageLog) });
  try {
    const files = moduleFiles(APP_DIR);
    assert.ok(files.length >= 10, `found ${files.length} modules`);
    for (const file of files) {
      await import(pathToFileURL(file).href);
      assert.deepEqual(storageLog, [], `importing ${relative(APP_DIR, file)} touched storage`);
      assert.deepEqual(pageLog, [], `importing ${relative(APP_DIR, file)} touched the page`);
    }
  } finally {
    for (const [name, descriptor] of Object.entries(saved)) {
      if (descriptor) Object.defineProperty(globalThis, name, descriptor);
      else delete globalThis[name];
    }
  }
  assert.ok(!storageLog.some((entry) => entry.includes('tavro_')));
});
