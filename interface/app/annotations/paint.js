// Painting highlights into rendered text. Highlights are stored as text plus page, so each render
// of a text page, a PDF text layer or an EPUB section has to find their text again and wrap it in
// `mark` elements. Text pages and PDF layers use the text-marking library (every occurrence, also
// across element boundaries, as each PDF word is an element of its own); EPUB section documents use
// the walker below, because one library instance works on one document only.

import { state, isTextPaged } from '../shell/state.js';
import { switchPTab } from '../shell/layout.js';
import { debounce } from '../shell/debounce.js';
import { buildMarkCSS, getCurrentBookKey, inOpenScope, normalColor } from './records.js';
import { callAnnotationNeighbour, renderNotesList } from './neighbours.js';
import { rekeyOpenBook } from './rekey.js';
import { byId } from '../shell/dom.js';
import { unwrapLineBreakMarks } from '../documents/pdf/pdf-layer-marks.js';
import { bareHref } from './epub-record-place.js';

export const MARK_TITLE = 'Click to view note';
export const MIN_PAINTED_LENGTH = 3;
export const NOTE_SCROLL_DELAY_MS = 100;
export const TXT_RESTORE_DELAY_MS = 50;
export const EPUB_RESTORE_DELAY_MS = 500;
const EPUB_PRETEST_LENGTH = 20;
const EPUB_FALLBACK_LENGTHS = [120, 60, 30];

function markLibrary() {
  return globalThis.window?.Mark ?? globalThis.Mark ?? null;
}

// ── Mark click: to the note ─────────────────────────────────────────────────────────────────────

function notesTabButton() {
  for (const tab of document.querySelectorAll('.ptab')) {
    if (tab.textContent.trim() === 'Notes') return tab;
  }
  return null;
}

/** Shows the Notes tab and brings the list item of highlight `id` into the middle of the list. */
export function showNoteOf(id) {
  if (callAnnotationNeighbour('revealNote', id)) return;
  try {
    switchPTab('notes', notesTabButton());
  } catch (err) {
    console.warn('notes tab failed:', err);
  }
  setTimeout(() => {
    const wanted = String(id);
    // Compared as text rather than put into a selector: ids come from stored and received data.
    for (const item of byId('notes-list')?.querySelectorAll('[data-id]') ?? []) {
      if (item.getAttribute('data-id') === wanted) {
        item.scrollIntoView({ behavior: 'smooth', block: 'center' });
        return;
      }
    }
  }, NOTE_SCROLL_DELAY_MS);
}

function dressMark(mark, record, forEpub) {
  mark.setAttribute('data-tavro-hl', String(record.id));
  mark.setAttribute('style', buildMarkCSS(normalColor(record.color), forEpub));
  mark.title = MARK_TITLE;
  mark.addEventListener('click', (event) => {
    // The click belongs to the mark alone: the page's own click handlers (toolbar hiding, word
    // look-up) must not run as well.
    event.stopPropagation();
    showNoteOf(record.id);
  });
}

// ── Text pages and PDF text layers ──────────────────────────────────────────────────────────────

// The received highlights of an opened bundle are painted as well, all in teal, until they are
// integrated or the book is left; they belong to the open book whatever key the sender used.
function receivedForPaint() {
  const list = callAnnotationNeighbour('getTvbSandboxedHighlights');
  return Array.isArray(list) ? list.map((record) => ({ ...record, color: 'teal' })) : [];
}

function highlightsForPage(pageNum, s = state) {
  const key = getCurrentBookKey(s);
  const anyPage = pageNum === undefined || pageNum === null;
  const onPage = (record) => anyPage || record.page === undefined || record.page === null || record.page === pageNum;
  return [
    ...s.highlights.filter((record) => inOpenScope(record, key) && onPage(record)),
    ...receivedForPaint().filter(onPage),
  ];
}

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

/**
 * The text with each whitespace run allowed to be absent: paragraphs of a text page are separate
 * elements with no space between them, while the selected text holds line breaks there.
 */
export function boundaryTolerantPattern(text) {
  return new RegExp(text.trim().split(/\s+/).map(escapeRegExp).join('\\s*'), 'gmi');
}

/**
 * The text with any whitespace allowed between any two of its characters: a PDF text layer holds
 * one element per line of the engine's text, and a line may end inside a word ("fortnigh" and
 * "t." on the same printed line), with a space between the elements there, while the selected
 * text, read from the rendered layer, has no space in that place.
 */
export function spacingTolerantPattern(text) {
  const characters = Array.from(text.replace(/\s+/g, ''));
  return new RegExp(characters.map(escapeRegExp).join('\\s*'), 'gmi');
}

// Longer texts are not worth a pattern of one step per character.
const SPACING_TOLERANT_MAX = 2000;

function paintRecords(marker, records, { spacing = false } = {}) {
  for (const record of records) {
    const text = typeof record?.text === 'string' ? record.text : '';
    if (text.length < MIN_PAINTED_LENGTH) continue;
    const common = {
      acrossElements: true,
      element: 'mark',
      className: 'tavro-hl',
      each: (mark) => dressMark(mark, record, false),
    };
    try {
      let found = 0;
      marker.mark(text, { ...common, diacritics: true, separateWordSearch: false, done: (n) => (found = n) });
      if (!found && /\s/.test(text)) marker.markRegExp(boundaryTolerantPattern(text), { ...common, done: (n) => (found = n) });
      if (!found && spacing && text.length <= SPACING_TOLERANT_MAX) marker.markRegExp(spacingTolerantPattern(text), common);
    } catch (err) {
      console.warn('highlight could not be painted:', err);
    }
  }
}

/**
 * Repaints one container (the text viewer or one PDF text layer) for page `pageNum`: the old
 * highlight marks go, search marks stay, and every occurrence of each highlight of that page is
 * marked again.
 */
export function applyTxtHighlights(container, pageNum, s = state) {
  const Mark = markLibrary();
  if (!container || !Mark) return;
  rekeyOpenBook(s);
  try {
    unwrapMarks(container, (mark) => mark.classList.contains('tavro-hl'));
  } catch {
    // paint over whatever is left
  }
  const records = highlightsForPage(pageNum, s);
  const pdfLayer = Boolean(container.classList?.contains('pdf-text-layer'));
  if (records.length) paintRecords(new Mark(container), records, { spacing: pdfLayer });
  if (pdfLayer) unwrapLineBreakMarks(container, 'tavro-hl');
}

/** Every PDF text layer on screen, each painted with its own page number. */
export function repaintPdfLayers(s = state) {
  for (const layer of document.querySelectorAll('.pdf-text-layer')) {
    const page = Number(layer.dataset.page);
    applyTxtHighlights(layer, Number.isFinite(page) ? page : undefined, s);
  }
}

/** The text viewer, for page `page` (the current page unless the caller has just drawn another). */
export function repaintTextViewer(s = state, page = s.currentPage) {
  applyTxtHighlights(byId('txt-viewer'), page, s);
}

// ── EPUB sections ───────────────────────────────────────────────────────────────────────────────

function collapseWhitespace(text) {
  return text.replace(/\s+/g, ' ');
}

// Lower case per character, keeping each character's length, so offsets stay comparable.
function lowerKeepingLength(text) {
  let out = '';
  for (const c of text) {
    const lower = c.toLowerCase();
    out += lower.length === c.length ? lower : c;
  }
  return out;
}

function excludedFromWalk(node, body) {
  for (let el = node.parentElement; el && el !== body; el = el.parentElement) {
    const tag = el.tagName?.toLowerCase();
    if (tag === 'script' || tag === 'style') return true;
    if (tag === 'mark' && el.hasAttribute('data-tavro-hl')) return true;
  }
  return false;
}

function collectTextNodes(doc) {
  const body = doc.body;
  const walker = doc.createTreeWalker(body, 4 /* NodeFilter.SHOW_TEXT */);
  const nodes = [];
  let full = '';
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (!node.nodeValue || excludedFromWalk(node, body)) continue;
    nodes.push({ node, start: full.length, end: full.length + node.nodeValue.length });
    full += node.nodeValue;
  }
  return { nodes, full };
}

/** F with whitespace runs made single spaces, and for each of its characters the offset in F. */
function collapseWithMap(full) {
  let collapsed = '';
  const toFull = [];
  for (let i = 0; i < full.length; i++) {
    if (/\s/.test(full[i])) {
      collapsed += ' ';
      toFull.push(i);
      while (i + 1 < full.length && /\s/.test(full[i + 1])) i++;
    } else {
      collapsed += full[i];
      toFull.push(i);
    }
  }
  return { collapsed, toFull };
}

function candidateLengths(length) {
  const lengths = [];
  for (const n of [length, ...EPUB_FALLBACK_LENGTHS]) {
    if (n >= 1 && n <= length && !lengths.includes(n)) lengths.push(n);
  }
  return lengths;
}

/** The range [start, end) in F of the first match of the text or of one of its prefixes. */
export function findInSection(full, text) {
  const { collapsed, toFull } = collapseWithMap(full);
  const haystack = lowerKeepingLength(collapsed);
  for (const n of candidateLengths(text.length)) {
    const needle = lowerKeepingLength(collapseWhitespace(text.slice(0, n)));
    if (needle.length < MIN_PAINTED_LENGTH) continue;
    const at = haystack.indexOf(needle);
    if (at === -1) continue;
    const endInH = at + needle.length;
    return { start: toFull[at], end: endInH < toFull.length ? toFull[endInH] : full.length };
  }
  return null;
}

/** Paints the first occurrence of one highlight into one EPUB section document. */
export function highlightTextInDoc(doc, text, color, id) {
  if (!doc?.body) return;
  const wanted = String(id);
  for (const mark of doc.querySelectorAll('[data-tavro-hl]')) {
    if (mark.getAttribute('data-tavro-hl') === wanted) return;
  }
  if (typeof text !== 'string' || text.length < MIN_PAINTED_LENGTH) return;
  const { nodes, full } = collectTextNodes(doc);
  if (!full) return;
  const hit = findInSection(full, text);
  if (!hit) return;
  const record = { id, color };
  for (const entry of nodes) {
    if (entry.start >= hit.end) break;
    if (entry.end <= hit.start) continue;
    const from = Math.max(0, hit.start - entry.start);
    const to = Math.min(entry.node.nodeValue.length, hit.end - entry.start);
    if (to <= from) continue;
    try {
      // Split out the overlapping part and move it into the mark; the parts before and after
      // stay where they were.
      const part = entry.node.splitText(from);
      part.splitText(to - from);
      const mark = doc.createElement('mark');
      dressMark(mark, record, true);
      part.parentNode.insertBefore(mark, part);
      mark.appendChild(part);
    } catch {
      // a part that cannot be wrapped is left as it is
    }
  }
}

function epubSectionDocuments(s = state) {
  return epubSections(s).map((section) => section.doc);
}

function spineHrefAt(s, index) {
  try {
    return s.epubBook?.spine?.get?.(index)?.href ?? null;
  } catch {
    return null;
  }
}

/** The rendered sections: each document with its spine href (null when it cannot be told). */
function epubSections(s = state) {
  try {
    const contents = s.epubRendition?.getContents?.() ?? [];
    return Array.from(contents, (c) => ({
      doc: c?.document,
      href: Number.isInteger(c?.sectionIndex) ? spineHrefAt(s, c.sectionIndex) : null,
    })).filter((section) => section.doc?.body);
  } catch {
    return [];
  }
}

/**
 * Whether a highlight may be painted in the section at `sectionHref`: a highlight that records its
 * section belongs there only (the same words elsewhere in the book are not it); one without a
 * recorded section, or a section whose href is unknown, is looked for by its text alone.
 */
export function belongsToSection(record, sectionHref) {
  const own = bareHref(record?.epubHref);
  const shown = bareHref(sectionHref);
  if (!own || !shown) return true;
  return own === shown || own.endsWith(`/${shown}`) || shown.endsWith(`/${own}`);
}

/** Repaints every rendered EPUB section with the open book's highlights (no page test). */
export function reapplyEpubHighlights(s = state) {
  if (!s.epubRendition || s.fileType !== 'epub') return;
  rekeyOpenBook(s);
  const key = getCurrentBookKey(s);
  const records = [...s.highlights.filter((record) => inOpenScope(record, key)), ...receivedForPaint()];
  if (!records.length) return;
  for (const { doc, href } of epubSections(s)) {
    const rendered = doc.body.innerText || doc.body.textContent || '';
    for (const record of records) {
      const text = typeof record?.text === 'string' ? record.text : '';
      if (!belongsToSection(record, href)) continue;
      if (text.length < MIN_PAINTED_LENGTH || !rendered.includes(text.slice(0, EPUB_PRETEST_LENGTH))) continue;
      try {
        highlightTextInDoc(doc, text, normalColor(record.color), record.id);
      } catch (err) {
        console.warn('EPUB highlight could not be painted:', err);
      }
    }
  }
}

export const EPUB_REPAINT_DEBOUNCE_MS = 250;

/** For the renderer's `rendered` events: several follow one section change, one repaint follows. */
export const debouncedReapplyEpubHighlights = debounce(() => reapplyEpubHighlights(), EPUB_REPAINT_DEBOUNCE_MS);

// ── Restyling and unpainting ────────────────────────────────────────────────────────────────────

function restyleMarksIn(root, forEpub, s) {
  const byIdText = new Map(s.highlights.map((record) => [String(record?.id), record]));
  for (const mark of root.querySelectorAll('mark[data-tavro-hl]')) {
    const record = byIdText.get(mark.getAttribute('data-tavro-hl'));
    if (record) mark.setAttribute('style', buildMarkCSS(normalColor(record.color), forEpub));
  }
}

/** Gives every painted mark the current style: main document, then each EPUB section. */
export function restyleAllMarks(s = state) {
  try {
    restyleMarksIn(document, false, s);
  } catch (err) {
    console.warn('restyling marks failed:', err);
  }
  for (const doc of epubSectionDocuments(s)) {
    try {
      restyleMarksIn(doc, true, s);
    } catch (err) {
      console.warn('restyling EPUB marks failed:', err);
    }
  }
}

/**
 * Replaces each `mark` that `chosen` accepts by its own children and joins the text it had split,
 * so that the container is as it was before the paint. Search marks are never chosen.
 */
function unwrapMarks(root, chosen) {
  for (const mark of Array.from(root.querySelectorAll('mark'))) {
    if (!chosen(mark)) continue;
    const parent = mark.parentNode;
    if (!parent) continue;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    parent.removeChild(mark);
    parent.normalize();
  }
}

function unwrapMarksOf(root, id) {
  const wanted = String(id);
  unwrapMarks(root, (mark) => mark.getAttribute('data-tavro-hl') === wanted);
}

/** Removes the marks of highlight `id` from wherever the open document shows them. */
export function unpaintHighlight(id, s = state) {
  if (s.fileType === 'epub') {
    for (const doc of epubSectionDocuments(s)) unwrapMarksOf(doc, id);
  } else if (s.fileType === 'pdf') {
    for (const layer of document.querySelectorAll('.pdf-text-layer')) unwrapMarksOf(layer, id);
  } else if (isTextPaged(s)) {
    const viewer = byId('txt-viewer');
    if (viewer) unwrapMarksOf(viewer, id);
  }
}

// ── After a load ────────────────────────────────────────────────────────────────────────────────

/** Lists and paints the open book's annotations once its loader has finished. */
export function restoreHighlights(s = state) {
  rekeyOpenBook(s);
  renderNotesList();
  callAnnotationNeighbour('renderBookmarks');
  if (s.fileType === 'epub' && s.epubRendition) {
    setTimeout(() => reapplyEpubHighlights(s), EPUB_RESTORE_DELAY_MS);
  } else if (isTextPaged(s)) {
    setTimeout(() => repaintTextViewer(s), TXT_RESTORE_DELAY_MS);
  }
  callAnnotationNeighbour('renderMarginMarks');
}
