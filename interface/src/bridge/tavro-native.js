// `TavroNative`: the interface's one way to the native commands and the shell's services, built on the
// shell's internal object (`window.__TAVRO_INTERNALS__`).
import { decodeSqlRows } from './sql-rows.js';

export function createTavroNative(internals, nativeFetch) {
  const service = (name, operation, args) => internals.service(name, operation, args);

  class Database {
    constructor(url) {
      this.url = url;
    }
    static async load(url) {
      return new Database(await service('sql', 'load', { db: url }));
    }
    execute(query, values = []) {
      return service('sql', 'execute', { db: this.url, query, values });
    }
    async select(query, values = []) {
      return decodeSqlRows(await service('sql', 'select', { db: this.url, query, values }));
    }
    close() {
      return service('sql', 'close', { db: this.url });
    }
  }

  class Store {
    constructor(path) {
      this.path = path;
    }
    static async load(path) {
      return new Store(await service('store', 'load', { path }));
    }
    async get(key) {
      const value = await service('store', 'get', { path: this.path, key });
      return value === null ? undefined : value;
    }
    set(key, value) {
      return service('store', 'set', { path: this.path, key, value });
    }
    delete(key) {
      return service('store', 'delete', { path: this.path, key });
    }
    entries() {
      return service('store', 'entries', { path: this.path });
    }
    save() {
      return service('store', 'save', { path: this.path });
    }
  }

  return {
    invoke: (command, args = {}) => internals.invoke(command, args),
    openDialog: (options = {}) => service('dialog', 'open', options),
    readFile: (path) => service('fs', 'read_file', { path }),
    Database,
    Store,
    fetch: nativeFetch,
    openUrl: (url) => service('opener', 'open_url', { url: String(url) }),
    listen: (event, handler) => internals.listen(event, handler),
    // Named secrets in the desktop keyring (the cloud accounts' tokens); `get` answers null when absent.
    Secrets: {
      get: (name) => service('secret', 'get', { name }),
      set: (name, value) => service('secret', 'set', { name, value }),
      delete: (name) => service('secret', 'delete', { name }),
    },
  };
}
