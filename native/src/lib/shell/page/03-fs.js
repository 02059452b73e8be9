// The file service's page functions, the `fs` namespace. The grants admit reading only (whether a
// path exists, listing a folder, reading a file whole or as text) and making a folder; every
// operation that writes, removes, renames, copies, truncates, watches, opens a handle or reads a
// file's details is refused by the host, and its promise rejects with the refusal.
'use strict';

const files = window.__TAVRO_INTERNALS__;
if (files) {
  const call = (operation, args) => files.service('fs', operation, args);
  // Operations are asked with their paths only: no data goes out for a call the grants refuse.
  const onPath = (operation) => (path) => call(operation, { path: String(path) });
  const onPair = (operation) => (from, to) => call(operation, { path: String(from), newPath: String(to) });

  files.addNamespace('fs', {
    exists: onPath('exists'),
    readDir: onPath('read_dir'),
    readFile: onPath('read_file'),
    readTextFile: onPath('read_text_file'),
    // The lines of a text file, read whole through the same granted operation.
    async readTextFileLines(path) {
      const text = await call('read_text_file', { path: String(path) });
      const lines = String(text).split(/\r?\n/);
      if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
      return lines[Symbol.iterator]();
    },
    mkdir: (path, options = {}) => call('mkdir', { path: String(path), recursive: Boolean(options.recursive) }),
    writeFile: onPath('write_file'),
    writeTextFile: onPath('write_text_file'),
    create: onPath('create'),
    open: onPath('open'),
    remove: onPath('remove'),
    truncate: onPath('truncate'),
    stat: onPath('stat'),
    lstat: onPath('lstat'),
    watch: onPath('watch'),
    rename: onPair('rename'),
    copyFile: onPair('copy_file'),
  });
}
