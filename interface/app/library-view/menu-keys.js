// The keys of the library window's small menus (reading status, move to folder): ↑ and ↓ move
// between the rows (round the ends), Home and End go to the first and the last, Enter chooses the
// focused row (a row is a button), Escape closes the menu. The keys the menu takes go no further,
// so the reader's own shortcuts stay quiet while it is open.

export { giveFocusBack } from '../shell/focus.js';

const MOVES = {
  ArrowDown: (index, count) => (index + 1) % count,
  ArrowUp: (index, count) => (index - 1 + count) % count,
  Home: () => 0,
  End: (index, count) => count - 1,
};

/** Where ↑ ↓ Home End lead from `index` among `count` rows; null for any other key. */
export function menuMove(key, index, count) {
  const move = MOVES[key];
  if (!move || count <= 0) return null;
  return move(index < 0 ? (key === 'ArrowUp' ? 0 : -1) : index, count);
}

/**
 * Handles one key press for `menu`, whose rows are `rows()`; `close()` on Escape. Returns whether
 * the key was the menu's.
 */
export function handleMenuKey(event, menu, rows, close) {
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    close();
    return true;
  }
  const items = rows();
  const next = menuMove(event.key, items.indexOf(menu.ownerDocument.activeElement), items.length);
  if (next === null) return false;
  event.preventDefault();
  event.stopPropagation();
  items[next].focus();
  return true;
}

