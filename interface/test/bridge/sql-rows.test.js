import { test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeSqlRows } from '../../src/bridge/sql-rows.js';

test('blob columns come back as bytes; every other value stays as the host wrote it', () => {
  const rows = decodeSqlRows([
    { id: 'a', data: { $blob: 'AAH/' }, empty: { $blob: '' }, n: 3, none: null },
    // Text that looks like the marker is only ever a string: JSON text columns are strings.
    { id: 'b', data: '{"$blob":"AAH/"}', other: { $blob: 'AA==', extra: 1 } },
  ]);
  assert.deepEqual([...rows[0].data], [0, 1, 255]);
  assert.ok(rows[0].data instanceof Uint8Array);
  assert.equal(rows[0].empty.length, 0);
  assert.equal(rows[0].n, 3);
  assert.equal(rows[0].none, null);
  assert.equal(rows[1].data, '{"$blob":"AAH/"}');
  assert.deepEqual(rows[1].other, { $blob: 'AA==', extra: 1 });
});

test('a 10 MB blob decodes to its bytes', () => {
  const size = 10 * 1000 * 1000;
  const source = Buffer.alloc(size);
  for (let i = 0; i < size; i += 1) source[i] = (i * 31) & 255;
  const [row] = decodeSqlRows([{ data: { $blob: source.toString('base64') } }]);
  assert.equal(row.data.length, size);
  assert.ok(Buffer.from(row.data.buffer).equals(source));
});

test('answers that are not rows pass through', () => {
  assert.equal(decodeSqlRows(null), null);
  assert.deepEqual(decodeSqlRows({ rowsAffected: 1 }), { rowsAffected: 1 });
});
