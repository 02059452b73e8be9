import { test } from 'node:test';
import assert from 'node:assert/strict';
import { beginOpen, isCurrentOpen, createSupersedeSequence } from '../../app/documents/open-token.js';

test('a newer open supersedes every older one', () => {
  const first = beginOpen();
  assert.equal(isCurrentOpen(first), true);
  const second = beginOpen();
  assert.equal(isCurrentOpen(first), false);
  assert.equal(isCurrentOpen(second), true);
  assert.equal(isCurrentOpen(undefined), false, 'a missing token is never current');
});

test('continuations of a superseded open stop after their wait', async () => {
  const seq = createSupersedeSequence();
  const landed = [];
  async function open(name, delay) {
    const token = seq.begin();
    await new Promise((r) => setTimeout(r, delay));
    if (seq.isCurrent(token)) landed.push(name);
  }
  // The slow first open finishes last but must not land over the quick second one.
  await Promise.all([open('first', 20), open('second', 1)]);
  assert.deepEqual(landed, ['second']);
});

test('separate sequences do not supersede each other', () => {
  const renders = createSupersedeSequence();
  const opens = createSupersedeSequence();
  const render = renders.begin();
  opens.begin();
  assert.equal(renders.isCurrent(render), true);
  assert.equal(renders.latest, render);
});
