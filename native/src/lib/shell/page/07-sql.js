// The SQL service's page functions, the `sql` namespace: a database class with load, execute,
// select and close over the host's SQLite databases (named "sqlite:" and a plain file name).
'use strict';

const sql = window.__TAVRO_INTERNALS__;
if (sql) {
  const call = (operation, args) => sql.service('sql', operation, args);

  class Database {
    constructor(path) {
      this.path = path;
    }
    static async load(path) {
      return new Database(await call('load', { db: String(path) }));
    }
    static get(path) {
      return new Database(String(path));
    }
    execute(query, values = []) {
      return call('execute', { db: this.path, query: String(query), values });
    }
    select(query, values = []) {
      return call('select', { db: this.path, query: String(query), values });
    }
    close() {
      return call('close', { db: this.path });
    }
  }

  sql.addNamespace('sql', { Database: Object.freeze(Database) });
}
