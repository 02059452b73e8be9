// Catalogue and research search: the Gutenberg and Research tabs of the library window and the
// downloads into the library. Set-up only here: the two panels and the shell's post-load hook.
import { provide } from '../shell/providers.js';
import { buildGutenbergPanel, gutenbergPopular, gutenbergBySubject, gutenbergSearch, gutenbergLoad, gutenbergRenderResults, getGbCurrentUrl } from './gutenberg-panel.js';
import { buildGbCard, makePlaceholder } from './gb-card.js';
import { parseGbSubjects } from './gutenberg-rules.js';
import {
  buildResearchPanel,
  setResearchSource,
  researchBrowse,
  researchSearch,
  loadArxiv,
  loadOpenAlex,
  buildResearchPagination,
  setResearchStatus,
  clearResearchStatus,
  clearResearchResults,
  networkErrMsg,
} from './research-panel.js';
import { fetchWithBackoff, parseArxivXML, parseArxivTotal } from './arxiv.js';
import { openAlexToEntry } from './openalex.js';
import { buildResearchCard } from './research-card.js';
import { gutenbergOpenBook, researchOpenPDF, applyGutenbergMeta } from './downloads.js';

export const CATALOGUE_PAGE_NAMES = Object.freeze({
  gutenbergPopular,
  gutenbergBySubject,
  gutenbergSearch,
  gutenbergLoad,
  gutenbergRenderResults,
  getGbCurrentUrl,
  buildGbCard: (book) => buildGbCard(book),
  makePlaceholder,
  parseGbSubjects,
  setResearchSource,
  researchBrowse,
  researchSearch,
  loadArxiv,
  loadOpenAlex,
  fetchWithBackoff: (url, options, retries, baseDelay) => fetchWithBackoff(url, options, retries, baseDelay),
  parseArxivXML: (text) => parseArxivXML(text),
  parseArxivTotal,
  openAlexToEntry,
  buildResearchCard: (entry, source) => buildResearchCard(entry, source),
  buildResearchPagination,
  setResearchStatus,
  clearResearchStatus,
  clearResearchResults,
  networkErrMsg,
  gutenbergOpenBook: (book, format, rawUrl, btn) => gutenbergOpenBook(book, format, rawUrl, btn),
  researchOpenPDF: (url, title, btn, paper) => researchOpenPDF(url, title, btn, paper ? { paper } : {}),
  applyGutenbergMeta: () => applyGutenbergMeta(),
});

export function initCatalogue() {
  buildGutenbergPanel();
  buildResearchPanel();
  provide('applyGutenbergMeta', () => applyGutenbergMeta());
}
