// The full-text copies of library books: the first 500,000 characters of each book's text, kept in
// the library database (table `full_text_parts`) so that they never compete with annotations for
// local storage. Other subsystems use `fullTextCopies` (save, read, readPrefix, delete, list); the
// library-wide search queries the table directly and never loads whole texts into the page: it
// counts each book's hits first and reads the sentences only of the groups it draws.
// A copy is kept one sentence to a row (and the text between sentences in rows of its own), so the
// rows a search matches are its hits: the database picks them, caps them per book and hands over
// only those. Copies written before that are parts of several sentences; the page cuts those
// itself until `recutOlderCopies` has rewritten them.

import { getNativeDb, libInTransaction, transactionOn } from '../library/db.js';
import { foldCase } from './marking.js';
import { UNIT_PARTS, UNIT_SENTENCE, sentenceHits, splitIntoSentences } from './sentences.js';

export const FULL_TEXT_LIMIT = 500000;
export const LEGACY_KEY_PREFIX = 'tavro_ft_';
export const HITS_PER_BOOK = 15;
// Books asked for in the first query: few enough that it is answered at once (each book's rows
// are tried only up to its cap), enough that a word found in one book of ten shows a group.
export const FIRST_BOOKS_PER_QUERY = 20;
// Rows per insert statement (7 values each), well under SQLite's limit on bound values.
const PARTS_PER_INSERT = 400;

const INSERT_HEAD = 'INSERT OR REPLACE INTO full_text_parts (book_id, seq, start, total, folded, text, unit) VALUES ';
const DELETE_FROM_SQL = 'DELETE FROM full_text_parts WHERE book_id = ? AND seq >= ?';
const READ_SQL = 'SELECT text FROM full_text_parts WHERE book_id = ? ORDER BY seq';
const READ_PREFIX_SQL = 'SELECT text FROM full_text_parts WHERE book_id = ? AND start < ? ORDER BY seq';
const LIST_SQL = 'SELECT DISTINCT book_id FROM full_text_parts';
// The library books that have a copy, most recently opened first: what a search needs of each.
const TARGETS_SQL = `SELECT l.id AS id, l.name AS name, l.title AS title, l.total_pages AS total_pages FROM library l
WHERE EXISTS (SELECT 1 FROM full_text_parts p WHERE p.book_id = l.id) ORDER BY l.last_opened DESC`;

// The first rows of each listed book that hold the needle, at most `?` per book, in text order.
// For a copy kept by sentence these are the book's hits themselves, capped. The rows of each book
// are tried in order and the trying stops at the cap, so a common word reads only the start of
// each copy; `folded` is empty between sentences, and the text is read only for the rows returned.
const SEARCH_SQL = `SELECT p.book_id AS book_id, p.seq AS seq, p.start AS start, p.total AS total, p.unit AS unit, p.text AS text
FROM json_each(?) b JOIN full_text_parts p ON p.book_id = b.value AND p.seq IN (
  SELECT q.seq FROM full_text_parts q WHERE q.book_id = b.value AND instr(q.folded, ?) > 0 ORDER BY q.seq LIMIT ?
)
ORDER BY p.book_id, p.seq`;
// The next parts of one older copy after `seq`, for a book whose first parts held too few hits.
const SEARCH_MORE_SQL = `SELECT book_id, seq, start, total, unit, text FROM full_text_parts
WHERE book_id = ? AND seq > ? AND instr(folded, ?) > 0 ORDER BY seq LIMIT ?`;
// Per listed book, how many of its first rows hold the needle, counted up to `?`, and whether its
// copy is still kept in parts of several sentences (where a row is not one hit). For a copy kept by
// sentence that count is the book's capped number of hits: what the status line and the group's
// header show, without carrying a sentence. The counting stops at the cap, as the search does.
const COUNT_SQL = `SELECT book_id, hits, older FROM (
  SELECT b.value AS book_id,
    (SELECT count(*) FROM (SELECT 1 FROM full_text_parts q WHERE q.book_id = b.value AND instr(q.folded, ?) > 0 ORDER BY q.seq LIMIT ?)) AS hits,
    EXISTS (SELECT 1 FROM full_text_parts o WHERE o.book_id = b.value AND o.unit = 0) AS older
  FROM json_each(?) b
) WHERE hits > 0`;
// The books whose copies are still parts of several sentences (read from a partial index).
const OLDER_SQL = 'SELECT DISTINCT book_id FROM full_text_parts WHERE unit = 0';

/** The copy kept for a text: its first 500,000 characters, never ending inside a surrogate pair. */
export function copyOfText(text) {
  const source = String(text ?? '');
  if (source.length <= FULL_TEXT_LIMIT) return source;
  const cut = source.slice(0, FULL_TEXT_LIMIT);
  const last = cut.charCodeAt(cut.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? cut.slice(0, -1) : cut;
}

function partRows(id, copy) {
  return splitIntoSentences(copy).map((part, seq) => [
    id,
    seq,
    part.start,
    copy.length,
    part.unit === UNIT_SENTENCE ? foldCase(part.text) : '',
    part.text,
    part.unit,
  ]);
}

/** Sentence hits of one book from its matching rows (in seq order), at most `limit`. */
function hitsInParts(parts, needle, limit) {
  const hits = [];
  for (const part of parts) {
    if (hits.length >= limit) break;
    if (Number(part.unit) === UNIT_SENTENCE) {
      hits.push({ sent: part.text.trim(), offset: Number(part.start) });
      continue;
    }
    for (const hit of sentenceHits(part.text, needle, { limit: limit - hits.length, base: Number(part.start) })) hits.push(hit);
  }
  return hits;
}

/**
 * The store. `db` resolves to the bridge database ({ execute, select }); tests hand in their own,
 * and then transactions run on it directly unless `transaction` is given too.
 */
export function createFullTextCopies({ db = getNativeDb, transaction } = {}) {
  const inTransaction =
    transaction ?? (db === getNativeDb ? libInTransaction : async (work, options) => transactionOn(await db(), work, options));

  async function save(id, text) {
    if (!id) throw new Error('A full-text copy needs a library id');
    const copy = copyOfText(text);
    const rows = partRows(String(id), copy);
    // The new rows replace the old ones in place: written in one transaction, a copy cut off by the
    // end of the process, or by a failed statement, is rolled back whole instead of mixing the rows
    // of two copies.
    await inTransaction(
      async (tx) => {
        for (let i = 0; i < rows.length; i += PARTS_PER_INSERT) {
          const chunk = rows.slice(i, i + PARTS_PER_INSERT);
          await tx.execute(INSERT_HEAD + chunk.map(() => '(?, ?, ?, ?, ?, ?, ?)').join(', '), chunk.flat());
        }
        // Rows left from a longer earlier copy go last.
        await tx.execute(DELETE_FROM_SQL, [String(id), rows.length]);
      },
      { what: "The book's new search text was not stored: all of it was rolled back, and the text stored before stays" },
    );
    return copy.length;
  }

  async function read(id) {
    const database = await db();
    const rows = await database.select(READ_SQL, [String(id)]);
    if (!rows || rows.length === 0) return null;
    return rows.map((row) => row.text).join('');
  }

  async function readPrefix(id, length) {
    const database = await db();
    const rows = await database.select(READ_PREFIX_SQL, [String(id), Math.max(0, Number(length) || 0)]);
    if (!rows || rows.length === 0) return null;
    return rows
      .map((row) => row.text)
      .join('')
      .slice(0, length);
  }

  async function remove(id) {
    const database = await db();
    await database.execute(DELETE_FROM_SQL, [String(id), 0]);
  }

  async function list() {
    const database = await db();
    return ((await database.select(LIST_SQL, [])) ?? []).map((row) => row.book_id);
  }

  /** The library books with a copy, most recently opened first: [{ id, name, title, totalPages }]. */
  async function searchTargets() {
    const database = await db();
    return ((await database.select(TARGETS_SQL, [])) ?? []).map((row) => ({
      id: row.id,
      name: row.name,
      title: row.title,
      totalPages: Number(row.total_pages) || 0,
    }));
  }

  /**
   * Sentence hits for `query` in the copies of `ids`: a Map of id → { hits, total } for the books
   * with at least one hit, where each hit is { sent, offset } and `total` the copy's length.
   */
  async function search(ids, query, { perBook = HITS_PER_BOOK } = {}) {
    const needle = foldCase(String(query ?? ''));
    const found = new Map();
    if (!needle || ids.length === 0) return found;
    const database = await db();
    const rows = (await database.select(SEARCH_SQL, [ids.map(String), needle, perBook])) ?? [];
    const byBook = new Map();
    for (const row of rows) {
      if (!byBook.has(row.book_id)) byBook.set(row.book_id, []);
      byBook.get(row.book_id).push(row);
    }
    for (const [id, parts] of byBook) {
      const hits = hitsInParts(parts, needle, perBook);
      let last = parts[parts.length - 1];
      let fetched = parts.length;
      // In an older copy, parts whose matches all lie in too-short runs give no hit: read on while
      // more may follow. A row of a copy kept by sentence is always a hit.
      while (hits.length < perBook && fetched === perBook && Number(last.unit) === UNIT_PARTS) {
        const more = (await database.select(SEARCH_MORE_SQL, [id, last.seq, needle, perBook])) ?? [];
        hits.push(...hitsInParts(more, needle, perBook - hits.length));
        fetched = more.length;
        if (fetched > 0) last = more[more.length - 1];
      }
      if (hits.length > 0) found.set(id, { hits, total: Number(parts[0].total) || 0 });
    }
    return found;
  }

  /**
   * How many hits `query` has in the copies of `ids`, capped at `perBook`, without their sentences:
   * a Map of id → { count } for the books with at least one hit. A copy still kept in parts is
   * searched whole instead (its rows are not its hits), and its entry carries { count, hits, total }
   * as `search` gives them.
   */
  async function count(ids, query, { perBook = HITS_PER_BOOK } = {}) {
    const needle = foldCase(String(query ?? ''));
    const found = new Map();
    if (!needle || ids.length === 0) return found;
    const database = await db();
    const rows = (await database.select(COUNT_SQL, [needle, perBook, ids.map(String)])) ?? [];
    const older = [];
    for (const row of rows) {
      if (Number(row.older)) older.push(row.book_id);
      else found.set(row.book_id, { count: Number(row.hits) });
    }
    if (older.length > 0) {
      const whole = await search(older, query, { perBook });
      for (const id of older) {
        const entry = whole.get(id);
        if (entry) found.set(id, { count: entry.hits.length, ...entry });
      }
    }
    // In the order the ids were asked for, as `search` gives them by book.
    return new Map(ids.map(String).filter((id) => found.has(id)).map((id) => [id, found.get(id)]));
  }

  /**
   * Moves copies that older versions kept in local storage (`tavro_ft_<id>`) into the database and
   * removes the keys; a copy already in the database is kept. A key whose move fails stays for the
   * next start. Resolves to the number of keys moved.
   */
  async function moveLegacyCopies(storage = globalThis.localStorage) {
    if (!storage) return 0;
    const keys = [];
    for (let i = 0; i < storage.length; i += 1) {
      const key = storage.key(i);
      if (key && key.startsWith(LEGACY_KEY_PREFIX) && key.length > LEGACY_KEY_PREFIX.length) keys.push(key);
    }
    if (keys.length === 0) return 0;
    const present = new Set(await list());
    let moved = 0;
    for (const key of keys) {
      const id = key.slice(LEGACY_KEY_PREFIX.length);
      try {
        const text = storage.getItem(key);
        if (text && !present.has(id)) await save(id, text);
        storage.removeItem(key);
        moved += 1;
      } catch (err) {
        console.warn(`full-text copy of ${id} not moved:`, err);
      }
    }
    return moved;
  }

  /**
   * Rewrites, one book at a time, the copies still kept as parts of several sentences, so that
   * their searches are answered by the database too. `isIdle()` is asked before each book; the
   * rewrite stops when it answers false and the rest waits for the next start. Resolves to the
   * number of copies rewritten.
   */
  async function recutOlderCopies({ isIdle = () => true } = {}) {
    const database = await db();
    const ids = ((await database.select(OLDER_SQL, [])) ?? []).map((row) => row.book_id);
    let done = 0;
    for (const id of ids) {
      if (!isIdle()) break;
      try {
        const text = await read(id);
        if (text !== null) await save(id, text);
        done += 1;
      } catch (err) {
        console.warn(`full-text copy of ${id} not rewritten:`, err);
      }
    }
    return done;
  }

  return { save, read, readPrefix, delete: remove, list, searchTargets, search, count, moveLegacyCopies, recutOlderCopies };
}

export const fullTextCopies = createFullTextCopies();
