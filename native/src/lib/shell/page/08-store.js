// The key-value store's page functions, the `store` namespace: store files of the application's
// data folder, named by a plain file name, opened with `load` (or found with `getStore`) and used
// through the store class.
'use strict';

const stores = window.__TAVRO_INTERNALS__;
if (stores) {
  const call = (operation, args) => stores.service('store', operation, args);

  class Store {
    constructor(path) {
      this.path = path;
    }
    static async load(path) {
      return new Store(await call('load', { path: String(path) }));
    }
    static async get(path) {
      const found = await call('get_store', { path: String(path) });
      return found === null ? null : new Store(found);
    }
    async get(key) {
      const value = await call('get', { path: this.path, key: String(key) });
      return value === null ? undefined : value;
    }
    set(key, value) {
      return call('set', { path: this.path, key: String(key), value });
    }
    has(key) {
      return call('has', { path: this.path, key: String(key) });
    }
    delete(key) {
      return call('delete', { path: this.path, key: String(key) });
    }
    clear() {
      return call('clear', { path: this.path });
    }
    reset() {
      return call('reset', { path: this.path });
    }
    keys() {
      return call('keys', { path: this.path });
    }
    values() {
      return call('values', { path: this.path });
    }
    entries() {
      return call('entries', { path: this.path });
    }
    length() {
      return call('length', { path: this.path });
    }
    reload() {
      return call('reload', { path: this.path });
    }
    save() {
      return call('save', { path: this.path });
    }
  }

  stores.addNamespace('store', {
    Store: Object.freeze(Store),
    load: (path) => Store.load(path),
    getStore: (path) => Store.get(path),
  });
}
