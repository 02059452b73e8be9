// Steps the text loaders share: the two animation frames before the first page, the end-of-open
// calls, and the analysis that is awaited before the first page.

import { state } from '../shell/state.js';
import { updateStatus } from '../shell/status.js';
import { neighbour } from './neighbours.js';

/** Two animation frames: the overlay is gone and the layout settled before the page is drawn. */
export function twoAnimationFrames() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

function step(name) {
  try {
    const outcome = neighbour(name)();
    if (outcome && typeof outcome.catch === 'function') outcome.catch((err) => console.error(`${name} failed:`, err));
  } catch (err) {
    console.error(`${name} failed:`, err);
  }
}

/**
 * After the first page is shown: status, menu, highlights and, for a new book, the save prompt
 * (which a loader that still has work to do offers later, through `offerSave`).
 */
export function finishTextOpen({ offerSave: offer = true } = {}) {
  updateStatus();
  step('updateMenuState');
  step('restoreHighlights');
  if (offer) offerSave();
}

/** The save prompt, for a book that is not in the library yet. */
export function offerSave() {
  if (state._pendingLibrarySave) step('showSavePrompt');
}

/** The analysis is awaited before the first page; its failure is only logged. */
export async function runAnalysis(runNLP, isCurrent) {
  try {
    await runNLP(state, { isCurrent });
  } catch (err) {
    console.error('NLP analysis failed:', err);
  }
}
