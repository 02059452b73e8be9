// A library database in a real SQLite file, with the host's full-text migration applied, reached
// through the sqlite3 shell in the shape of the bridge's database handle ({ execute, select }).
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const MIGRATIONS_SOURCE = new URL('../../../native/src/lib/core/sql_service.cpp', import.meta.url);

/** The SQL of the host's migrations that make the full-text parts table as it is now. */
export function fullTextMigrationSql() {
  const source = readFileSync(MIGRATIONS_SOURCE, 'utf8');
  const found = source.match(/\{4, "[^"]*",\s*R"sql\(([\s\S]*?)\)sql"\}/);
  if (!found) throw new Error('migration 4 not found in the host source');
  const cut = source.match(/\{6, "[^"]*",\s*R"sql\(([\s\S]*?)\)sql"\}/);
  if (!cut) throw new Error('migration 6 not found in the host source');
  return `${found[1]}\n${cut[1]}`;
}

/** The SQL of every migration of the host's library database, in order. */
export function libraryMigrationsSql() {
  const source = readFileSync(MIGRATIONS_SOURCE, 'utf8');
  const body = source.slice(source.indexOf('library_schema_migrations() {'));
  const list = body.slice(0, body.indexOf('\n}\n'));
  const statements = [];
  // Each entry: {N, "description", SQL} where SQL is a raw string or adjacent string literals.
  const entries = list.split(/\n\s*\{\d+, /).slice(1);
  for (const entry of entries) {
    const afterDescription = entry.replace(/^"(?:[^"\\]|\\.)*",\s*/, '');
    const raw = afterDescription.match(/^R"sql\(([\s\S]*?)\)sql"/);
    if (raw) statements.push(raw[1]);
    else {
      const literals = [...afterDescription.split('}')[0].matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => JSON.parse(`"${m[1]}"`));
      statements.push(literals.join(''));
    }
  }
  if (statements.length < 6) throw new Error('the host migrations were not found');
  return statements.join('\n');
}

function literal(value) {
  if (value === null || value === undefined) return 'NULL';
  if (typeof value === 'number') return String(value);
  if (typeof value === 'boolean') return value ? '1' : '0';
  const text = typeof value === 'string' ? value : JSON.stringify(value);
  // The sqlite3 shell reads a carriage return inside a literal as part of a line end and drops it.
  return `'${text.replaceAll("'", "''").replaceAll('\r', "' || char(13) || '")}'`;
}

// The statements bind by position; none of ours holds a ? inside a literal.
function inline(sql, values = []) {
  let i = 0;
  const out = sql.replace(/\?/g, () => literal(values[i++]));
  if (i !== values.length) throw new Error(`${values.length} values for ${i} placeholders`);
  return out;
}

export function openSqliteFile({ schema = fullTextMigrationSql() } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tavro-ft-'));
  const file = join(dir, 'tavro.db');
  const run = (sql, json = false) =>
    execFileSync('sqlite3', [...(json ? ['-json'] : []), file], { input: `${sql};\n`, maxBuffer: 512 * 1024 * 1024 }).toString();
  run(schema);
  // Each statement runs in a sqlite3 process of its own, so a transaction cannot stay open between
  // them: the statements from BEGIN to COMMIT are kept and run together in one process.
  let transaction = null;
  const db = {
    statements: [],
    async execute(sql, values) {
      db.statements.push(sql);
      const verb = sql.trim().split(/\s+/)[0].toUpperCase();
      if (verb === 'BEGIN') {
        if (transaction) throw new Error('cannot start a transaction within a transaction');
        transaction = [sql];
      } else if (verb === 'COMMIT') {
        if (!transaction) throw new Error('cannot commit - no transaction is active');
        run([...transaction, sql].join(';\n'));
        transaction = null;
      } else if (verb === 'ROLLBACK') {
        transaction = null;
      } else if (transaction) {
        transaction.push(inline(sql, values));
      } else {
        run(inline(sql, values));
      }
      return { rowsAffected: 0 };
    },
    async select(sql, values) {
      db.statements.push(sql);
      const out = run(inline(sql, values), true).trim();
      return out ? JSON.parse(out) : [];
    },
  };
  return { db, file, close: () => rmSync(dir, { recursive: true, force: true }) };
}
