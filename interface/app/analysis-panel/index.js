// The analysis panel: shows the open book's analysis in the Overview, Themes, Words and Entities
// tabs. It hands its drawing operations to the shell and refreshes after every analysis run.
import { state } from '../shell/state.js';
import { provide } from '../shell/providers.js';
import { onAnalysisPublished } from '../analysis/run.js';
import { drawSparkline, renderChapterChart, renderSentimentChart } from './chart.js';
import { renderEntities } from './entities.js';
import { fillOverview, renderPOSChart } from './overview.js';
import { renderThemesPanel } from './themes.js';
import { filterKeywords, renderKeywords } from './words.js';
import { byId, setShown } from './dom.js';

export {
  drawSparkline,
  renderChapterChart,
  renderSentimentChart,
  renderEntities,
  renderPOSChart,
  renderThemesPanel,
  filterKeywords,
  renderKeywords,
};

/** Fills every tab from `state.nlp`; nothing while there is no result. */
export function updateAnalysisPanel() {
  if (!state.nlp) return;
  fillOverview(state.nlp);
  renderPOSChart();
  renderChapterChart();
  renderKeywords();
  renderEntities();
  renderThemesPanel();
}

/**
 * The status line's analysis items: lexical density and type-token ratio, for pages that carry
 * them (the reader reset hides them again for the next book).
 */
export function updateStatusNLP() {
  const nlp = state.nlp;
  if (!nlp) return;
  const ld = byId('stat-ld-val');
  if (ld) ld.textContent = `${((Number(nlp.ld) || 0) * 100).toFixed(1)}%`;
  const ttr = byId('stat-ttr-val');
  if (ttr) ttr.textContent = (Number(nlp.ttr) || 0).toFixed(3);
  setShown(byId('stat-ld'), true);
  setShown(byId('stat-ttr'), true);
}

/** Names the page's markup calls directly (the Words filters). */
export const ANALYSIS_PANEL_PAGE_NAMES = Object.freeze({ filterKeywords, drawSparkline });

let stopListening = null;

export function initAnalysisPanel() {
  provide('renderChapterChart', renderChapterChart);
  provide('renderThemesPanel', renderThemesPanel);
  stopListening?.();
  stopListening = onAnalysisPublished(() => {
    updateAnalysisPanel();
    updateStatusNLP();
  });
  return stopListening;
}
