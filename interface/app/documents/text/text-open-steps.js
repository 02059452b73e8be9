// Steps the text loaders share: the two animation frames before the first page, the end-of-open
// calls, and the analysis that is awaited before the first page.

import { state } from '../../shell/state.js';
import { updateStatus, tellDocumentShown } from '../../shell/status.js';
import { currentOpen } from '../open-token.js';
import { updateMenuState } from '../../shell/menu.js';
import { neighbour } from '../neighbours.js';
import { countTokens } from '../../analysis/tokenize.js';
import { timed, timedAsync } from '../../analysis/step-timing.js';
import { hideLoading } from '../../shell/loading.js';
import { holdForResume } from '../../reader/position-save.js';
import { renderTxtPage } from '../../reader/text-view.js';
import { currentNavigation, isCurrentNavigation } from '../../reader/navigation-stamp.js';

/** Two animation frames: the overlay is gone and the layout settled before the page is drawn. */
export function twoAnimationFrames() {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}

/**
 * Hands the text pages to the user: the overlay goes, two frames pass, and the first page (the
 * stored page of a known book) is drawn. The pages can be turned as soon as the overlay is gone;
 * a page the user (or a script) turned to meanwhile stays, and no first or stored page is drawn
 * over it. Resolves false when the open was superseded meanwhile.
 */
export async function handOverTextPages(isCurrent, resumePage) {
  const handedOver = currentNavigation();
  timed('open:hide-loading', () => hideLoading());
  await timedAsync('open:frames', () => twoAnimationFrames());
  if (!isCurrent()) return false;
  if (isCurrentNavigation(handedOver)) {
    timed('open:first-page', () => renderTxtPage(holdForResume(state, resumePage, state.txtPages.length)));
  }
  return true;
}

function step(name, operation = neighbour(name)) {
  try {
    const outcome = operation();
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
  // The status line's word count is the number of tokens of the whole text; counted here without
  // making the token list, which for a long book would hold the page for a good while.
  if (typeof state._cachedWordCount !== 'number' && state.fullText) {
    state._cachedWordCount = timed('open:word-count', () => countTokens(state.fullText));
  }
  timed('open:status', () => updateStatus());
  // Only a loader whose open is still the current one gets here.
  tellDocumentShown(currentOpen());
  step('updateMenuState', updateMenuState);
  timed('open:highlights', () => step('restoreHighlights'));
  if (offer) timed('open:save-prompt', () => offerSave());
}

/** The save prompt, for a book that is not in the library yet. */
export function offerSave() {
  if (state._pendingLibrarySave) step('showSavePrompt');
}

/**
 * The analysis of the open book; its failure is only logged. A loader that awaits it before the
 * first page (`beforeFirstPage`) has nothing on screen to leave room for, so the run starts at once
 * instead of after the analysis' usual start delay.
 */
export async function runAnalysis(runNLP, isCurrent, { beforeFirstPage = false } = {}) {
  try {
    await runNLP(state, beforeFirstPage ? { isCurrent, delay: 0 } : { isCurrent });
  } catch (err) {
    console.error('NLP analysis failed:', err);
  }
}
