import { test } from 'node:test';
import assert from 'node:assert/strict';
import { opaqueRgbaFromRgb, spanStyle } from '../../app/documents/pdf-render.js';

test('engine RGB rows become opaque RGBA pixels, honouring a row stride wider than the pixels', () => {
  // 2 × 2 pixels, rows padded to 8 bytes (6 bytes of pixels + 2 of padding).
  const samples = new Uint8Array([
    10, 20, 30, 40, 50, 60, 99, 99,
    70, 80, 90, 100, 110, 120, 99, 99,
  ]);
  const rgba = opaqueRgbaFromRgb(samples, 2, 2, 8);
  assert.deepEqual([...rgba], [
    10, 20, 30, 255, 40, 50, 60, 255,
    70, 80, 90, 255, 100, 110, 120, 255,
  ]);
  const packed = opaqueRgbaFromRgb(new Uint8Array([1, 2, 3]), 1, 1);
  assert.deepEqual([...packed], [1, 2, 3, 255]);
});

test('a text-layer word is placed by one style text', () => {
  assert.equal(
    spanStyle({ left: 1.5, top: 2, width: 30, height: 12, fontSize: 11 }),
    'position:absolute;white-space:pre;left:1.5px;top:2px;width:30px;height:12px;font-size:11px',
  );
});
