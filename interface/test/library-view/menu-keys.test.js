// Where the arrow keys lead in the library window's small menus: round the ends, and from no
// focused row ↓ goes to the first and ↑ to the last.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { menuMove } from '../../app/library-view/menu-keys.js';

test('the keys of a menu of four rows', () => {
  const cases = [
    ['ArrowDown', -1, 0],
    ['ArrowDown', 0, 1],
    ['ArrowDown', 3, 0],
    ['ArrowUp', -1, 3],
    ['ArrowUp', 0, 3],
    ['ArrowUp', 2, 1],
    ['Home', 2, 0],
    ['End', 0, 3],
    ['Enter', 1, null],
    ['Tab', 1, null],
  ];
  for (const [key, from, to] of cases) assert.equal(menuMove(key, from, 4), to, `${key} from ${from}`);
  assert.equal(menuMove('ArrowDown', -1, 0), null, 'a menu without rows');
});
