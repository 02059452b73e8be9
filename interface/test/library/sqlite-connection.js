// One real SQLite connection on a file, held open in a python3 process and reached in the shape of
// the bridge's database handle ({ execute, select }): like the host's, it is one connection for
// every caller, so an open transaction takes in whatever runs on it. A statement running past
// `limitMs` is interrupted, as the host's limit does (SQLite then rolls back an open transaction).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const SERVER = String.raw`
import json, sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None, check_same_thread=False)
limit = float(sys.argv[2]) / 1000.0
deadline = [0.0]
db.set_progress_handler(lambda: 1 if time.monotonic() > deadline[0] else 0, 1000)
for line in sys.stdin:
    call = json.loads(line)
    try:
        deadline[0] = time.monotonic() + limit
        if "script" in call:
            db.executescript(call["script"])
            sys.stdout.write(json.dumps({"id": call["id"], "rows": []}) + "\n")
            sys.stdout.flush()
            continue
        cur = db.execute(call["sql"], call.get("values") or [])
        names = [d[0] for d in cur.description] if cur.description else []
        rows = [dict(zip(names, row)) for row in cur.fetchall()]
        answer = {"id": call["id"], "rows": rows, "changes": db.total_changes}
    except Exception as err:
        text = str(err)
        if text == "interrupted":
            text = "The SQL statement ran for more than the limit and was stopped"
        answer = {"id": call["id"], "error": text}
    sys.stdout.write(json.dumps(answer) + "\n")
    sys.stdout.flush()
`;

export function openSqliteConnection({ schema = '', limitMs = 60000 } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'tavro-conn-'));
  const file = join(dir, 'tavro.db');
  const child = spawn('python3', ['-c', SERVER, file, String(limitMs)], { stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = new Map();
  let next = 0;
  createInterface({ input: child.stdout }).on('line', (line) => {
    const answer = JSON.parse(line);
    const call = waiting.get(answer.id);
    waiting.delete(answer.id);
    if (answer.error !== undefined) call.reject(answer.error); // the bridge rejects with text
    else call.resolve(answer.rows);
  });
  const send = (sql, values = [], script = undefined) =>
    new Promise((resolve, reject) => {
      const id = (next += 1);
      waiting.set(id, { resolve, reject });
      child.stdin.write(`${JSON.stringify(script === undefined ? { id, sql, values } : { id, script })}\n`);
    });
  const db = {
    statements: [],
    async execute(sql, values) {
      db.statements.push(sql);
      await send(sql, values);
      return { rowsAffected: 0 };
    },
    async select(sql, values) {
      db.statements.push(sql);
      return send(sql, values);
    },
  };
  const ready = schema ? send(null, [], schema) : Promise.resolve();
  return {
    db,
    file,
    ready,
    close() {
      child.stdin.end();
      child.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
