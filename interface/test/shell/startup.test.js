import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  runStartupSteps,
  startApplication,
  registerStartupStep,
  registeredStartupSteps,
  STARTUP_STEP_ORDER,
  STARTUP_STEPS_DELAY_MS,
  FIRST_RUN_TIP_DELAY_MS,
} from '../../app/shell/startup.js';

const silent = () => {};

test('start-up steps run in order; a throwing or rejecting step never stops the later ones', async () => {
  const ran = [];
  const failures = [];
  const steps = [
    { name: 'one', run: () => ran.push('one') },
    {
      name: 'throws',
      run: () => {
        ran.push('throws');
        throw new Error('library unreadable');
      },
    },
    {
      name: 'rejects',
      run: async () => {
        ran.push('rejects');
        throw new Error('no database');
      },
    },
    { name: 'last', run: async () => ran.push('last') },
  ];
  await runStartupSteps(steps, (name, err) => failures.push([name, err.message]));
  assert.deepEqual(ran, ['one', 'throws', 'rejects', 'last']);
  assert.deepEqual(failures, [
    ['throws', 'library unreadable'],
    ['rejects', 'no database'],
  ]);
});

test('start-up steps: each is started without waiting for the one before; only the last is awaited', async () => {
  const events = [];
  let releaseSlow;
  let releaseLast;
  const steps = [
    { name: 'slow', run: () => new Promise((r) => (releaseSlow = r)).then(() => events.push('slow done')) },
    { name: 'next', run: () => events.push('next started') },
    { name: 'last', run: () => new Promise((r) => (releaseLast = r)).then(() => events.push('last done')) },
  ];
  let finished = false;
  const running = runStartupSteps(steps, silent).then(() => (finished = true));
  assert.deepEqual(events, ['next started'], 'the second step started while the first still runs');
  releaseSlow();
  await new Promise((r) => setImmediate(r));
  assert.equal(finished, false, 'still waiting for the last step');
  releaseLast();
  await running;
  assert.deepEqual(events, ['next started', 'slow done', 'last done']);
});

test('start-up steps: a rejecting last step still lets the sequence end', async () => {
  const failures = [];
  await runStartupSteps([{ name: 'checkStorageHealth', run: () => Promise.reject(new Error('x')) }], (n) => failures.push(n));
  assert.deepEqual(failures, ['checkStorageHealth']);
});

test('registered steps keep the start-up order whatever order they were registered in', () => {
  const reversed = [...STARTUP_STEP_ORDER].reverse();
  for (const name of reversed) registerStartupStep(name, () => name);
  assert.deepEqual(
    registeredStartupSteps().map((s) => s.name),
    STARTUP_STEP_ORDER,
  );
  assert.equal(STARTUP_STEP_ORDER.at(-1), 'checkStorageHealth', 'the storage check is the awaited last step');
  assert.throws(() => registerStartupStep('updateLibraryCuont', () => {}), /Unknown start-up step/);
  assert.throws(() => registerStartupStep('initHlStyle', 'not a function'), TypeError);
});

test('startApplication: restore after the wait, then steps at 300 ms and the tip at 1,500 ms', async () => {
  const log = [];
  let endWait;
  const scheduled = [];
  const started = startApplication({
    wait: () => new Promise((r) => (endWait = r)).then(() => log.push('wait over')),
    restore: () => log.push('restore'),
    steps: () => [{ name: 'updateLibraryCount', run: () => log.push('step') }],
    showTip: () => log.push('tip'),
    schedule: (fn, ms) => scheduled.push({ fn, ms }),
  });
  await new Promise((r) => setImmediate(r));
  assert.deepEqual(log, [], 'nothing is restored before the wait ends');
  endWait();
  await started;
  assert.deepEqual(log, ['wait over', 'restore']);
  assert.deepEqual(
    scheduled.map((s) => s.ms),
    [STARTUP_STEPS_DELAY_MS, FIRST_RUN_TIP_DELAY_MS],
  );
  assert.equal(STARTUP_STEPS_DELAY_MS, 300);
  assert.equal(FIRST_RUN_TIP_DELAY_MS, 1500);
  for (const { fn } of scheduled) await fn();
  assert.deepEqual(log, ['wait over', 'restore', 'step', 'tip']);
});
