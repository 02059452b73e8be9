// The library search answered by the database from copies kept one sentence to a row gives the
// same hits, in the same order and with the same caps, as the copies kept in parts of several
// sentences that the page cuts itself, and as the sentence rule applied to the whole text.
import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { sentenceHits, splitIntoParts, splitIntoSentences, UNIT_BETWEEN, UNIT_SENTENCE } from '../../app/search/sentences.js';
import { createFullTextCopies, copyOfText, HITS_PER_BOOK } from '../../app/search/full-text-copies.js';
import { searchLibrary, countLibrary, loadGroupHits, nextBatchSize, groupDrawer } from '../../app/search/library-search.js';
import { foldCase } from '../../app/search/marking.js';
import { libraryMigrationsSql, openSqliteFile } from './sqlite-file.js';

const FIXTURES = fileURLToPath(new URL('../../../../shared/fixtures/txt/', import.meta.url));
const novel = (name) => readFileSync(`${FIXTURES}${name}`, 'utf8');

const PRIDE = novel('pride-and-prejudice-pg1342.txt');
const MOBY = novel('moby-dick-pg2701.txt');
const BOOKS = [
  { id: 'pride-start', text: PRIDE.slice(0, 40000) },
  { id: 'pride-late', text: PRIDE.slice(400000, 440000) },
  { id: 'moby', text: MOBY.slice(100000, 130000) },
  {
    id: 'other-scripts',
    text:
      'Die Straße nach München war lang und voller Menschen am Morgen. ÉLISABETH sagte nichts dazu, gar nichts! ' +
      'İstanbul ve Ankara arasındaki yol uzundu ama güzeldi. Ἐν ἀρχῇ ἦν ὁ λόγος, καὶ ὁ λόγος ἦν πρὸς τὸν θεόν. ' +
      'Emoji 📚 in the middle of a sentence about the straße. Short. Mr. Darcy walked on to the straße alone?! ' +
      'Élisabeth came back to the Straße at noon, and the city was quiet.',
  },
  // A part of many too-short runs before the one real hit: the page's own cutting must read on.
  { id: 'short-runs', text: `${'Zed. Plain words without the name fill this sentence here. '.repeat(60)}At last the name Zed is in a sentence.` },
];
const QUERIES = [
  'Pemberley', // a single word
  'in the world', // a phrase
  'zzqxv', // found nowhere
  'the', // very common: every book is capped
  'DARCY', // the case of the query does not count
  'darcy.', // a query ending where a sentence ends
  'Mr. Darcy', // a terminator inside: no sentence can hold it
  'straße', // non-ASCII
  'élisabeth',
  'İstanbul', // folds to more than one unit in lower case
  'λόγος',
  '📚 in',
  'zed',
  'ab', // the shortest query
];

// As copies were written before: parts of about 1,000 characters, cut by the page when searched.
async function saveAsParts(db, id, text) {
  const copy = copyOfText(text);
  for (const [seq, part] of splitIntoParts(copy).entries()) {
    await db.execute('INSERT INTO full_text_parts (book_id, seq, start, total, folded, text) VALUES (?, ?, ?, ?, ?, ?)', [
      id,
      seq,
      part.start,
      copy.length,
      foldCase(part.text),
      part.text,
    ]);
  }
}

const plain = (found) => Object.fromEntries([...found].map(([id, { hits, total }]) => [id, { hits, total }]));

test('a copy kept by sentence joins back into the text and holds exactly its sentences', () => {
  for (const { text } of BOOKS) {
    const units = splitIntoSentences(text);
    assert.equal(units.map((u) => u.text).join(''), text);
    const sentences = units.filter((u) => u.unit === UNIT_SENTENCE);
    assert.deepEqual(
      sentences.map((u) => [u.start, u.text]),
      [...text.matchAll(/[^.!?]{20,}[.!?]*/g)].map((m) => [m.index, m[0]]),
    );
    for (const u of units) assert.ok(u.unit === UNIT_SENTENCE || u.unit === UNIT_BETWEEN);
  }
});

test('the database answers every query with the hits, order and caps of the earlier search', async () => {
  const { db, close } = openSqliteFile({ schema: libraryMigrationsSql() });
  try {
    const copies = createFullTextCopies({ db: async () => db });
    for (const { id, text } of BOOKS) {
      await copies.save(`new-${id}`, text);
      await saveAsParts(db, `old-${id}`, text);
    }
    const rows = await db.select("SELECT count(*) AS n FROM full_text_parts WHERE book_id LIKE 'new-%' AND unit = 0", []);
    assert.equal(rows[0].n, 0, 'new copies are kept by sentence');
    for (const query of QUERIES) {
      const fresh = await copies.search(
        BOOKS.map((b) => `new-${b.id}`),
        query,
      );
      const earlier = await copies.search(
        BOOKS.map((b) => `old-${b.id}`),
        query,
      );
      const rename = (found, prefix) => Object.fromEntries(Object.entries(plain(found)).map(([id, v]) => [id.slice(prefix.length), v]));
      assert.deepEqual(rename(fresh, 'new-'), rename(earlier, 'old-'), `"${query}": the same as before`);
      // And both are the sentence rule over the whole text.
      for (const { id, text } of BOOKS) {
        const expected = sentenceHits(text, foldCase(query), { limit: HITS_PER_BOOK });
        assert.deepEqual(fresh.get(`new-${id}`)?.hits ?? [], expected, `"${query}" in ${id}`);
      }
    }
    const common = await copies.search(
      BOOKS.map((b) => `new-${b.id}`),
      'the',
    );
    assert.equal(common.get('new-pride-start').hits.length, HITS_PER_BOOK);
    assert.equal(common.get('new-pride-start').total, BOOKS[0].text.length);
  } finally {
    close();
  }
});

test('the whole search gives the same groups batch by batch as book by book', async () => {
  const { db, close } = openSqliteFile({ schema: libraryMigrationsSql() });
  try {
    const copies = createFullTextCopies({ db: async () => db });
    const records = [];
    for (let i = 0; i < 30; i += 1) {
      const { text } = BOOKS[i % BOOKS.length];
      await copies.save(`b${i}`, text);
      records.push({ id: `b${i}`, title: i % 2 ? `Book ${i}` : '', name: `book-${i}.txt`, totalPages: i % 3 ? 300 : 0 });
    }
    let clock = 0;
    const batches = [];
    const groups = await searchLibrary(records, 'the', {
      copies,
      onGroups: (found) => batches.push(found.map((g) => g.id)),
      now: () => (clock += 10), // every query is quick: the batches grow
    });
    assert.deepEqual(
      groups.map((g) => g.id),
      records.map((r) => r.id),
    );
    // 20 books, then up to 80: all the rest.
    assert.deepEqual(
      batches.map((b) => b.length),
      [20, 10],
    );
    const one = await searchLibrary([records[3]], 'the', { copies });
    assert.deepEqual(groups[3], one[0]);
    assert.equal(groups[0].title, 'book-0.txt');
    assert.equal(groups[0].hits[0].pg, null);
    assert.equal(groups[1].hits[0].pg, Math.max(1, Math.round(groups[1].hits[0].pct * 300)));
  } finally {
    close();
  }
});

test('queries grow while quick and shrink when slow', () => {
  assert.equal(nextBatchSize(20, 10), 80, 'at most fourfold');
  assert.equal(nextBatchSize(20, 200), 40, 'a round trip of 200 ms: twice the books');
  assert.equal(nextBatchSize(1500, 10), 2000, 'never more than the largest query');
  assert.equal(nextBatchSize(40, 400), 40);
  assert.equal(nextBatchSize(40, 5000), 20, 'at most halved');
  assert.equal(nextBatchSize(24, 5000), 20, 'never fewer than the first query');
});

// A list box of fixed height whose groups are each `each` pixels high.
function fakeList(height, each = 100) {
  const children = [];
  const listeners = new Map();
  return {
    children,
    clientHeight: height,
    scrollTop: 0,
    get scrollHeight() {
      return children.length * each;
    },
    get childElementCount() {
      return children.length;
    },
    append: (node) => children.push(node),
    addEventListener: (type, fn) => listeners.set(type, fn),
    removeEventListener: (type) => listeners.delete(type),
    fire: (type) => listeners.get(type)?.(),
    listening: (type) => listeners.has(type),
  };
}

test('only the groups in view and one box below are drawn; scrolling draws the next', () => {
  const list = fakeList(300);
  const drawer = groupDrawer(list, (g) => g);
  drawer.add(Array.from({ length: 50 }, (_, i) => i));
  assert.equal(list.children.length, 7); // 700 px drawn: 400 below a 300 px box
  list.scrollTop = 600;
  list.fire('scroll');
  assert.equal(list.children.length, 13);
  assert.deepEqual(list.children, Array.from({ length: 13 }, (_, i) => i), 'in order');
  drawer.add([50, 51]);
  assert.equal(list.children.length, 13);
  assert.equal(drawer.waiting(), 39);

  let current = true;
  const hidden = fakeList(0);
  const second = groupDrawer(hidden, (g) => g, () => current);
  second.add(Array.from({ length: 30 }, (_, i) => i));
  assert.equal(hidden.children.length, 12, 'a list not laid out gets a first screenful');
  current = false;
  hidden.fire('scroll');
  assert.equal(hidden.listening('scroll'), false, 'a search no longer current stops drawing');
});

// What a person sees of one group: its title, the count in its header, and its hits.
const shownGroup = (group) => ({ id: group.id, title: group.title, count: group.hits.length, hits: group.hits });

test('counting first and reading the drawn groups later shows what reading every hit at once showed', async () => {
  const { db, close } = openSqliteFile({ schema: libraryMigrationsSql() });
  try {
    const copies = createFullTextCopies({ db: async () => db });
    const records = [];
    for (let i = 0; i < 60; i += 1) {
      const { id, text } = BOOKS[i % BOOKS.length];
      // A few copies still kept in parts: their hits come with their count.
      if (i % 7 === 3) await saveAsParts(db, `b${i}-${id}`, text);
      else await copies.save(`b${i}-${id}`, text);
      records.push({ id: `b${i}-${id}`, title: i % 2 ? `Book ${i}` : '', name: `book-${i}.txt`, totalPages: i % 3 ? 300 : 0 });
    }
    for (const query of QUERIES) {
      const earlier = await searchLibrary(records, query, { copies });
      const list = fakeList(300);
      const drawer = groupDrawer(list, shownGroup, () => true, {
        ready: (group) => Array.isArray(group.hits),
        load: (next) => loadGroupHits(next, query, { copies }),
      });
      let clock = 0;
      const counted = await countLibrary(records, query, {
        copies,
        onGroups: (found) => drawer.add(found),
        wantsHits: () => drawer.hungry(),
        now: () => (clock += 10),
      });
      await drawer.settled();
      assert.deepEqual(
        counted.map((g) => [g.id, g.title, g.count]),
        earlier.map((g) => [g.id, g.title, g.hits.length]),
        `"${query}": the same groups, headers and status counts`,
      );
      // The first batch is read whole while the list waits for it; later ones only counted.
      if (earlier.length > 2 * list.children.length) {
        const unread = counted.filter((g) => g.hits === null).length;
        assert.ok(unread > 0, `"${query}": the groups far from view are not read at first`);
      }
      // Scrolling to the end, again and again, reads and draws the rest.
      for (let turns = 0; drawer.waiting() > 0 && turns < 100; turns += 1) {
        list.scrollTop = list.scrollHeight;
        list.fire('scroll');
        await drawer.settled();
      }
      assert.deepEqual(list.children, earlier.map(shownGroup), `"${query}": the same groups, in order, with the same hits`);
    }
  } finally {
    close();
  }
});

test('groups whose passages cannot be read are not drawn, and the failure is told', async () => {
  const list = fakeList(300);
  const told = [];
  const drawer = groupDrawer(list, (g) => g, () => true, {
    ready: (group) => Array.isArray(group.hits),
    load: async () => {
      throw new Error('database is locked');
    },
    onError: (err) => told.push(err.message),
  });
  drawer.add([{ id: 'a', count: 2, hits: null }]);
  await drawer.settled();
  assert.deepEqual(list.children, []);
  assert.deepEqual(told, ['database is locked']);
  assert.equal(list.listening('scroll'), false);
});

test('copies kept in parts are rewritten by sentence, keeping their text, and a busy page stops the rewrite', async () => {
  const { db, close } = openSqliteFile({ schema: libraryMigrationsSql() });
  try {
    const copies = createFullTextCopies({ db: async () => db });
    const [first, second] = BOOKS;
    await saveAsParts(db, 'p1', first.text);
    await saveAsParts(db, 'p2', second.text);
    const before = await copies.search(['p1', 'p2'], 'the');
    assert.equal(await copies.recutOlderCopies({ isIdle: () => false }), 0);
    assert.equal(await copies.recutOlderCopies(), 2);
    const older = await db.select('SELECT count(*) AS n FROM full_text_parts WHERE unit = 0', []);
    assert.equal(older[0].n, 0);
    assert.equal(await copies.read('p1'), first.text);
    assert.equal(await copies.read('p2'), second.text);
    assert.deepEqual(plain(await copies.search(['p1', 'p2'], 'the')), plain(before));
  } finally {
    close();
  }
});
