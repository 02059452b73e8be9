// Margin glyphs beside annotated pages: a column on each rendered PDF page (highlights, notes,
// bookmark) and, for TXT and DOCX, one thin strip along the reading area's right edge with a glyph
// per annotated page at its place in the book. EPUB and the other kinds get none.

import { state } from '../shell/state.js';
import { renderTxtPage } from '../reader/text-view.js';
import { getCurrentBookKey } from './records.js';
import { marginGroups, pdfGlyphs, stripGlyph, stripPosition } from './notes-model.js';
import { showNotesTab } from './notes-panel.js';

export const TXT_STRIP_ID = 'txt-margin-col';
const GLYPH_TOP_PX = 8;
const GLYPH_STEP_PX = 12;

function glyph(char, kind, title, onClick) {
  const node = document.createElement('div');
  node.className = `margin-glyph ${kind}`;
  node.textContent = char;
  node.title = title;
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    onClick();
  });
  return node;
}

function removeMarginMarks(doc) {
  for (const column of Array.from(doc.querySelectorAll('.margin-mark-col'))) column.remove();
  doc.getElementById(TXT_STRIP_ID)?.remove();
}

function drawPdfColumns(groups, doc) {
  const byPage = new Map(groups.map((group) => [group.page, group]));
  for (const wrap of doc.querySelectorAll('.pdf-page-wrap')) {
    const group = byPage.get(Number(wrap.dataset.page));
    if (!group) continue;
    if (!wrap.style.position) wrap.style.position = 'relative';
    const column = doc.createElement('div');
    column.className = 'margin-mark-col';
    pdfGlyphs(group).forEach(([char, kind, title], i) => {
      const node = glyph(char, kind, title, () => showNotesTab());
      node.style.top = `${GLYPH_TOP_PX + i * GLYPH_STEP_PX}px`;
      column.appendChild(node);
    });
    wrap.appendChild(column);
  }
}

// The strip is placed against the visible part of the reading area, which scrolls.
function placeStrip(area) {
  const strip = area.ownerDocument.getElementById(TXT_STRIP_ID);
  if (!strip) return;
  strip.style.top = `${area.scrollTop}px`;
  strip.style.height = `${area.clientHeight}px`;
}

const scrollWatched = new WeakSet();

function drawTextStrip(groups, s, doc) {
  const area = doc.getElementById('canvas-area');
  if (!doc.getElementById('txt-viewer') || !area) return;
  const strip = doc.createElement('div');
  strip.id = TXT_STRIP_ID;
  const pageCount = Array.isArray(s.txtPages) ? s.txtPages.length : 0;
  for (const group of groups) {
    const node = glyph(stripGlyph(group), 'margin-glyph-hl', `p.${group.page}`, () => renderTxtPage(group.page));
    node.style.top = `${stripPosition(group.page, pageCount)}%`;
    strip.appendChild(node);
  }
  area.appendChild(strip);
  placeStrip(area);
  if (!scrollWatched.has(area)) {
    scrollWatched.add(area);
    area.addEventListener('scroll', () => placeStrip(area), { passive: true });
  }
}

/** Redraws every margin glyph from the records. */
export function renderMarginMarks(s = state, doc = globalThis.document) {
  if (!doc) return;
  removeMarginMarks(doc);
  if (!s.highlights.length && !s.bookmarks.length) return;
  if (s.fileType === 'epub') return;
  const groups = marginGroups(s.highlights, s.bookmarks, getCurrentBookKey(s));
  if (!groups.length) return;
  if (s.fileType === 'pdf') drawPdfColumns(groups, doc);
  else if (s.fileType === 'txt' || s.fileType === 'docx') drawTextStrip(groups, s, doc);
}
