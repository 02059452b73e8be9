// The page's view operations: the contents sidebar, the analysis panel and its tabs, re-running
// the analysis, and reading mode.

import { state, displaySettings } from './state.js';
import { callProvided, provided } from './providers.js';
import { notify } from './notices.js';

export const NARROW_WINDOW_PX = 900;
export const PANEL_TABS = Object.freeze(['overview', 'themes', 'words', 'entities', 'notes']);

const byId = (id) => document.getElementById(id);

function isNarrowWindow() {
  return (globalThis.innerWidth ?? Infinity) <= NARROW_WINDOW_PX;
}

function redrawChapterChartLater(ms) {
  if (state.nlp) setTimeout(() => callProvided('renderChapterChart'), ms);
}

// The sidebar and the panel are collapsed while reading mode is on or while they are closed.
function applyRegionVisibility() {
  byId('sidebar')?.classList.toggle('collapsed', state.readingMode || !state.sidebarOpen);
  byId('panel')?.classList.toggle('collapsed', state.readingMode || !state.panelOpen);
}

export function toggleSidebar() {
  state.sidebarOpen = !state.sidebarOpen;
  applyRegionVisibility();
  const btn = byId('hamburger-btn');
  btn?.setAttribute('aria-pressed', state.sidebarOpen ? 'true' : 'false');
  btn?.classList.toggle('active', state.sidebarOpen);
}

export function togglePanel() {
  const panel = byId('panel');
  if (!panel) return;
  if (isNarrowWindow()) {
    // On a narrow window the panel slides over the page; the wide-window setting stays as it is.
    panel.classList.toggle('panel-mobile-open');
    return;
  }
  state.panelOpen = !state.panelOpen;
  applyRegionVisibility();
  if (state.panelOpen) redrawChapterChartLater(100);
}

export function openPanel() {
  const panel = byId('panel');
  if (!panel) return;
  if (isNarrowWindow()) {
    panel.classList.add('panel-mobile-open');
    return;
  }
  state.panelOpen = true;
  applyRegionVisibility();
}

export function toggleReadingMode() {
  state.readingMode = !state.readingMode;
  const on = state.readingMode;
  document.body.classList.toggle('reading-mode', on);
  byId('reading-mode-btn')?.classList.toggle('active', on);
  applyRegionVisibility();
  // The reading bar shows exactly while reading mode is on and the strip setting is on.
  const barShown = on && displaySettings.readingStrip;
  document.body.classList.toggle('reading-bar-shown', barShown);
  byId('reading-bar')?.classList.toggle('hidden', !barShown);
  if (on) {
    if (barShown) callProvided('buildReadingStrip');
  } else {
    callProvided('clearReadingStrip');
    redrawChapterChartLater(100);
  }
}

export function switchPTab(name, el) {
  for (const tab of PANEL_TABS) {
    const body = byId(`ptab-${tab}`);
    if (body) body.style.display = 'none';
  }
  for (const header of document.querySelectorAll('.ptab')) {
    header.classList.remove('active');
    header.setAttribute('aria-selected', 'false');
  }
  const body = PANEL_TABS.includes(name) ? byId(`ptab-${name}`) : null;
  if (body) body.style.display = '';
  if (el) {
    el.classList.add('active');
    el.setAttribute('aria-selected', 'true');
  }
  if (name === 'overview') redrawChapterChartLater(50);
  else if (name === 'themes' && state.nlp) callProvided('renderThemesPanel');
  else if (name === 'notes') callProvided('renderNotesPanel');
}

let analysisRunning = false;

export async function refreshAnalysis() {
  if (!state.fullText) {
    notify('Open a book first');
    return;
  }
  if (analysisRunning) return;
  analysisRunning = true;
  const btn = byId('rerun-btn');
  btn?.classList.add('spinning');
  btn?.setAttribute('aria-busy', 'true');
  try {
    await new Promise((resolve) => setTimeout(resolve, 50));
    const runNLP = provided('runNLP');
    if (typeof runNLP !== 'function') throw new Error('analysis engine not loaded');
    await runNLP();
  } catch (err) {
    console.error('NLP analysis failed:', err);
  } finally {
    btn?.classList.remove('spinning');
    btn?.removeAttribute('aria-busy');
    analysisRunning = false;
  }
  notify('Analysis complete');
}

/** Redraws the chapter chart whenever the panel changes size while it shows an analysis. */
export function initPanelResizeObserver() {
  const panel = byId('panel');
  if (!panel || typeof globalThis.ResizeObserver !== 'function') return null;
  const observer = new ResizeObserver(() => {
    if (state.nlp && state.panelOpen) callProvided('renderChapterChart');
  });
  observer.observe(panel);
  return observer;
}
