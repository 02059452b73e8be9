// The library record store: one row of the SQL table `library` per book, reached through the
// bridge's SQL service. Writers never patch columns: a put replaces the whole row, so every
// read-change-write goes through `libUpdate`, which runs the changes of one record one at a time.

import { writeSetting } from '../shell/storage.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { scaledMs } from '../shell/time-scale.js';

export const DATABASE_URL = 'sqlite:tavro.db';
export const HAD_LIBRARY_KEY = 'tavro_had_library';

// Field, column and what an empty value becomes, in the table's column order (the 20 columns of
// the first migration, then read_status and custom_cover). The put statement binds in this order.
const COLUMNS = [
  ['id', 'id', 'key'],
  ['name', 'name', 'key'],
  ['title', 'title', 'text'],
  ['author', 'author', 'text'],
  ['fileType', 'file_type', 'text'],
  ['size', 'size', 'int', 0],
  ['addedAt', 'added_at', 'int', 0],
  ['lastOpened', 'last_opened', 'int', 0],
  ['lastPage', 'last_page', 'int', 1],
  ['totalPages', 'total_pages', 'int', 0],
  ['wordCount', 'word_count', 'int', 0],
  ['cover', 'cover', 'text'],
  ['folder', 'folder', 'text'],
  ['subjects', 'subjects', 'subjects'],
  ['contentHash', 'content_hash', 'text'],
  ['needsReopen', 'needs_reopen', 'flag'],
  ['_nativeFs', 'native_fs', 'flag'],
  ['_fromTvb', 'from_tvb', 'flag'],
  ['_tvbSource', 'tvb_source', 'text'],
  ['gutId', 'gut_id', 'optionalInt'],
  ['readStatus', 'read_status', 'text'],
  ['customCover', 'custom_cover', 'text'],
];

const PUT_SQL = `INSERT OR REPLACE INTO library (${COLUMNS.map(([, column]) => column).join(', ')}) VALUES (${COLUMNS.map(() => '?').join(', ')})`;
const GET_SQL = 'SELECT * FROM library WHERE id = ?';
const GET_ALL_SQL = 'SELECT * FROM library ORDER BY last_opened DESC';
// The same rows without the two cover images (data URLs of tens of kilobytes each): the flags say
// whether a row has them, and the covers of the cards on screen are read by id afterwards. The
// host's index idx_library_summaries holds every column and both flag expressions as written here
// (keep them alike), so this read never touches the rows and their covers.
const COVER_COLUMNS = new Set(['cover', 'custom_cover']);
const SUMMARY_COLUMNS = COLUMNS.map(([, column]) => column).filter((column) => !COVER_COLUMNS.has(column));
const GET_ALL_SUMMARIES_SQL =
  `SELECT ${SUMMARY_COLUMNS.join(', ')}, (cover IS NOT NULL AND cover <> '') AS has_cover, ` +
  `(custom_cover IS NOT NULL AND custom_cover <> '') AS has_custom_cover FROM library ORDER BY last_opened DESC`;
const SUMMARIES_OF = (where) =>
  `SELECT ${SUMMARY_COLUMNS.join(', ')}, (cover IS NOT NULL AND cover <> '') AS has_cover, ` +
  `(custom_cover IS NOT NULL AND custom_cover <> '') AS has_custom_cover FROM library WHERE ${where} ORDER BY last_opened DESC`;
// The narrow reads of the paths that run often (an open, start-up, the sidebar): each asks for the
// rows it shows, so their cost does not grow with the size of the library.
const GET_RECENT_SQL = 'SELECT * FROM library ORDER BY last_opened DESC LIMIT ?';
const FIND_BY_FINGERPRINT_SQL = `${SUMMARIES_OF('content_hash = ?')} LIMIT 1`;
const GET_RESUMABLE_SQL = `${SUMMARIES_OF('last_page > 1 AND total_pages > 0')} LIMIT 1`;
const GET_SUMMARIES_BY_IDS_SQL = SUMMARIES_OF('id IN (SELECT value FROM json_each(?))');
const GET_TITLES_SQL =
  'SELECT id, name, title FROM library WHERE id IN (SELECT value FROM json_each(?)) OR name IN (SELECT value FROM json_each(?)) ORDER BY last_opened DESC';
const COUNT_SQL = 'SELECT count(*) AS n FROM library';
const COUNT_WITH_STATUS_SQL = 'SELECT count(*) AS n FROM library WHERE read_status = ?';
const COVERS_BATCH = 200;
const DELETE_SQL = 'DELETE FROM library WHERE id = ?';
const CLEAR_SQL = 'DELETE FROM library';

function isEmpty(value) {
  return value === undefined || value === null || value === false || value === 0 || value === '';
}

// A number that is not finite (text, NaN, an object) is as good as empty: it takes the default.
function finiteOr(value, fallback) {
  if (isEmpty(value)) return fallback;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

function textOrNull(value) {
  if (isEmpty(value)) return null;
  return typeof value === 'string' ? value : String(value);
}

function isStringList(value) {
  return Array.isArray(value) && value.every((item) => typeof item === 'string');
}

function readSubjects(value) {
  if (typeof value !== 'string' || value === '') return isStringList(value) ? [...value] : [];
  try {
    const parsed = JSON.parse(value);
    return isStringList(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

function readFlag(value) {
  if (typeof value === 'boolean') return value;
  const n = Number(value);
  return Number.isFinite(n) && n !== 0;
}

const READERS = {
  key: (value) => (value === undefined ? null : value),
  text: textOrNull,
  int: (value, fallback) => finiteOr(value, fallback),
  optionalInt: (value) => finiteOr(value, null),
  subjects: readSubjects,
  flag: readFlag,
};

const WRITERS = {
  key: (value) => (value === undefined ? null : value),
  text: textOrNull,
  int: (value, fallback) => finiteOr(value, fallback),
  optionalInt: (value) => finiteOr(value, null),
  subjects: (value) => JSON.stringify(isStringList(value) ? value : []),
  flag: (value) => (readFlag(value) ? 1 : 0),
};

/** One row (keys are column names) as a `LibraryRecord`; a missing row gives null. */
export function _libRowToRecord(row) {
  if (!row || typeof row !== 'object') return null;
  const record = {};
  for (const [field, column, kind, fallback] of COLUMNS) {
    record[field] = READERS[kind](row[column], fallback);
  }
  return record;
}

/**
 * A row read without its cover images as a record whose `cover`/`customCover` are left out; its
 * `coversUnread` says which of them the stored row has (read them with `libGetCovers`). Such a
 * record is for showing only: storing it would drop the covers.
 */
export function _libSummaryToRecord(row) {
  const record = _libRowToRecord(row);
  if (!record) return null;
  Object.defineProperty(record, 'coversUnread', {
    value: { cover: readFlag(row.has_cover), customCover: readFlag(row.has_custom_cover) },
    enumerable: false,
  });
  return record;
}

/** The 22 bound values of the put statement, empty fields replaced by their defaults. */
export function recordToParams(record) {
  return COLUMNS.map(([field, , kind, fallback]) => WRITERS[kind](record?.[field], fallback));
}

// A transaction's work awaits only its own statements, so between two of them nothing but the
// work itself runs. A work that waits for anything else (a library call made outside the
// transaction, which waits for the transaction to end) would hold the connection for ever: a call
// made while the open transaction has no statement in flight is refused at once, and a work that
// stays that long without one is given up and rolled back.
export const TRANSACTION_QUIET_LIMIT_MS = 5000;
export const INSIDE_TRANSACTION_MESSAGE =
  "A library call was made inside a transaction's work: it would wait for that transaction to end, for ever. Inside a transaction, use its own reads and writes";
const stuckMessage = (ms) => `its work waited ${Math.round(ms / 100) / 10} s for something other than its own statements and was given up`;

/** A call refused because it was made inside a transaction's work. */
export class InsideTransactionError extends Error {
  constructor() {
    super(INSIDE_TRANSACTION_MESSAGE);
    this.name = 'InsideTransactionError';
  }
}

/**
 * The page's one connection to the database is shared by every caller, and a transaction on it
 * takes in whatever runs while it is open. So calls run through this gate: outside a transaction
 * they run as they come (each statement commits on its own); a transaction starts once the calls
 * in flight have ended and then holds the connection alone, while every other call waits for it
 * to end. A call that holds the gate may make further calls (they never wait for each other); only
 * a transaction waits, and transactions run one after another. `alone(work)` hands `work` the
 * counter of the transaction's statements in flight ({ started, ended }).
 */
export function createConnectionGate() {
  let running = 0;
  let drained = [];
  let open = null; // settles when the open transaction ends
  let statements = 0; // of the open transaction, in flight
  let transactions = Promise.resolve();

  async function call(work) {
    if (open && statements === 0) throw new InsideTransactionError();
    while (open) await open;
    running += 1;
    try {
      return await work();
    } finally {
      running -= 1;
      if (running === 0) for (const resume of drained.splice(0)) resume();
    }
  }

  const activity = {
    started: () => (statements += 1),
    ended: () => (statements -= 1),
  };

  function alone(work) {
    const turn = transactions.then(async () => {
      while (running > 0) await new Promise((resume) => drained.push(resume));
      let end;
      statements = 0;
      open = new Promise((resolve) => (end = resolve));
      try {
        return await work(activity);
      } finally {
        open = null;
        end();
      }
    });
    transactions = turn.catch(() => {});
    return turn;
  }

  return { call, alone };
}

/**
 * Runs `work(tx)` in one transaction on the connection `handle`; `tx` has the handle's `execute`
 * and `select`, which are the only way into the transaction. It commits only when `work` resolved
 * and every statement of it succeeded: a statement that fails ends the transaction (later ones
 * are refused), and the whole of it is rolled back. The rejection then says what was rolled back
 * (`what`, in words for the user). Nothing else may use `handle` meanwhile (see the gate). A work
 * that goes `quietLimitMs` without a statement of its own in flight is given up the same way
 * (its later statements are refused). `activity` ({ started, ended }) hears of every statement.
 */
export async function transactionOn(
  handle,
  work,
  { what = 'Nothing of this transaction was stored: all of it was rolled back', quietLimitMs = scaledMs(TRANSACTION_QUIET_LIMIT_MS), activity = null } = {},
) {
  let failure = null;
  let inFlight = 0;
  let quietTimer = null;
  let giveUp;
  const stuck = new Promise((_, reject) => (giveUp = reject));
  stuck.catch(() => {});
  const watchQuiet = () => {
    clearTimeout(quietTimer);
    if (inFlight === 0 && quietLimitMs > 0)
      quietTimer = setTimeout(() => {
        failure ??= new Error(stuckMessage(quietLimitMs));
        giveUp(failure);
      }, quietLimitMs);
  };
  const run = async (operation, query, values) => {
    inFlight += 1;
    activity?.started();
    clearTimeout(quietTimer);
    try {
      return await handle[operation](query, values);
    } finally {
      inFlight -= 1;
      activity?.ended();
      watchQuiet();
    }
  };
  const step = (operation) => async (query, values) => {
    if (failure) throw failure;
    try {
      return await run(operation, query, values);
    } catch (err) {
      failure ??= err;
      throw err;
    }
  };
  const tx = { execute: step('execute'), select: step('select') };
  const end = async (statement) => {
    clearTimeout(quietTimer);
    inFlight += 1;
    activity?.started();
    try {
      await handle.execute(statement);
    } finally {
      inFlight -= 1;
      activity?.ended();
    }
  };
  await run('execute', 'BEGIN IMMEDIATE');
  let result;
  try {
    result = await Promise.race([work(tx), stuck]);
    if (failure) throw failure;
  } catch (err) {
    await end('ROLLBACK').catch(() => {});
    throw rolledBack(what, err);
  } finally {
    clearTimeout(quietTimer);
  }
  try {
    await end('COMMIT');
  } catch (err) {
    await end('ROLLBACK').catch(() => {});
    throw rolledBack(what, err);
  }
  return result;
}

function rolledBack(what, err) {
  const reason = typeof err === 'string' ? err : (err?.message ?? String(err));
  const error = new Error(`${what} — ${reason}`);
  error.cause = err;
  return error;
}

/**
 * The database adapter. `loadDatabase` opens the database (the bridge's `Database.load`); the
 * handle is kept for the run, and a failed open keeps nothing so that the next call tries again.
 * Every call goes through one connection gate; `transaction(work)` runs `work` with a store of
 * its own (`tx`: `execute`, `select`, `get`, `put`, `update`) that reaches the transaction.
 */
export function createTavroDB({
  loadDatabase,
  markHadLibrary = () => writeSetting(HAD_LIBRARY_KEY, '1'),
  insideTransaction = false,
} = {}) {
  let opening = null;
  let openFailure = null;
  const gate = createConnectionGate();

  function openConnection() {
    if (!opening) {
      opening = Promise.resolve()
        .then(() => {
          const load = loadDatabase ?? globalThis.TavroNative?.Database?.load?.bind(globalThis.TavroNative.Database);
          if (typeof load !== 'function') throw new Error('The library database is not available');
          return load(DATABASE_URL);
        })
        .then(async (db) => {
          if (insideTransaction) return db;
          // A page that ended inside a transaction (its process died, it was reloaded) left it
          // open on the host's connection: nothing of it was reported stored, so it goes.
          await Promise.resolve()
            .then(() => db.execute('ROLLBACK'))
            .catch(() => {});
          openFailure = null;
          return db;
        })
        .catch((err) => {
          opening = null;
          openFailure = err;
          throw err;
        });
    }
    return opening;
  }

  // The handle every caller gets: the connection's statements, each one through the gate.
  let gated = null;
  async function getNativeDb() {
    const db = await openConnection();
    if (insideTransaction) return db;
    if (!gated || gated.connection !== db) {
      gated = {
        connection: db,
        execute: (query, values) => gate.call(() => db.execute(query, values)),
        select: (query, values) => gate.call(() => db.select(query, values)),
      };
    }
    return gated;
  }

  async function transaction(work, options) {
    const db = await openConnection();
    let wrote = false;
    const result = await gate.alone((activity) =>
      transactionOn(
        db,
        (tx) => {
          const store = createTavroDB({ loadDatabase: async () => tx, markHadLibrary: () => (wrote = true), insideTransaction: true });
          // No queue per record in here: every other writer waits until the transaction ends.
          const update = async (id, change) => {
            const next = await change(await store.get(id));
            if (!next) return null;
            await store.put(next);
            return next;
          };
          return work({ ...tx, get: store.get, put: store.put, update });
        },
        { ...options, activity },
      ),
    );
    // Said only once the records are in the database for good.
    if (wrote) markHadLibrary();
    return result;
  }

  return {
    getNativeDb,
    transaction,
    /** Runs `work` as one call on the connection: a transaction waits until it has ended. */
    call: (work) => gate.call(work),
    /** Why the last attempt to open the database failed, or null once it is open (or not tried yet). */
    openFailure: () => openFailure,
    async put(record) {
      const db = await getNativeDb();
      await db.execute(PUT_SQL, recordToParams(record));
      markHadLibrary();
      return record;
    },
    async get(id) {
      const db = await getNativeDb();
      const rows = await db.select(GET_SQL, [id]);
      return _libRowToRecord(rows?.[0]);
    },
    async getAll() {
      const db = await getNativeDb();
      const rows = await db.select(GET_ALL_SQL, []);
      return (rows ?? []).map(_libRowToRecord);
    },
    /** Every record without its cover images, most recently opened first. */
    async getAllSummaries() {
      const db = await getNativeDb();
      const rows = await db.select(GET_ALL_SUMMARIES_SQL, []);
      return (rows ?? []).map(_libSummaryToRecord);
    },
    /** How many records the library holds (start-up and the header need no more than that). */
    async count() {
      const db = await getNativeDb();
      const rows = await db.select(COUNT_SQL, []);
      return Number(rows?.[0]?.n) || 0;
    },
    /** How many records carry the reading status `status`. */
    async countWithStatus(status) {
      const db = await getNativeDb();
      const rows = await db.select(COUNT_WITH_STATUS_SQL, [String(status)]);
      return Number(rows?.[0]?.n) || 0;
    },
    /** The `limit` most recently opened records, every column. */
    async getRecent(limit) {
      const db = await getNativeDb();
      const rows = await db.select(GET_RECENT_SQL, [Math.max(0, Math.floor(Number(limit) || 0))]);
      return (rows ?? []).map(_libRowToRecord);
    },
    /** The most recently opened record whose stored fingerprint is `hash` (no covers), or null. */
    async findByFingerprint(hash) {
      if (!hash) return null;
      const db = await getNativeDb();
      const rows = await db.select(FIND_BY_FINGERPRINT_SQL, [String(hash)]);
      return _libSummaryToRecord(rows?.[0]);
    },
    /** The most recently opened record read past its first page of a known page count, as a list of at most one (no covers). */
    async getResumable() {
      const db = await getNativeDb();
      const rows = await db.select(GET_RESUMABLE_SQL, []);
      return (rows ?? []).map(_libSummaryToRecord);
    },
    /** The records among `ids` (no covers), most recently opened first. */
    async getSummariesByIds(ids) {
      const list = [...(ids ?? [])].filter((id) => typeof id === 'string' && id);
      if (list.length === 0) return [];
      const db = await getNativeDb();
      const rows = await db.select(GET_SUMMARIES_BY_IDS_SQL, [JSON.stringify(list)]);
      return (rows ?? []).map(_libSummaryToRecord);
    },
    /** { id, name, title } of the records whose id or file name is among `keys`, most recently opened first. */
    async getTitles(keys) {
      const list = [...(keys ?? [])].filter((key) => typeof key === 'string' && key);
      if (list.length === 0) return [];
      const db = await getNativeDb();
      const json = JSON.stringify(list);
      const rows = await db.select(GET_TITLES_SQL, [json, json]);
      return (rows ?? []).map((row) => ({ id: row.id ?? null, name: row.name ?? null, title: textOrNull(row.title) }));
    },
    /** The covers of the given records: a map of id to { cover, customCover } (rows found only). */
    async getCovers(ids) {
      const db = await getNativeDb();
      const covers = new Map();
      for (let start = 0; start < ids.length; start += COVERS_BATCH) {
        const batch = ids.slice(start, start + COVERS_BATCH);
        const sql = `SELECT id, cover, custom_cover FROM library WHERE id IN (${batch.map(() => '?').join(', ')})`;
        for (const row of (await db.select(sql, batch)) ?? []) {
          covers.set(row.id, { cover: textOrNull(row.cover), customCover: textOrNull(row.custom_cover) });
        }
      }
      return covers;
    },
    async delete(id) {
      const db = await getNativeDb();
      await db.execute(DELETE_SQL, [id]);
    },
    async clear() {
      const db = await getNativeDb();
      await db.execute(CLEAR_SQL, []);
    },
  };
}

/**
 * Serialises read-change-write sequences per record id. `change(record)` gets the record as it is
 * now (read inside the queue, so an earlier writer's change is already in it) and returns the
 * record to store, or null/undefined to store nothing. Resolves to the stored record or null.
 */
export function createRecordUpdater(store) {
  const queues = new Map();

  return function libUpdate(id, change) {
    const previous = queues.get(id) ?? Promise.resolve();
    const run = previous
      .catch(() => {})
      .then(() =>
        // One call on the connection from the read to the write: a transaction that begins
        // meanwhile waits, so it never reads the record between them.
        (store.call ?? ((work) => work()))(async () => {
          const current = await store.get(id);
          const next = await change(current);
          if (!next) return null;
          await store.put(next);
          return next;
        }),
      );
    const settled = run.catch(() => {});
    queues.set(id, settled);
    settled.then(() => {
      if (queues.get(id) === settled) queues.delete(id);
    });
    return run;
  };
}

export const TavroDB = createTavroDB();
export const getNativeDb = TavroDB.getNativeDb;

/**
 * The text to show when the library database cannot be opened (a damaged file, say), else null.
 * The file itself is left exactly as it is: nothing is written to a database that did not open.
 */
export function libraryDatabaseProblem(db = TavroDB) {
  const failure = db.openFailure();
  if (!failure) return null;
  const reason = typeof failure === 'string' ? failure : failure?.message;
  return `The library database could not be opened: ${sanitizeErrMsg(reason)}`;
}
/**
 * Runs `work(tx)` inside one SQL transaction on the library database, so that the records it writes
 * reach the database together or not at all: `tx.update`, `tx.put`, `tx.get`, `tx.execute` and
 * `tx.select` reach the transaction, and every other call on the database waits until it has ended
 * (`work` awaits nothing but these: a page-wide entry point called from it is refused at once, and
 * a work that waits for anything else is given up after a few seconds). It commits only when `work`
 * resolves and all its statements succeeded; otherwise everything is rolled back and the rejection
 * says so, naming `what` was rolled back.
 */
export function libInTransaction(work, { what } = {}, store = TavroDB) {
  return store.transaction(work, { what });
}

export const libUpdate = createRecordUpdater(TavroDB);

export const libGet = (id) => TavroDB.get(id);
export const libPut = (record) => TavroDB.put(record);
export const libGetAll = () => TavroDB.getAll();
export const libGetAllSummaries = () => TavroDB.getAllSummaries();
export const libGetCovers = (ids) => TavroDB.getCovers(ids);
export const libGetRecent = (limit) => TavroDB.getRecent(limit);
export const libCount = () => TavroDB.count();
export const libCountWithStatus = (status) => TavroDB.countWithStatus(status);
export const libFindByFingerprint = (hash) => TavroDB.findByFingerprint(hash);
export const libGetResumable = () => TavroDB.getResumable();
export const libGetSummariesByIds = (ids) => TavroDB.getSummariesByIds(ids);
export const libGetTitles = (keys) => TavroDB.getTitles(keys);
export const libDelete = (id) => TavroDB.delete(id);
export const libClear = () => TavroDB.clear();
