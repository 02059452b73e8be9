import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as mupdf from 'mupdf';
import { warmPdfWhenIdle, warmupFontFrom } from '../../app/documents/pdf-idle-warmup.js';

const immediately = () => Promise.resolve();

function recordingPool() {
  const calls = [];
  return { calls, warm: (...args) => calls.push(args) };
}

test('the engine warms after start-up: every worker, and this thread’s engine, which reads and draws pages', async () => {
  let finishStartup;
  const afterStartup = new Promise((resolve) => (finishStartup = resolve));
  const pool = recordingPool();
  let steps = 0;
  const warming = warmPdfWhenIdle({
    pool,
    mupdf,
    afterStartup,
    opened: () => false,
    pause: () => {
      steps += 1;
      return Promise.resolve();
    },
  });
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.equal(pool.calls.length, 0, 'nothing warms while start-up goes on');
  assert.equal(steps, 0);
  finishStartup();
  await warming;
  assert.deepEqual(pool.calls, [[]], 'every worker not yet warmed is asked to warm, once');
  assert.ok(steps > 4, 'this thread’s warm-up goes a step per idle moment');
});

test('an open before or during the warm-up stops it at its next step', async () => {
  for (const openAfterSteps of [0, 1, 3]) {
    const pool = recordingPool();
    let steps = 0;
    await warmPdfWhenIdle({
      pool,
      mupdf,
      afterStartup: Promise.resolve(),
      opened: () => steps > openAfterSteps,
      pause: () => {
        steps += 1;
        return Promise.resolve();
      },
    });
    assert.ok(steps <= openAfterSteps + 2, `stopped at the step after the open (${openAfterSteps})`);
    if (openAfterSteps === 0) assert.equal(pool.calls.length, 0, 'an open before it leaves the workers to the book');
  }
});

test('the warm-up font is read from a WOFF address; a missing one leaves the built-in font', async () => {
  assert.equal(await warmupFontFrom(null), null);
  assert.equal(await warmupFontFrom('/font.woff', async () => ({ ok: false })), null);
  assert.equal(await warmupFontFrom('/font.woff', async () => {
    throw new Error('offline');
  }), null);
  // The engine warms with no font as well.
  await warmPdfWhenIdle({ pool: null, mupdf, afterStartup: Promise.resolve(), opened: () => false, fontUrl: '/missing.woff', pause: immediately });
});
