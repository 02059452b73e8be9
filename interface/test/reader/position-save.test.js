import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createPositionSaver, appendPageVisit, POSITION_SAVE_DELAY_MS, holdForResume, positionMayBeSaved } from '../../app/reader/position-save.js';

function saverWithLog(options = {}) {
  const saves = [];
  const saver = createPositionSaver({ save: (position) => saves.push(position), ...options });
  return { saver, saves };
}

test('forty page turns within three seconds write the position once, 3,000 ms after the last', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { saver, saves } = saverWithLog();
  for (let page = 1; page <= 40; page++) {
    saver.schedule('book_1', page);
    t.mock.timers.tick(70);
  }
  assert.equal(saves.length, 0);
  t.mock.timers.tick(POSITION_SAVE_DELAY_MS - 70 - 1);
  assert.equal(saves.length, 0, 'not a moment early');
  t.mock.timers.tick(1);
  assert.deepEqual(saves, [{ libId: 'book_1', page: 40 }]);
  t.mock.timers.tick(10000);
  assert.equal(saves.length, 1, 'fires once');
});

test('a pending save belongs to the book it was scheduled for', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const { saver, saves } = saverWithLog();
  saver.schedule('first', 12);
  saver.flush();
  assert.deepEqual(saves, [{ libId: 'first', page: 12 }], 'flushed at once');
  saver.flush();
  assert.equal(saves.length, 1, 'nothing pending, nothing written');
  saver.schedule('second', 3);
  assert.equal(saver.pending, true);
  saver.cancel();
  t.mock.timers.tick(5000);
  assert.equal(saves.length, 1);
  assert.equal(saver.pending, false);
});

test('a failing save is reported and does not throw into the page', async (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const reports = [];
  const cases = [
    ['throws', () => { throw new Error('disk'); }],
    ['rejects', () => Promise.reject(new Error('disk'))],
  ];
  for (const [name, save] of cases) {
    createPositionSaver({ save, report: (err) => reports.push([name, err.message]) }).schedule('b', 1);
  }
  t.mock.timers.tick(POSITION_SAVE_DELAY_MS);
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(reports, [['throws', 'disk'], ['rejects', 'disk']]);
});

test('page visits are appended whole for the running session', () => {
  let log = appendPageVisit(undefined, 1, 100);
  for (let i = 0; i < 250; i++) log = appendPageVisit(log, i, 200 + i);
  assert.equal(log.length, 251, 'the session keeps every visit');
  assert.deepEqual(log[0], { page: 1, ts: 100 });
});

test('a resumed book saves no position until it has reached the stored page', () => {
  const cases = [
    { resume: 7, total: 12, target: 7, pages: [1, 3, 7, 2], saved: [false, false, true, true] },
    { resume: 40, total: 12, target: 12, pages: [1, 12], saved: [false, true] },
    { resume: 1, total: 12, target: 1, pages: [1, 2], saved: [true, true] },
    { resume: null, total: 5, target: 1, pages: [1], saved: [true] },
    { resume: 3, total: 0, target: 1, pages: [1], saved: [true] },
  ];
  for (const { resume, total, target, pages, saved } of cases) {
    const state = { currentPage: 1, _resumeTarget: null };
    assert.equal(holdForResume(state, resume, total), target);
    const outcomes = pages.map((page) => {
      state.currentPage = page;
      return positionMayBeSaved(state);
    });
    assert.deepEqual(outcomes, saved, `resume ${resume} of ${total}`);
  }
});
