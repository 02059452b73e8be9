// A section's grid or list that holds only the cards near the view. The rows out of reach stand in
// as gaps of their height, so the scroll height and the order stay those of the whole grid; a card
// that stays in reach keeps its element between updates (its hover, its focus), and the card that
// holds the keyboard focus is kept, with its neighbours, while it is scrolled away, so Tab goes on
// from it.

import { rowsToBuild, rowCount, windowPieces } from './grid-window.js';

// Row pitch (height and gap) until one is measured; once measured it is kept for the run, so the
// next render stands in at the right height at once and a re-render keeps the scroll position.
const GUESSED_PITCH = { grid: 330, list: 69 };
const measuredPitch = { grid: null, list: null };
let seenColumns = null;

// While the window has no layout (closed), the first items are built and the rest waits.
const FIRST_ITEMS = 48;

function gapNode(kind, height) {
  const node = document.createElement('div');
  node.className = kind === 'grid' ? 'lib-grid-gap' : 'lib-list-gap';
  node.setAttribute('aria-hidden', 'true');
  node.style.height = `${height}px`;
  return node;
}

const styleOf = (node) => node.ownerDocument.defaultView.getComputedStyle(node);

function columnsOf(list) {
  const tracks = styleOf(list).gridTemplateColumns || '';
  const count = tracks.split(' ').filter((t) => /^[\d.]+px$/.test(t)).length;
  return count || null;
}

/**
 * A virtual grid (`kind` "grid") or list ("list") of `records`, each built with `make(record)`;
 * `release(node)` is told of every card taken out. `update(scroller)` builds what is near the view;
 * with `whole` set it builds every item at once (a small library, where a window gains nothing).
 */
export function createVirtualList({ kind, records, make, release = () => {}, whole = false }) {
  const list = document.createElement('div');
  list.className = kind === 'grid' ? 'lib-grid' : 'lib-list';
  let built = new Map();
  let signature = '';
  // The stretch of rows built for the view, and the layout it was reckoned for.
  let stretch = null;
  const count = records.length;

  // The card that holds the keyboard focus is kept built wherever the view goes, with a screen of
  // rows on either side: taking it out would drop the focus, and Tab or Shift+Tab, pressed faster
  // than frames are drawn, finds the next card built. A card being dragged to a folder is kept too.
  const heldRows = (columns, around) => {
    const held = [];
    let node = document.activeElement;
    if (node && node !== list && list.contains(node)) {
      while (node.parentElement !== list) node = node.parentElement;
      if (Number.isInteger(node._windowIndex)) {
        const row = Math.floor(node._windowIndex / columns);
        held.push([row - around, row + around + 1]);
      }
    }
    const dragged = list.querySelector(':scope > .dragging');
    if (dragged && Number.isInteger(dragged._windowIndex)) {
      const row = Math.floor(dragged._windowIndex / columns);
      held.push([row, row + 1]);
    }
    return held;
  };

  const apply = (pieces) => {
    const next = `${kind}|${pieces.map((p) => (p.rows ? `g${p.height}` : `${p.from}-${p.to}`)).join(',')}`;
    if (next === signature) return false;
    signature = next;
    const wanted = new Map();
    const sequence = [];
    for (const piece of pieces) {
      if (piece.rows) {
        sequence.push(gapNode(kind, piece.height));
        continue;
      }
      for (let i = piece.from; i < piece.to; i += 1) {
        let node = built.get(i);
        if (!node) {
          node = make(records[i]);
          node._windowIndex = i;
        }
        wanted.set(i, node);
        sequence.push(node);
      }
    }
    for (const [i, node] of built) {
      if (wanted.has(i)) continue;
      node.remove();
      release(node);
    }
    for (const child of [...list.children]) if (child._windowIndex === undefined) child.remove();
    built = wanted;
    // The cards kept stay where they are (moving the focused one would drop its focus); the new
    // ones go in around them.
    let cursor = list.firstChild;
    for (const node of sequence) {
      if (node === cursor) cursor = cursor.nextSibling;
      else list.insertBefore(node, cursor);
    }
    return true;
  };

  const update = (scroller, again = 1) => {
    if (!list.isConnected || count === 0) return;
    if (whole) {
      apply([{ from: 0, to: count }]);
      return;
    }
    const viewHeight = scroller?.clientHeight ?? 0;
    const laidOut = viewHeight > 0 && list.getClientRects().length > 0;
    const columns = kind === 'grid' ? (laidOut ? columnsOf(list) : null) ?? seenColumns ?? 1 : 1;
    const pitch = measuredPitch[kind] ?? GUESSED_PITCH[kind];
    if (!laidOut) {
      // Closed window or collapsed section: keep what is built; a first build shows the first items.
      if (built.size === 0) apply(windowPieces({ count, columns: 1, pitch, rows: [[0, Math.min(count, FIRST_ITEMS)]] }));
      return;
    }
    if (kind === 'grid') seenColumns = columns;
    const gap = parseFloat(styleOf(list).rowGap) || 0;
    const listTop = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    const layout = { count, columns, pitch, listTop, viewTop: 0, viewHeight };
    const same = stretch && stretch.columns === columns && stretch.pitch === pitch;
    const rows = rowsToBuild({ ...layout, built: same ? stretch.rows : null });
    stretch = { columns, pitch, rows };
    apply(windowPieces({ count, columns, pitch, gap, rows: [rows, ...heldRows(columns, Math.ceil(viewHeight / pitch))] }));
    // Measure the pitch of what was built, as the mean over the stretch (rows may differ by a
    // pixel, and one row's own height would flip the measure to and fro); when the guess was
    // off, build again with the measure. Unrounded: half a pixel a row adds up over a thousand.
    const [first, end] = rows;
    const top = built.get(first * columns);
    const bottom = built.get((end - 1) * columns);
    if (!top || !bottom) return;
    const height = top.getBoundingClientRect().height;
    const actual = end - 1 > first ? (bottom.getBoundingClientRect().top - top.getBoundingClientRect().top) / (end - 1 - first) : height + gap;
    if (height > 0 && actual > 0 && Math.abs(actual - pitch) > 0.5) {
      measuredPitch[kind] = actual;
      if (again > 0) update(scroller, again - 1);
    }
  };

  // A whole list is built at once. Any other stands in, until its first update, at the height it
  // will have, so a re-render of an open window keeps the scroll position.
  if (whole) apply([{ from: 0, to: count }]);
  else if (count > 0) {
    const columns = kind === 'grid' ? seenColumns ?? 1 : 1;
    list.appendChild(gapNode(kind, rowCount(count, columns) * (measuredPitch[kind] ?? GUESSED_PITCH[kind])));
  }

  return { element: list, update };
}
