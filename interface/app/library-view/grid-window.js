// Which rows of a long grid or list to build for a scroll position. A section's books are laid out
// in rows of `columns` items, one row every `pitch` pixels (a row's height and the gap after it);
// only the rows within `margin` of the view are built, and the rows in between stand in as gaps of
// the same height, so the scroll height, and with it the scroll position, stays what the whole
// grid would give. Pure arithmetic: the DOM glue lives in virtual-grid.js.

/** The number of rows `count` items fill at `columns` a row. */
export function rowCount(count, columns) {
  return count > 0 ? Math.ceil(count / Math.max(1, Math.floor(columns) || 1)) : 0;
}

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

/**
 * The rows [first, end) to build: those that come within `margin` of the view. `listTop` is the
 * top of the grid and the view runs from `viewTop` for `viewHeight`, all in one coordinate space.
 */
export function rowsInView({ count, columns, pitch, listTop, viewTop, viewHeight, margin = 0 }) {
  const rows = rowCount(count, columns);
  if (rows === 0 || !(pitch > 0)) return [0, 0];
  const first = clamp(Math.floor((viewTop - margin - listTop) / pitch), 0, rows);
  const end = clamp(Math.ceil((viewTop + viewHeight + margin - listTop) / pitch), 0, rows);
  return end > first ? [first, end] : [first, first];
}

/** Sorted, merged row ranges: the rows in view and each extra row to keep (the focused card's). */
export function mergeRows(ranges) {
  const sorted = ranges.filter(([a, b]) => b > a).sort((x, y) => x[0] - y[0]);
  const merged = [];
  for (const [a, b] of sorted) {
    const last = merged[merged.length - 1];
    if (last && a <= last[1]) last[1] = Math.max(last[1], b);
    else merged.push([a, b]);
  }
  return merged;
}

/**
 * The pieces of the laid-out grid, top to bottom: `{ from, to }` item indices to build, and
 * `{ rows, height }` gaps standing in for skipped rows. A gap's own height leaves out one `gap`, the
 * layout's spacing that follows it, so that it and its spacing take exactly the skipped rows' place.
 */
export function windowPieces({ count, columns, pitch, gap = 0, rows: built }) {
  const total = rowCount(count, columns);
  const perRow = Math.max(1, Math.floor(columns) || 1);
  const pieces = [];
  const skip = (rows) => {
    if (rows > 0) pieces.push({ rows, height: Math.max(0, rows * pitch - gap) });
  };
  let row = 0;
  for (const [a, b] of mergeRows(built.map(([x, y]) => [clamp(x, 0, total), clamp(y, 0, total)]))) {
    skip(a - row);
    pieces.push({ from: a * perRow, to: Math.min(count, b * perRow) });
    row = b;
  }
  skip(total - row);
  return pieces;
}

// Rows are built in long stretches, not row by row: the stretch built reaches `far` screens beyond
// the view and is kept until the view comes within `near` screens of its end, so most scroll steps
// change nothing in the page and the ones that do add several rows at once.
export const NEAR_SCREENS = 0.5;
export const FAR_SCREENS = 2.5;

/**
 * The rows [first, end) to have built for a scroll position, given the stretch already `built`
 * (null when none is, or when the layout changed): the same stretch while it still covers the
 * view and `near` screens around it, else a new one `far` screens around the view; nothing once
 * the list lies more than `far` screens away.
 */
export function rowsToBuild({ built = null, near = NEAR_SCREENS, far = FAR_SCREENS, ...layout }) {
  const want = rowsInView({ ...layout, margin: far * layout.viewHeight });
  if (want[1] <= want[0]) return want;
  if (!built) return want;
  const need = rowsInView({ ...layout, margin: near * layout.viewHeight });
  const covered = need[1] <= need[0] || (need[0] >= built[0] && need[1] <= built[1]);
  return covered ? built : want;
}
