// The mark style as the user sees it: the four "Highlight style" buttons of the app menu, storing
// the choice, and restyling every mark already painted. The value itself lives in records.js.

import { getHlStyle, HL_STYLES, setCurrentHlStyle, storeHlStyle } from './records.js';
import { reapplyEpubHighlights, restyleAllMarks } from './paint.js';
import { renderNotesList } from './neighbours.js';

function markActiveStyleButton(style) {
  for (const name of HL_STYLES) {
    globalThis.document?.getElementById(`hl-style-${name}`)?.classList.toggle('active', name === style);
  }
}

/** Marks the menu button of the current style (start-up step). */
export function initHlStyle() {
  markActiveStyleButton(getHlStyle());
}

/** Sets, stores and applies a mark style; a value outside the four is ignored. */
export function setHlStyle(style) {
  if (!setCurrentHlStyle(style)) return;
  storeHlStyle(style);
  markActiveStyleButton(style);
  try {
    reapplyEpubHighlights();
  } catch (err) {
    console.warn('EPUB repaint failed:', err);
  }
  renderNotesList();
  restyleAllMarks();
}
