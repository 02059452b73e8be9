import { test } from 'node:test';
import assert from 'node:assert/strict';
import { timeScale, scaledMs, TIME_SCALE_GLOBAL } from '../../app/shell/time-scale.js';

test('without a usable published factor every wait stays as written', () => {
  for (const value of [undefined, null, 0, -0.5, 1.5, 2, Number.NaN, Infinity, '0.1', true, {}]) {
    const target = value === undefined ? {} : { [TIME_SCALE_GLOBAL]: value };
    assert.equal(timeScale(target), 1, String(value));
    assert.equal(scaledMs(30000, target), 30000, String(value));
  }
  assert.equal(scaledMs(300, null), 300);
});

test('a published factor multiplies each wait, rounded to whole milliseconds', () => {
  const cases = [
    [0.1, 30000, 3000],
    [0.1, 1000, 100],
    [0.1, 5, 1],
    [0.25, 300, 75],
    [0.01, 30, 0],
    [1, 1500, 1500],
  ];
  for (const [scale, ms, expected] of cases) {
    assert.equal(scaledMs(ms, { [TIME_SCALE_GLOBAL]: scale }), expected, `${ms} × ${scale}`);
  }
});

test('the page window is read by default', () => {
  const saved = Object.getOwnPropertyDescriptor(globalThis, TIME_SCALE_GLOBAL);
  Object.defineProperty(globalThis, TIME_SCALE_GLOBAL, { value: 0.5, configurable: true });
  try {
    assert.equal(scaledMs(1000), 500);
  } finally {
    delete globalThis[TIME_SCALE_GLOBAL];
    if (saved) Object.defineProperty(globalThis, TIME_SCALE_GLOBAL, saved);
  }
  assert.equal(scaledMs(1000), 1000);
});
