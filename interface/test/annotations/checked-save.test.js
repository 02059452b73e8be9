// A save counts only once it reached the disk: a refused local-storage write and a settings file
// the disk refused both leave the change in memory, say so, and are tried again until one succeeds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { saveAnnotationsChecked, hasUnsavedAnnotations, unsavedNotice, SAVED_LATER_NOTICE, RETRY_UNSAVED_MS } from '../../app/annotations/checked-save.js';

function harness({ written = true, outcomes = [] } = {}) {
  const reports = [];
  const timers = [];
  const saves = [];
  return {
    reports,
    timers,
    saves,
    // Room again: the next save goes through.
    free() {
      written = true;
      outcomes.length = 0;
    },
    deps: {
      s: { highlights: [1], bookmarks: [] },
      save: ({ report }) => {
        saves.push(1);
        if (written === 'quota') {
          report('full');
          return false;
        }
        return written;
      },
      outcome: async () => outcomes.shift() ?? { ok: true },
      report: (text) => reports.push(text),
      schedule: (fn, ms) => (timers.push({ fn, ms }), timers.length),
    },
  };
}

test('the outcome of a save, by where it failed', async (t) => {
  const cases = [
    ['stored on disk', { outcomes: [{ ok: true }] }, { saved: true, full: false }],
    ['local storage over its quota', { written: 'quota' }, { saved: false, full: true }],
    ['local storage refused otherwise', { written: false }, { saved: false, full: false }],
    ['the disk is full under the settings file', { outcomes: [{ ok: false, error: 'No space left on device (os error 28)' }] }, { saved: false, full: true }],
    ['the settings file could not be written', { outcomes: [{ ok: false, error: 'Permission denied (os error 13)' }] }, { saved: false, full: false }],
  ];
  for (const [label, setup, expected] of cases) {
    await t.test(label, async () => {
      const h = harness(setup);
      assert.deepEqual(await saveAnnotationsChecked(h.deps), expected);
      assert.equal(h.timers.length, expected.saved ? 0 : 1, 'a retry is set only after a failure');
      if (h.timers.length) {
        h.free();
        h.timers[0].fn();
        await new Promise((r) => setImmediate(r));
      }
    });
  }
});

test('an unsaved change is tried again until it is stored, and the user is told then', async () => {
  const h = harness({ outcomes: [{ ok: false, error: 'No space left on device (os error 28)' }, { ok: false, error: 'No space left on device (os error 28)' }, { ok: true }] });
  await saveAnnotationsChecked(h.deps);
  assert.equal(hasUnsavedAnnotations(), true);
  assert.equal(h.timers[0].ms, RETRY_UNSAVED_MS);
  h.timers[0].fn();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(h.reports, [], 'still full: nothing claimed');
  assert.equal(h.timers.length, 2);
  h.timers[1].fn();
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(h.reports, [SAVED_LATER_NOTICE]);
  assert.equal(hasUnsavedAnnotations(), false);
  assert.equal(h.saves.length, 3);
  assert.match(unsavedNotice('Highlight', true), /^Storage full — Highlight not saved yet: kept for now/);
});

test('waiting saves of two kinds are both tried again, and the user is told once both are stored', async () => {
  const { saveChecked } = await import('../../app/annotations/checked-save.js');
  const reports = [];
  const timers = [];
  let full = true;
  const writes = [];
  const deps = {
    outcome: async () => (full ? { ok: false, error: 'No space left on device (os error 28)' } : { ok: true }),
    report: (text) => reports.push(text),
    schedule: (fn, ms) => (timers.push(fn), timers.length),
  };
  const lists = () => (writes.push('lists'), true);
  const labels = () => (writes.push('labels'), true);
  assert.deepEqual(await saveChecked({ kind: 'lists', save: lists, ...deps }), { saved: false, full: true });
  assert.deepEqual(await saveChecked({ kind: 'labels', save: labels, ...deps }), { saved: false, full: true });
  assert.equal(timers.length, 1, 'one retry for everything waiting');
  full = false;
  await timers[0]();
  assert.deepEqual(writes, ['lists', 'labels', 'lists', 'labels']);
  assert.deepEqual(reports, [SAVED_LATER_NOTICE]);
  assert.equal(hasUnsavedAnnotations(), false);
});

test('the host is told which changes wait, as they come and as they are stored', async () => {
  const { saveChecked, waitingChanges } = await import('../../app/annotations/checked-save.js');
  const told = [];
  const timers = [];
  let full = true;
  const deps = {
    outcome: async () => (full ? { ok: false, error: 'No space left on device (os error 28)' } : { ok: true }),
    report: () => {},
    schedule: (fn) => (timers.push(fn), timers.length),
    tellHost: (changes) => told.push(changes),
  };
  const save = () => true;
  await saveChecked({ kind: 'lists', save, change: 'Highlight deleted', ...deps });
  await saveChecked({ kind: 'lists', save, change: 'Tag #motif added', ...deps });
  await saveChecked({ kind: 'labels', save, change: 'Labels changed', ...deps });
  assert.deepEqual(waitingChanges(), ['Highlight deleted', 'Tag #motif added', 'Labels changed']);
  // A later save of one kind that is stored also stores what that kind had waiting.
  full = false;
  await saveChecked({ kind: 'labels', save, change: 'Labels changed', ...deps });
  assert.deepEqual(told, [
    ['Highlight deleted'],
    ['Highlight deleted', 'Tag #motif added'],
    ['Highlight deleted', 'Tag #motif added', 'Labels changed'],
    ['Highlight deleted', 'Tag #motif added'],
  ]);
  await timers[0]();
  assert.deepEqual(told.at(-1), []);
  assert.deepEqual(waitingChanges(), []);
  assert.equal(hasUnsavedAnnotations(), false);
});
