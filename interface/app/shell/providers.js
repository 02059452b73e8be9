// Operations of other subsystems that the shell calls once those subsystems exist. The shell is
// built first, so it cannot import them; each subsystem hands its operation over with `provide`
// from its init function, and until then the shell simply leaves that part of its work out.

/** Every name the shell looks up, with the subsystem expected to provide it. */
export const PROVIDED_OPERATIONS = Object.freeze({
  tokenize: 'analysis engine: text → list of word tokens (word count)',
  runNLP: 'analysis engine: analyse the open document (re-run button)',
  renderChapterChart: 'analysis panel: redraw the chapter chart',
  renderThemesPanel: 'analysis panel: fill the Themes tab',
  renderNotesPanel: 'notes panel: rebuild the notes list',
  applyEpubStyles: 'EPUB loader: re-apply theme and typography to a rendition',
  renderTxtPage: 'text pages: draw page n of a text-paged document',
  updateProgress: 'navigation: progress bar and percentage',
  buildReadingStrip: 'reading strip: rebuild the strip of reading mode',
  clearReadingStrip: 'reading strip: empty the strip',
  registerOpenTab: 'open-book tabs: add or activate the open book’s tab',
  startSession: 'reading record: start a reading session unless one runs',
  hasPendingSandboxAnnotations: 'bundles: received annotations are held and not integrated',
  showTvbSandboxBanner: 'bundles: show the received-annotations banner',
  applyGutenbergMeta: 'catalogue: merge pending catalogue metadata into the record',
  libGet: 'library store: read one record by id',
  TavroStorage: 'library storage: adapter for native book files',
});

const operations = new Map();

function checkName(name) {
  if (!Object.hasOwn(PROVIDED_OPERATIONS, name)) {
    throw new Error(`The shell does not use an operation named "${name}"`);
  }
}

/** Hands an operation (or adapter object) to the shell; a later call replaces an earlier one. */
export function provide(name, operation) {
  checkName(name);
  operations.set(name, operation);
}

/** Takes a provided operation back (used when a subsystem is torn down, and by tests). */
export function withdraw(name) {
  checkName(name);
  operations.delete(name);
}

/** The provided value, or undefined while its subsystem has not provided it. */
export function provided(name) {
  checkName(name);
  return operations.get(name);
}

/** The names no subsystem has provided yet: after start-up, none. */
export function missingOperations() {
  return Object.keys(PROVIDED_OPERATIONS).filter((name) => !operations.has(name));
}

/** Calls a provided operation; does nothing and returns undefined when none is provided. */
export function callProvided(name, ...args) {
  const operation = provided(name);
  return typeof operation === 'function' ? operation(...args) : undefined;
}
