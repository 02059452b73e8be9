// The library's grouped writes, on one real SQLite connection shared by every caller as the host's
// is: a transaction holds the connection alone (other calls wait until it ends), commits only when
// every step succeeded, rolls back otherwise and says what was rolled back.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createTavroDB, createRecordUpdater } from '../../app/library/db.js';
import { createFullTextCopies } from '../../app/search/full-text-copies.js';
import { libraryMigrationsSql } from '../search/sqlite-file.js';
import { openSqliteConnection } from './sqlite-connection.js';

async function library(t, options) {
  const connection = openSqliteConnection({ schema: libraryMigrationsSql(), ...options });
  t.after(() => connection.close());
  await connection.ready;
  const marks = [];
  const store = createTavroDB({ loadDatabase: async () => connection.db, markHadLibrary: () => marks.push('had library') });
  return { connection, store, marks, libUpdate: createRecordUpdater(store) };
}

const ids = async (store) => (await store.getAll()).map((record) => record.id).sort();

test('a write made while a transaction is open waits for it and is kept when the transaction rolls back', async (t) => {
  const connection = openSqliteConnection({ schema: libraryMigrationsSql() });
  t.after(() => connection.close());
  await connection.ready;
  // The transaction's second write is answered only once the test lets it: meanwhile the user
  // saves a book and changes a record.
  let inside;
  const opened = new Promise((resolve) => (inside = resolve));
  let release;
  const held = new Promise((resolve) => (release = resolve));
  const db = {
    execute: async (query, values) => {
      const answer = await connection.db.execute(query, values);
      if (values?.[0] === 'merged-2') {
        inside();
        await held;
      }
      return answer;
    },
    select: (query, values) => connection.db.select(query, values),
  };
  const store = createTavroDB({ loadDatabase: async () => db, markHadLibrary: () => {} });
  const libUpdate = createRecordUpdater(store);
  await store.put({ id: 'old', name: 'old.txt', title: 'Old' });
  const order = [];

  const transaction = store.transaction(async (tx) => {
    await tx.put({ id: 'merged', name: 'merged.txt' });
    await tx.put({ id: 'merged-2', name: 'merged-2.txt' });
    throw new Error('the section cannot be stored');
  });
  await opened;
  const put = store.put({ id: 'saved', name: 'saved.txt' }).then(() => order.push('put'));
  const update = libUpdate('old', (record) => ({ ...record, title: 'Renamed' })).then(() => order.push('update'));
  const read = store.get('old').then((record) => order.push(`read ${record.title}`));
  // They are not answered while the transaction is open.
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepEqual(order, []);
  release();
  await assert.rejects(transaction, (err) => {
    assert.match(err.message, /^Nothing of this transaction was stored: all of it was rolled back — the section cannot be stored$/);
    return true;
  });
  order.push('transaction ended');
  await Promise.all([put, update, read]);
  // The waiting calls ran after the transaction, outside it: the rollback took none of them.
  assert.equal(order[0], 'transaction ended');
  assert.deepEqual(await ids(store), ['old', 'saved']);
  assert.equal((await store.get('old')).title, 'Renamed');
});

test('a transaction cannot hold the connection for ever: a library call from inside its work is refused at once, a work waiting on anything else is given up', { timeout: 60000 }, async (t) => {
  const { store, libUpdate } = await library(t);
  await store.put({ id: 'old', name: 'old.txt', title: 'Old' });
  const cases = [
    ['a page-wide read', () => store.get('old')],
    ['a page-wide write', () => store.put({ id: 'outside', name: 'outside.txt' })],
    ['a page-wide change of a record', () => libUpdate('old', (record) => ({ ...record, title: 'Inside' }))],
  ];
  for (const [label, call] of cases) {
    let refusal = null;
    await assert.rejects(
      store.transaction(async (tx) => {
        await tx.put({ id: 'merged', name: 'merged.txt' });
        try {
          await call();
        } catch (err) {
          refusal = err;
          throw err;
        }
      }),
      /^Error: Nothing of this transaction was stored: all of it was rolled back — A library call was made inside a transaction's work/,
      label,
    );
    assert.match(refusal?.message ?? '', /would wait for that transaction to end/, label);
  }
  assert.deepEqual(await ids(store), ['old'], 'nothing of them was stored');
  assert.equal((await store.get('old')).title, 'Old');

  // A work that waits on something that never comes: rolled back after the bound, its caller told,
  // and the calls that came meanwhile run after it.
  const started = Date.now();
  let wrote;
  const wrote1 = new Promise((resolve) => (wrote = resolve));
  const endless = store.transaction(async (tx) => {
    await tx.put({ id: 'endless', name: 'endless.txt' });
    wrote();
    await new Promise(() => {});
  });
  await wrote1;
  await assert.rejects(endless, /^Error: Nothing of this transaction was stored: all of it was rolled back — its work waited 5 s for something other than its own statements and was given up$/);
  assert.ok(Date.now() - started >= 4900);
  await store.put({ id: 'after', name: 'after.txt' });
  assert.deepEqual(await ids(store), ['after', 'old']);
});

test('a transaction commits only when all its steps succeeded', async (t) => {
  const { store, marks } = await library(t);
  assert.equal(
    await store.transaction(async (tx) => {
      await tx.put({ id: 'a', name: 'a.txt' });
      await tx.update('a', (record) => ({ ...record, title: 'A' }));
      return 7;
    }),
    7,
  );
  assert.equal((await store.get('a')).title, 'A');
  assert.deepEqual(marks, ['had library'], 'marked once, after the commit');

  // A statement that fails ends the transaction even when the work goes on past it: the steps
  // after it are refused, nothing of it stays.
  const refused = [];
  await assert.rejects(
    store.transaction(async (tx) => {
      await tx.put({ id: 'b', name: 'b.txt' });
      await tx.execute('INSERT INTO library (id) VALUES (?)', ['no-name']).catch((err) => refused.push(String(err)));
      await tx.put({ id: 'c', name: 'c.txt' }).catch((err) => refused.push(String(err)));
    }),
    /all of it was rolled back — NOT NULL constraint failed: library.name/,
  );
  assert.equal(refused.length, 2);
  assert.deepEqual(await ids(store), ['a']);
  assert.deepEqual(marks, ['had library']);

  // The next transaction starts afresh.
  await store.transaction((tx) => tx.put({ id: 'd', name: 'd.txt' }));
  assert.deepEqual(await ids(store), ['a', 'd']);
});

test('a statement past the limit rolls the whole transaction back, and the message says what was', async (t) => {
  const { connection, store } = await library(t, { limitMs: 300 });
  await store.put({ id: 'kept', name: 'kept.txt' });
  const copies = createFullTextCopies({ db: () => store.getNativeDb(), transaction: (work, options) => store.transaction(work, options) });
  await copies.save('kept', 'An older copy. It stays.');
  // The copy's last insert runs past the limit (a trigger makes it endless).
  await connection.db.execute(`CREATE TRIGGER slow BEFORE INSERT ON full_text_parts WHEN NEW.book_id = 'kept' AND NEW.seq >= 400
    BEGIN SELECT count(*) FROM library a, library b, library c, library d, library e, library f, library g, library h, library i, library j; END`);
  for (let i = 0; i < 40; i += 1) await store.put({ id: `filler-${i}`, name: `f${i}.txt` });
  const text = Array.from({ length: 900 }, (_, i) => `Sentence number ${i} is here.`).join(' ');

  const saving = copies.save('kept', text);
  const during = store.put({ id: 'during', name: 'during.txt' });
  await assert.rejects(saving, (err) => {
    assert.match(err.message, /^The book's new search text was not stored: all of it was rolled back, and the text stored before stays — The SQL statement ran for more than the limit and was stopped$/);
    return true;
  });
  await during;
  assert.equal(await copies.read('kept'), 'An older copy. It stays.');
  assert.ok((await ids(store)).includes('during'));
});
