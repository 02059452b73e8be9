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

test('the text workers are made and one warms up once start-up is over, though the libraries were published after the application script started', async () => {
  globalThis.Worker = RecordingWorker;
  // The application script runs before the entry module has published anything.
  globalThis.window = {};
  const { warmTextWorkersSoon } = await import('../../app/documents/pdf-loader.js');
  let startupOver;
  const startupDone = new Promise((resolve) => (startupOver = resolve));
  warmTextWorkersSoon({ startupDone });

  const engineModule = { compiled: true };
  globalThis.window.librariesReady = () => Promise.resolve({ pdfTextWorkerUrl: '/text-worker.js', pdfEngineModule: engineModule });
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.equal(made.length, 0, 'nothing is made during start-up');

  startupOver();
  const deadline = Date.now() + 5000;
  while (!made.some((worker) => worker.sent.some((m) => m.type === 'warm')) && Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 5));
  }
  assert.ok(made.length >= 1, 'the workers are made');
  for (const worker of made) {
    assert.deepEqual(worker.sent[0], { type: 'engine', module: engineModule }, 'each instantiates the page’s compiled engine');
  }
  assert.equal(made.flatMap((worker) => worker.sent).filter((m) => m.type === 'warm').length, 1, 'one of them warms up');
});
