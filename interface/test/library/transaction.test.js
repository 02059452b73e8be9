// The library's grouped writes: one transaction around the work, committed whatever the work does;
// without a transaction to begin, the work runs on its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { libInTransaction } from '../../app/library/db.js';

function fakeStore({ refuseBegin = false } = {}) {
  const log = [];
  const db = {
    execute: async (sql) => {
      log.push(sql);
      if (refuseBegin && sql.startsWith('BEGIN')) throw 'cannot start a transaction within a transaction';
    },
  };
  return { log, store: { getNativeDb: async () => db } };
}

test('the work runs between BEGIN and COMMIT, and a failing work is committed as far as it went', async () => {
  const ok = fakeStore();
  assert.equal(await libInTransaction(async () => (ok.log.push('work'), 7), ok.store), 7);
  assert.deepEqual(ok.log, ['BEGIN IMMEDIATE', 'work', 'COMMIT']);

  const failing = fakeStore();
  await assert.rejects(libInTransaction(async () => { failing.log.push('work'); throw new Error('section refused'); }, failing.store), /section refused/);
  assert.deepEqual(failing.log, ['BEGIN IMMEDIATE', 'work', 'COMMIT']);

  const nested = fakeStore({ refuseBegin: true });
  assert.equal(await libInTransaction(async () => (nested.log.push('work'), 1), nested.store), 1);
  assert.deepEqual(nested.log, ['BEGIN IMMEDIATE', 'work']);
  assert.equal(await libInTransaction(async () => 2, { getNativeDb: async () => Promise.reject(new Error('no database')) }), 2);
});
