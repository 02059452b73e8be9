// The page's key handling: the palette key, Escape, page turns with the arrow keys, zoom, search,
// print, and the annotation shortcuts; plus the keys (Escape, the arrows) that EPUB content frames relay as messages,
// because key presses inside those frames never reach the page's document.

import { state } from './state.js';
import { toggleReadingMode } from './layout.js';
import { openPalette, closePalette, isPaletteOpen } from './palette.js';
import { pageOperation, prevPage, nextPage, zoomIn, zoomOut, highlight, addNote, addBookmark } from './page-operations.js';
import { isTextEntry, isFormControl } from './form-controls.js';

export { isTextEntry, isFormControl };

const NEXT_PAGE_KEYS = Object.freeze(['ArrowRight', 'ArrowDown']);
const PREVIOUS_PAGE_KEYS = Object.freeze(['ArrowLeft', 'ArrowUp']);
function focusedElement(event) {
  return event.target?.ownerDocument?.activeElement ?? globalThis.document?.activeElement ?? null;
}

function consume(event) {
  event.preventDefault();
}

// The four shortcuts that act wherever the focus is; each takes the key from the browser.
function commandShortcut(event) {
  const { key } = event;
  if (key === '+' || key === '=') return zoomIn;
  if (key === '-' || key === '_') return zoomOut;
  if (key === 'f') return pageOperation('openSearch');
  if (key === 'p' || key === 'P') return pageOperation('printBook');
  return null;
}

// The annotation shortcuts; only offered when the focus is not in a text field, where Ctrl+B and
// Ctrl+Shift+H/N mean something to the field itself.
function annotationShortcut(event) {
  const key = event.key.toLowerCase();
  if (key === 'b' && !event.shiftKey) return addBookmark;
  if (key === 'h' && event.shiftKey) return () => highlight('yellow');
  if (key === 'n' && event.shiftKey) return addNote;
  return null;
}

// Turns the page for an arrow key when `allowed`; true when the key was a page-turn key.
function turnPageForKey(key, allowed) {
  if (NEXT_PAGE_KEYS.includes(key)) {
    if (allowed) nextPage();
    return true;
  }
  if (PREVIOUS_PAGE_KEYS.includes(key)) {
    if (allowed) prevPage();
    return true;
  }
  return false;
}

/** The page's handler for every key press that reaches the document. */
export function handleKey(event) {
  const { key } = event;
  if (typeof key !== 'string') return;
  const command = event.ctrlKey || event.metaKey;
  if ((key === 'k' || key === 'K') && (command || event.altKey)) {
    consume(event);
    openPalette();
    return;
  }
  if (key === 'Escape') {
    if (isPaletteOpen()) closePalette();
    else if (state.readingMode) toggleReadingMode();
    return;
  }
  const focused = focusedElement(event);
  const typing = isTextEntry(focused);
  // A caret moving in a text field (the palette's input included) or a slider being moved does not
  // also turn the page.
  if (turnPageForKey(key, !isFormControl(focused))) return;
  if (!command) return;
  const shortcut = commandShortcut(event);
  if (shortcut) {
    consume(event);
    shortcut();
    return;
  }
  if (typing) return;
  const annotate = annotationShortcut(event);
  if (annotate) {
    consume(event);
    annotate();
  }
}

/**
 * Whether a message comes from a frame of this page: the page's own origin, or the opaque ("null")
 * or empty origin that sandboxed and scripted content frames carry.
 */
export function isOwnFrameOrigin(origin, pageOrigin = globalThis.location?.origin) {
  return origin === pageOrigin || origin === 'null' || origin === '';
}

/**
 * A key relayed from an EPUB section: Escape there leaves reading mode like Escape here, and the
 * arrow keys turn the page.
 */
export function handleFrameMessage(event) {
  if (!isOwnFrameOrigin(event?.origin, event?.currentTarget?.location?.origin ?? globalThis.location?.origin)) return;
  const data = event.data;
  if (!data || typeof data !== 'object' || data.type !== 'keydown' || typeof data.key !== 'string') return;
  if (data.key === 'Escape') {
    if (state.readingMode) toggleReadingMode();
    return;
  }
  turnPageForKey(data.key, true);
}

export function initKeyboard(win = globalThis.window) {
  const doc = win?.document;
  if (!doc || doc._tavroKeysBound) return;
  doc._tavroKeysBound = true;
  doc.addEventListener('keydown', handleKey);
  win.addEventListener('message', handleFrameMessage);
}
