import { test } from 'node:test';
import assert from 'node:assert/strict';
import { publishLibraries, librariesReady } from '../src/libraries.js';

test('loaders waiting for the libraries get them once they are published', async () => {
  const target = {};
  let settled = false;
  const waiting = librariesReady().then((libraries) => {
    settled = true;
    return libraries;
  });
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(settled, false, 'nothing is ready before publishing');

  const mupdf = { name: 'engine' };
  publishLibraries(target, { mupdf });
  assert.equal(target.mupdf, mupdf);
  assert.equal((await waiting).mupdf, mupdf);
  assert.equal((await librariesReady()).mupdf, mupdf, 'later waiters resolve at once');
});
