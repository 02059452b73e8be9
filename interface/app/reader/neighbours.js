// The operations of other subsystems that page turns and the text viewer call out to: the page
// log of reading sessions, the saved position in the library record, EPUB highlight repainting,
// in-book search marks and the reading strip. (The steps an open shares with the opening code,
// such as painting text-page highlights, go through the opening code's own neighbours.) Each is a no-op until its subsystem connects it,
// so the reading view works on its own and nothing here pretends to have done another's work.

const NEIGHBOUR_OPERATIONS = Object.freeze({
  recordPageTurn: 'reading record: log the page being left, before a turn',
  updateLibraryProgress: 'library: save the reading position of the open book ({ libId, page })',
  updateReadingStripActive: 'reading strip: mark the current chapter',
  reapplyEpubHighlights: 'annotations: repaint the highlights of the EPUB sections on screen',
  highlightSearchInTxt: 'search: mark the active search on the text page',
  libGet: 'library: read one record by id (the strip\'s cover, a tab\'s book)',
  libGetRecent: 'library: the N most recently opened records (the strip)',
  libGetSummariesByIds: 'library: the records among given ids, without covers (saved tabs)',
  openFromLibrary: 'library: reopen a library book by its id (strip and tabs)',
});

const connected = new Map();

function checkName(name) {
  if (!Object.hasOwn(NEIGHBOUR_OPERATIONS, name)) throw new Error(`The reading view calls no operation named "${name}"`);
}

/** Connects a subsystem's operation; returns a function that disconnects it again. */
export function connectNeighbour(name, operation) {
  checkName(name);
  if (typeof operation !== 'function') throw new TypeError(`${name} is not a function`);
  connected.set(name, operation);
  return () => {
    if (connected.get(name) === operation) connected.delete(name);
  };
}

export function isNeighbourConnected(name) {
  checkName(name);
  return connected.has(name);
}

/** Calls the connected operation, or does nothing (undefined) while none is connected. */
export function callNeighbour(name, ...args) {
  checkName(name);
  const operation = connected.get(name);
  return operation ? operation(...args) : undefined;
}

/** The operations no subsystem has connected yet: after start-up, none. */
export function unconnectedNeighbours() {
  return Object.keys(NEIGHBOUR_OPERATIONS).filter((name) => !connected.has(name));
}

export const NEIGHBOUR_NAMES = Object.freeze(Object.keys(NEIGHBOUR_OPERATIONS));
