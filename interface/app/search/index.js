// Looking words up and searching: the word tooltip, the concordance, entity pages, in-book search,
// library-wide search and the full-text copies it reads. The init connects these to annotations,
// the reading view, document opening, the post-load update and the palette.

import { state } from '../shell/state.js';
import { afterUpdateStatus } from '../shell/status.js';
import { onSettingsRestored } from '../shell/startup.js';
import { wrapPaletteCommands, closePalette } from '../shell/palette.js';
import { connectAnnotationNeighbour } from '../annotations/neighbours.js';
import { connectNeighbour } from '../reader/neighbours.js';
import { provideNeighbour } from '../documents/neighbours.js';
import { fullTextCopies } from './full-text-copies.js';
import { showWordTooltip, hideWordTooltip, lookupWord } from './word-tooltip.js';
import { openConcordance, showConcordance, closeConcordance } from './concordance.js';
import { openEntityPage, closeEntityPage } from './entity-page.js';
import {
  openSearch,
  closeSearch,
  doSearch,
  searchForWord,
  highlightSearchInTxt,
  paintPDFSearchHighlights,
  clearPDFSearchHighlights,
  escRegex,
} from './in-book.js';
import { openXSearch, closeXSearch, runXSearch, openXSearchForTag } from './library-search.js';

export { fullTextCopies };

/** Names the page's markup and the other page scripts reach on the window. */
export const SEARCH_PAGE_NAMES = Object.freeze({
  showWordTooltip,
  hideWordTooltip,
  lookupWord,
  openConcordance,
  showConcordance,
  closeConcordance,
  openEntityPage,
  closeEntityPage,
  openSearch,
  closeSearch,
  doSearch,
  searchForWord,
  highlightSearchInTxt,
  paintPDFSearchHighlights,
  clearPDFSearchHighlights,
  escRegex,
  openXSearch,
  closeXSearch,
  runXSearch,
  openXSearchForTag,
  // The full-text copies of library books: save(id, text), read(id), readPrefix(id, n), delete(id), list().
  TavroFullTexts: fullTextCopies,
});

const libraryCommand = () => ({
  group: 'File',
  icon: 'search',
  label: 'Search all library books',
  sub: 'Find text across your entire library',
  shortcut: '',
  action: () => {
    openXSearch();
    closePalette();
  },
  show: true,
});

// Each opened library book refreshes its copy; a failed write only means that book is not searched.
function keepFullTextCopy() {
  if (!state._libId || !state.fullText) return undefined;
  return fullTextCopies.save(state._libId, state.fullText).catch((err) => console.warn('full-text copy not saved:', err));
}

let installed = false;
const RECUT_DELAY_MS = 20000;

export function initSearch() {
  if (installed) return;
  installed = true;
  connectAnnotationNeighbour('lookupWord', lookupWord);
  connectAnnotationNeighbour('showWordTooltip', showWordTooltip);
  connectAnnotationNeighbour('hideWordTooltip', hideWordTooltip);
  connectNeighbour('highlightSearchInTxt', highlightSearchInTxt);
  provideNeighbour('closeSearch', closeSearch);
  provideNeighbour('paintPDFSearchHighlights', () => paintPDFSearchHighlights(state._lastSearch));
  afterUpdateStatus(keepFullTextCopy);
  wrapPaletteCommands((commands) => [...commands, libraryCommand()]);
  // Local storage is readable once the settings are restored: move copies older versions kept there.
  onSettingsRestored(() => {
    fullTextCopies.moveLegacyCopies().catch((err) => console.warn('full-text copies not moved:', err));
    // Copies still kept in parts of several sentences are rewritten by sentence, well after the
    // start and never while the library search is open.
    setTimeout(() => {
      const isIdle = () => !globalThis.document?.getElementById('xsearch-modal')?.classList.contains('open');
      fullTextCopies.recutOlderCopies({ isIdle }).catch((err) => console.warn('full-text copies not rewritten:', err));
    }, RECUT_DELAY_MS);
  });
}
