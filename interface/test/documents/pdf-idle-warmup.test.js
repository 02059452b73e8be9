import { test } from 'node:test';
import assert from 'node:assert/strict';
import { warmPdfWhenIdle } from '../../app/documents/pdf-idle-warmup.js';

function recordingPool() {
  const calls = [];
  return { calls, warm: (...args) => calls.push(args) };
}

test('the other text workers warm once start-up is over and the page is idle', async () => {
  let finishStartup;
  const afterStartup = new Promise((resolve) => (finishStartup = resolve));
  const pool = recordingPool();
  let idleWaits = 0;
  const warming = warmPdfWhenIdle({
    pool,
    afterStartup,
    opened: () => false,
    pause: () => {
      idleWaits += 1;
      return Promise.resolve();
    },
  });
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(pool.calls.length, 0, 'nothing more warms while start-up goes on');
  finishStartup();
  await warming;
  assert.equal(idleWaits, 1, 'it waits for an idle moment first');
  assert.deepEqual(pool.calls, [[]], 'every worker not yet warmed is asked to warm, once');
});

test('an open before the warm-up leaves the workers to the book', async () => {
  const pool = recordingPool();
  await warmPdfWhenIdle({ pool, afterStartup: Promise.resolve(), opened: () => true, pause: () => Promise.resolve() });
  assert.equal(pool.calls.length, 0);
  // Without workers there is nothing to warm, and nothing fails.
  await warmPdfWhenIdle({ pool: null, afterStartup: Promise.resolve(), opened: () => false, pause: () => Promise.resolve() });
});
