import { test } from 'node:test';
import assert from 'node:assert/strict';
import { comicFitScale, comicPageSize, comicFitWidthZoom } from '../../app/reader/comic-zoom.js';
import { fitWidthZoom, fitWidthAction } from '../../app/reader/navigation.js';

test('a comic page is shown whole, small scans enlarged, and the zoom multiplies that size', () => {
  const rows = [
    ['a small scan fills the height', [114, 160, 800, 640, 1], { width: 456, height: 640 }],
    ['a wide page fills the width', [2000, 1000, 800, 640, 1], { width: 800, height: 400 }],
    ['zoomed in', [114, 160, 800, 640, 1.15], { width: 524, height: 736 }],
    ['zoomed out', [114, 160, 800, 640, 0.85], { width: 388, height: 544 }],
  ];
  for (const [label, args, expected] of rows) assert.deepEqual(comicPageSize(...args), expected, label);
  assert.equal(comicFitScale(0, 10, 800, 600), 1);
});

test('fit width makes a tall comic page as wide as the area less the margin, within the zoom bounds', () => {
  const zoom = comicFitWidthZoom(114, 160, 800, 640);
  assert.equal(Math.round(114 * comicFitScale(114, 160, 800, 640) * zoom), 800 - 48);
  assert.equal(comicFitWidthZoom(10, 1000, 800, 640), 3.0);
  assert.equal(fitWidthAction({ fileType: 'cbz' }), 'comic');
});

test('fit width in the two-page spread fits both pages and the gaps beside them', () => {
  assert.equal(fitWidthZoom(1000, 0, 612, 48), 952 / 612);
  const spread = fitWidthZoom(1000, 0, 612, 48, { secondWidth: 612, gaps: 36 });
  assert.equal(spread, (1000 - 48 - 36) / 1224);
  assert.ok(612 * 2 * spread + 36 + 48 <= 1000);
});
