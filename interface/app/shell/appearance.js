// Typography and colour theme: the setters behind the typography drawer, the drawer itself, and
// the drawer's controls showing the restored values at start-up.

import { state, isTextPaged } from './state.js';
import { writeSetting } from './storage.js';
import { callProvided } from './providers.js';
import { notify } from './notices.js';
import { themeAttribute } from './persisted.js';
import { isFontFamily } from './typography-values.js';

export const THEMES = Object.freeze(['light', 'sepia', 'dark']);
const PDF_FONT_NOTICE = 'Font family applies to EPUB / DOCX / TXT only — PDF text is part of the page image';

const byId = (id) => document.getElementById(id);

function markActive(selector, isActive) {
  for (const el of document.querySelectorAll(selector)) el.classList.toggle('active', isActive(el));
}

// Shows new typography at once where the document allows it: an EPUB takes its styles again and a
// text-paged document redraws its current page; HTML, Markdown and PDF keep what they were shown with.
function redrawForTypography() {
  if (state.epubRendition) callProvided('applyEpubStyles', state.epubRendition);
  else if (isTextPaged() && state.txtPages.length) callProvided('renderTxtPage', state.currentPage);
}

function setLabel(id, text) {
  const el = byId(id);
  if (el) el.textContent = text;
}

function setSlider(id, value) {
  const el = byId(id);
  if (el) el.value = String(value);
}

function parseSliderValue(v) {
  const n = typeof v === 'number' ? v : Number.parseFloat(v);
  return Number.isFinite(n) ? n : null;
}

export function setFont(family, el) {
  if (state.fileType === 'pdf') {
    notify(PDF_FONT_NOTICE);
    return;
  }
  if (!isFontFamily(family)) return;
  state.fontFamily = family;
  writeSetting('tavro_font_family', family);
  if (el) markActive('.font-opt', (opt) => opt === el);
  else markActive('.font-opt', (opt) => opt.dataset.font === family);
  redrawForTypography();
}

function numericSetter(field, key, sliderId, labelId, format) {
  return (v) => {
    const n = parseSliderValue(v);
    if (n === null) return;
    state[field] = n;
    writeSetting(key, n);
    setSlider(sliderId, n);
    setLabel(labelId, format(n));
    redrawForTypography();
  };
}

const formatPx = (n) => `${n}px`;
const formatLineHeight = (n) => n.toFixed(1);

export const setFontSize = numericSetter('fontSize', 'tavro_font_size', 'fs-slider', 'fs-val', formatPx);
export const setLineHeight = numericSetter('lineHeight', 'tavro_line_height', 'lh-slider', 'lh-val', formatLineHeight);
export const setMaxWidth = numericSetter('maxWidth', 'tavro_max_width', 'mw-slider', 'mw-val', formatPx);

function markThemeSwatch(theme, el) {
  if (el) markActive('.theme-swatch', (swatch) => swatch === el);
  else markActive('.theme-swatch', (swatch) => swatch.dataset.themeValue === theme);
}

// An EPUB shows the new colours only once its current location is displayed again.
function redisplayEpub(rendition) {
  try {
    const location = rendition.currentLocation?.();
    const cfi = location?.start?.cfi;
    const shown = cfi ? rendition.display(cfi) : null;
    shown?.catch?.(() => {});
  } catch {
    // The styles already applied remain.
  }
}

export function setTheme(theme, el) {
  if (typeof theme !== 'string' || !theme) return;
  state.theme = theme;
  writeSetting('tavro_theme', theme);
  document.documentElement.setAttribute('data-theme', themeAttribute(theme));
  markThemeSwatch(theme, el);
  const rendition = state.epubRendition;
  if (rendition) {
    callProvided('applyEpubStyles', rendition);
    setTimeout(() => redisplayEpub(rendition), 50);
  } else if (isTextPaged() && state.txtPages.length) {
    setTimeout(() => callProvided('renderTxtPage', state.currentPage), 30);
  }
  if (state.nlp) setTimeout(() => callProvided('renderChapterChart'), 50);
}

export function toggleTypeDrawer() {
  const drawer = byId('type-drawer');
  if (!drawer) return;
  const open = drawer.classList.toggle('open');
  byId('type-drawer-btn')?.classList.toggle('active', open);
}

function closeTypeDrawer() {
  byId('type-drawer')?.classList.remove('open');
  byId('type-drawer-btn')?.classList.remove('active');
}

/** Puts the restored settings on the drawer's sliders, labels, font choices and theme swatches. */
export function syncTypographyControls() {
  setSlider('fs-slider', state.fontSize);
  setLabel('fs-val', formatPx(state.fontSize));
  setSlider('lh-slider', state.lineHeight);
  setLabel('lh-val', formatLineHeight(Number(state.lineHeight)));
  setSlider('mw-slider', state.maxWidth);
  setLabel('mw-val', formatPx(state.maxWidth));
  markActive('.font-opt', (opt) => opt.dataset.font === state.fontFamily);
  markThemeSwatch(state.theme);
}

/** Any click outside the drawer and outside every toolbar button closes the drawer. */
export function initTypeDrawer() {
  document.addEventListener('click', (event) => {
    const target = event.target;
    if (typeof target?.closest !== 'function') return;
    if (target.closest('#type-drawer') || target.closest('.tbtn')) return;
    closeTypeDrawer();
  });
}
