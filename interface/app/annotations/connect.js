// Hands the painting and disarming operations to the document loaders and the reading view, which
// call them through their neighbour tables. Each connection is made in its own guard: a table that
// does not know a name (an older or newer build of its owner) costs that one connection only.

import { provideNeighbour } from '../documents/neighbours.js';
import { rekeyOpenBook } from './rekey.js';
import { connectNeighbour } from '../reader/neighbours.js';
import { applyTxtHighlights, reapplyEpubHighlights, repaintTextViewer, restoreHighlights } from './paint.js';
import { updateAnnotationBtnArmed } from './selection.js';
import { state } from '../shell/state.js';

/**
 * The painters call this one name two ways: a PDF page with its text layer and page number, and
 * the text view with only the page number it has just drawn into the text viewer.
 */
export function paintEntry(containerOrPage, pageNum) {
  if (containerOrPage && typeof containerOrPage === 'object' && 'nodeType' in containerOrPage) {
    applyTxtHighlights(containerOrPage, pageNum);
  } else {
    const page = Number(containerOrPage);
    repaintTextViewer(state, Number.isFinite(page) && page > 0 ? page : state.currentPage);
  }
}

function guarded(connect, name, operation) {
  try {
    connect(name, operation);
  } catch (err) {
    console.warn(`annotations: could not connect ${name}:`, err);
  }
}

export function connectAnnotationPainting() {
  guarded(provideNeighbour, 'applyTxtHighlights', paintEntry);
  guarded(provideNeighbour, 'restoreHighlights', () => restoreHighlights());
  guarded(provideNeighbour, 'updateAnnotationBtnArmed', (armed) => updateAnnotationBtnArmed(armed));
  guarded(provideNeighbour, 'rekeyAnnotations', () => rekeyOpenBook());
  guarded(connectNeighbour, 'reapplyEpubHighlights', () => reapplyEpubHighlights());
}
