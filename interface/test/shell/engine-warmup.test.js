import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

// The classic script of the page head that compiles the PDF engine in a worker, run against fakes of
// the page: the library's `instantiateWasm` must hand over an instance of the worker's module, and
// fall back to compiling on the page when the worker fails.
const source = readFileSync(new URL('../../public/engine-warmup.js', import.meta.url), 'utf8');

function fakePage({ workerAnswer }) {
  const calls = { workers: [], pageCompiles: 0, instantiated: [], errors: [] };
  class Worker {
    constructor(url) {
      calls.workers.push(url);
    }
    postMessage(url) {
      this.asked = url;
      queueMicrotask(() => this.onmessage({ data: workerAnswer }));
    }
    terminate() {}
  }
  const page = {
    document: { currentScript: { dataset: { engine: '/assets/mupdf-wasm-abc.wasm' } } },
    location: { href: 'tavro://localhost/' },
    Worker,
    fetch: async (url) => ({ url }),
    console: { error: (...args) => calls.errors.push(args) },
    WebAssembly: {
      compileStreaming: async () => {
        calls.pageCompiles += 1;
        return { compiledOn: 'page' };
      },
      instantiate: async (module, imports) => {
        calls.instantiated.push({ module, imports });
        return { exports: {}, from: module };
      },
    },
  };
  return { page, calls };
}

function instantiateThrough(page) {
  vm.runInNewContext(source, { window: page, URL, Object, Promise, Error });
  const options = page.$libmupdf_wasm_Module;
  assert.equal(typeof options?.instantiateWasm, 'function', 'the library options are installed');
  return new Promise((resolve) => options.instantiateWasm({ a: 'imports' }, (instance) => resolve(instance)));
}

test('engine warm-up — the worker compiles, the page only instantiates', async () => {
  const { page, calls } = fakePage({ workerAnswer: { module: { compiledOn: 'worker' } } });
  const instance = await instantiateThrough(page);
  assert.deepEqual(instance.from, { compiledOn: 'worker' });
  assert.deepEqual(calls.instantiated[0].imports, { a: 'imports' });
  assert.equal(calls.pageCompiles, 0);
  assert.deepEqual(calls.workers, ['/engine-compile-worker.js']);
});

test('engine warm-up — a failing worker falls back to compiling on the page', async () => {
  const { page, calls } = fakePage({ workerAnswer: { error: 'no streaming compile' } });
  const instance = await instantiateThrough(page);
  assert.deepEqual(instance.from, { compiledOn: 'page' });
  assert.equal(calls.pageCompiles, 1);
});

test('engine warm-up — without the engine named, the library is left to load it itself', () => {
  const { page } = fakePage({ workerAnswer: {} });
  page.document.currentScript = null;
  vm.runInNewContext(source, { window: page, URL, Object, Promise, Error });
  assert.equal(page.$libmupdf_wasm_Module, undefined);
});
