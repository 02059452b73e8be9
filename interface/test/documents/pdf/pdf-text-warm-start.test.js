import { test } from 'node:test';
import assert from 'node:assert/strict';

// Workers that only record what they are sent.
const made = [];
class RecordingWorker {
  constructor(url, options) {
    this.url = url;
    this.options = options;
    this.sent = [];
    made.push(this);
  }
  postMessage(message) {
    this.sent.push(message);
  }
  addEventListener() {}
  terminate() {}
}

const until = async (condition, limitMs = 5000) => {
  const deadline = Date.now() + limitMs;
  while (!condition() && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 5));
};

test('the text workers are made once the libraries are published after the application script started, one of them warming up', async () => {
  globalThis.Worker = RecordingWorker;
  // A machine with cores for three workers.
  Object.defineProperty(globalThis, 'navigator', { value: { hardwareConcurrency: 4 }, configurable: true });
  // The application script runs before the entry module has published anything.
  globalThis.window = {};
  const { warmTextWorkersSoon } = await import('../../../app/documents/pdf/pdf-loader.js');
  warmTextWorkersSoon();
  await new Promise((resolve) => setTimeout(resolve, 120));
  assert.equal(made.length, 0, 'nothing is made before the libraries are there');

  const engineModule = { compiled: true };
  globalThis.window.librariesReady = () => Promise.resolve({ pdfTextWorkerUrl: '/text-worker.js', pdfEngineModule: engineModule });
  await until(() => made.some((worker) => worker.sent.some((m) => m.type === 'warm')));
  assert.equal(made.length, 3, 'the workers are made');
  const warmups = () => made.map((worker) => worker.sent.filter((m) => m.type === 'warm').length);
  await new Promise((resolve) => setTimeout(resolve, 50));
  assert.deepEqual(warmups(), [1, 0, 0], 'one of them warms up, once');
  for (const worker of made) {
    assert.deepEqual(worker.sent[0], { type: 'engine', module: engineModule }, 'each instantiates the page’s compiled engine');
  }
});
