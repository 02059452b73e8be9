import { test } from 'node:test';
import assert from 'node:assert/strict';
import { diagLibrary, diagnose, reportLine } from '../../app/library-view/diagnostics.js';

test('report lines and summary', () => {
  const cases = [
    [{ title: 'Whole', size: 1572864, _nativeFs: true }, '✅ STORED  Whole (1.5MB)'],
    [{ name: 'broken.pdf', _nativeFs: false }, '⚠️ CORRUPT  broken.pdf — marked stored but data missing'],
    [{ needsReopen: true, _nativeFs: true }, '📂 LOCATE  Unknown — needs file selection'],
    [{ title: 'A title that is much longer than thirty characters', needsReopen: true }, '📂 LOCATE  A title that is much longer th — needs file selection'],
  ];
  for (const [record, line] of cases) assert.equal(reportLine(record), line);
  assert.equal(diagnose([{ _nativeFs: true }]).summary, 'Library: 1 books — 1 stored in browser, 0 location-only');
  assert.equal(diagnose([{ _nativeFs: true }, {}, { needsReopen: true }]).summary, 'Library: 3 books — 1 stored in browser, 1 location-only, 1 corrupt');
});

function harness(records, { exists = async () => true, failRead = null } = {}) {
  const rows = new Map(records.map((r) => [r.id, { ...r }]));
  const out = { notices: [], logs: [], confirm: null, delays: [] };
  const deps = {
    readAll: async () => {
      if (failRead) throw failRead;
      return [...rows.values()];
    },
    fileExists: exists,
    update: async (id, change) => {
      const next = await change({ ...rows.get(id) });
      if (next) rows.set(id, next);
    },
    notify: (t) => out.notices.push(t),
    confirm: (message, onConfirm, opts) => (out.confirm = { message, onConfirm, opts }),
    delay: async (ms) => out.delays.push(ms),
    refresh: async () => out.notices.push('(render)'),
    log: (text) => out.logs.push(text),
  };
  return { rows, out, deps };
}

test('empty library and failed read', async () => {
  const empty = harness([]);
  await diagLibrary(empty.deps);
  assert.deepEqual(empty.out.notices, ['Library is empty — no books saved yet']);
  const failed = harness([], { failRead: 'database is locked (os error 5)' });
  await diagLibrary(failed.deps);
  assert.deepEqual(failed.out.notices, ['Cannot read library: database is locked (os error 5)']);
});

test('a healthy library asks nothing', async () => {
  const h = harness([{ id: 'a', title: 'A', size: 1572864, _nativeFs: true }]);
  await diagLibrary(h.deps);
  assert.equal(h.out.confirm, null);
  assert.deepEqual(h.out.notices, ['Library: 1 books — 1 stored in browser, 0 location-only']);
  assert.equal(h.out.logs[0], '=== TAVRO LIBRARY DIAGNOSTIC ===\n✅ STORED  A (1.5MB)\nLibrary: 1 books — 1 stored in browser, 0 location-only');
});

test('a broken record and a record whose book file was removed are offered the repair', async () => {
  const h = harness(
    [
      { id: 'gone', title: 'Gone', _nativeFs: true },
      { id: 'broken', title: 'Broken' },
      { id: 'fine', title: 'Fine', _nativeFs: true },
    ],
    { exists: async (r) => r.id !== 'gone' },
  );
  await diagLibrary(h.deps);
  assert.deepEqual(h.out.delays, [500]);
  assert.equal(h.out.notices[0], 'Library: 3 books — 1 stored in browser, 0 location-only, 2 corrupt');
  assert.equal(h.out.confirm.message, '2 book(s) are marked as "stored" but have no data. Reset them to location-mode?');
  assert.deepEqual(h.out.confirm.opts, { confirmLabel: 'Fix now', cancelLabel: 'Cancel' });
  await h.out.confirm.onConfirm();
  const flags = (id) => [h.rows.get(id).needsReopen, h.rows.get(id)._nativeFs];
  assert.deepEqual([flags('gone'), flags('broken'), flags('fine')], [[true, false], [true, undefined], [undefined, true]]);
  assert.deepEqual(h.out.notices.slice(1), ['(render)', 'Fixed — books reset to location mode']);
});
