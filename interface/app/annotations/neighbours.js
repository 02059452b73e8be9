// What annotations call in subsystems built after them: the notes and bookmark lists, the margin
// marks, the tag prompt and the word tooltip. Each is a no-op until its owner connects it from its
// init function, so highlighting works on its own and never pretends another part's work was done.
// The notes list is the shell's provided `renderNotesPanel`, which the notes panel already hands
// over; it is reached through the shell so that there is one place that holds it.

import { callProvided } from '../shell/providers.js';

const OPERATIONS = Object.freeze({
  renderBookmarks: 'notes panel: rebuild the bookmarks list',
  renderMarginMarks: 'margin marks: redraw the marks beside the page',
  showTagPrompt: 'tags: offer tags for the highlight with this id',
  revealNote: 'notes panel: open the Notes tab on the highlight with this id (true when done)',
  getTvbSandboxedHighlights: 'bundles: copies of the received highlights of the open bundle',
  lookupWord: 'word tooltip: look up the selected word',
  showWordTooltip: 'word tooltip: show (word, x, y)',
  hideWordTooltip: 'word tooltip: hide',
});

const connected = new Map();

function checkName(name) {
  if (!Object.hasOwn(OPERATIONS, name)) throw new Error(`annotations call no operation named "${name}"`);
}

/** Connects the owner's operation; returns a function that disconnects it again. */
export function connectAnnotationNeighbour(name, operation) {
  checkName(name);
  if (typeof operation !== 'function') throw new TypeError(`${name} is not a function`);
  connected.set(name, operation);
  return () => {
    if (connected.get(name) === operation) connected.delete(name);
  };
}

/** Calls the connected operation; a failure there is logged and never breaks an annotation. */
export function callAnnotationNeighbour(name, ...args) {
  checkName(name);
  const operation = connected.get(name);
  if (!operation) return undefined;
  try {
    return operation(...args);
  } catch (err) {
    console.warn(`${name} failed:`, err);
    return undefined;
  }
}

export function renderNotesList() {
  try {
    callProvided('renderNotesPanel');
  } catch (err) {
    console.warn('renderNotesPanel failed:', err);
  }
}

export const ANNOTATION_NEIGHBOUR_NAMES = Object.freeze(Object.keys(OPERATIONS));
