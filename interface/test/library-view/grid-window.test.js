import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rowCount, rowsInView, rowsToBuild, mergeRows, windowPieces } from '../../app/library-view/grid-window.js';

test('rows of a number of items', () => {
  const cases = [
    [0, 5, 0],
    [1, 5, 1],
    [5, 5, 1],
    [6, 5, 2],
    [5000, 6, 834],
    [7, 0, 7],
  ];
  for (const [count, columns, rows] of cases) assert.equal(rowCount(count, columns), rows, `${count} items in ${columns} columns`);
});

test('the rows to build for a scroll position', () => {
  const base = { count: 1000, columns: 5, pitch: 300, listTop: 0, viewHeight: 600, margin: 0 };
  const cases = [
    [{ viewTop: 0 }, [0, 2], 'the top'],
    [{ viewTop: 150 }, [0, 3], 'half a row down: three rows show'],
    [{ viewTop: 3000, margin: 600 }, [8, 14], 'a screen of margin on both sides'],
    [{ viewTop: 0, margin: 600 }, [0, 4], 'no rows above the first'],
    [{ viewTop: 59700, margin: 600 }, [197, 200], 'no rows below the last'],
    [{ viewTop: 900, listTop: 1500 }, [0, 0], 'a list below the view builds nothing'],
    [{ viewTop: 900, listTop: 1500, margin: 300 }, [0, 1], 'a list a margin below builds its first row'],
    [{ viewTop: 90000 }, [200, 200], 'a list above the view builds nothing'],
    [{ viewTop: 0, count: 0 }, [0, 0], 'no items'],
    [{ viewTop: 0, pitch: 0 }, [0, 0], 'no measure yet'],
    [{ viewTop: 3000, columns: 1, pitch: 69 }, [43, 53], 'a list of rows'],
  ];
  for (const [given, rows, what] of cases) assert.deepEqual(rowsInView({ ...base, ...given }), rows, what);
});

test('row ranges merge in order', () => {
  assert.deepEqual(mergeRows([[8, 14], [2, 3]]), [[2, 3], [8, 14]]);
  assert.deepEqual(mergeRows([[8, 14], [10, 11]]), [[8, 14]]);
  assert.deepEqual(mergeRows([[8, 14], [14, 15]]), [[8, 15]]);
  assert.deepEqual(mergeRows([[3, 3], [4, 6]]), [[4, 6]]);
});

test('pieces: the items to build and gaps of the skipped rows’ height, one spacing left out', () => {
  const base = { count: 23, columns: 5, pitch: 300, gap: 14 };
  const cases = [
    [[[0, 5]], [{ from: 0, to: 23 }], 'all rows: the last row holds three'],
    [[[0, 2]], [{ from: 0, to: 10 }, { rows: 3, height: 886 }], 'the top two rows'],
    [[[2, 4]], [{ rows: 2, height: 586 }, { from: 10, to: 20 }, { rows: 1, height: 286 }], 'the middle'],
    [[[0, 1], [3, 5]], [{ from: 0, to: 5 }, { rows: 2, height: 586 }, { from: 15, to: 23 }], 'a kept row and the rows in view'],
    [[[0, 0]], [{ rows: 5, height: 1486 }], 'nothing near: one gap'],
    [[[4, 9]], [{ rows: 4, height: 1186 }, { from: 20, to: 23 }], 'rows past the end are cut'],
  ];
  for (const [rows, pieces, what] of cases) assert.deepEqual(windowPieces({ ...base, rows }), pieces, what);
  assert.deepEqual(windowPieces({ ...base, count: 0, rows: [[0, 1]] }), [], 'no items, no pieces');
});

test('a stretch of rows is kept while it covers the view and half a screen around it', () => {
  // Rows of 100 px, a view of 400 px: the stretch reaches 1,000 px beyond the view.
  const base = { count: 1000, columns: 4, pitch: 100, listTop: 0, viewHeight: 400 };
  const cases = [
    [{ viewTop: 0 }, [0, 14], 'the first stretch'],
    [{ viewTop: 5000 }, [40, 64], 'a new stretch around the view'],
    [{ viewTop: 5000, built: [40, 64] }, [40, 64], 'kept where it was built'],
    [{ viewTop: 5600, built: [40, 64] }, [40, 64], 'kept: the view and 200 px below it are built'],
    [{ viewTop: 5900, built: [40, 64] }, [49, 73], 'half a screen from its end: a new stretch'],
    [{ viewTop: 4200, built: [40, 64] }, [40, 64], 'kept: half a screen above the view is built'],
    [{ viewTop: 4100, built: [40, 64] }, [31, 55], 'and upward'],
    [{ viewTop: 24000, built: [40, 64] }, [230, 250], 'far away: the rows there, to the last'],
    [{ viewTop: 50000, built: [40, 64] }, [250, 250], 'past the end: nothing'],
    [{ viewTop: 0, listTop: 1200, built: [0, 5] }, [0, 5], 'a list a screen below keeps what it built'],
    [{ viewTop: 0, listTop: 1600, built: [0, 5] }, [0, 0], 'beyond the stretch: nothing'],
  ];
  for (const [given, rows, what] of cases) assert.deepEqual(rowsToBuild({ ...base, ...given }), rows, what);
});
