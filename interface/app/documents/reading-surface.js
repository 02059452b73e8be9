// The switch of the reader's surface: the empty reader's drop zone, and the reading surface of the
// open book (PDF pages, EPUB sections or text pages) with the toolbar controls that follow it. Both
// the single way in (`loadFile`) and the loaders use it, so it stands below them and imports neither.

const TYPOGRAPHY_TIP_PDF = 'Typography (theme only — PDF text is part of the page image)';
const TYPOGRAPHY_TIP_TEXT = 'Typography — font, size, line spacing';

function byId(id) {
  return document.getElementById(id);
}

/** Shows the empty reader's prompt again (after a failed open). */
export function showDropZone() {
  byId('drop-zone')?.classList.remove('hidden');
}

/** Switches the reading surface; `mode` is "pdf", "epub" or "txt" (every other kind reads as txt). */
export function showReaderMode(mode) {
  const epub = byId('epub-container');
  const txt = byId('txt-viewer');
  const area = byId('canvas-area');
  if (epub) epub.style.display = mode === 'epub' ? 'block' : 'none';
  if (txt) txt.style.display = mode === 'txt' ? 'block' : 'none';
  if (mode === 'pdf') area?.querySelectorAll('.pdf-page-wrap').forEach((el) => el.remove());
  if (area) {
    area.style.padding = mode === 'pdf' ? '' : '0';
    area.style.overflow = mode === 'epub' ? 'hidden' : 'auto';
    area.style.alignItems = mode === 'pdf' ? '' : 'stretch';
  }
  const controls = byId('pdf-view-controls');
  if (controls) controls.style.display = mode === 'pdf' ? '' : 'none';
  const typography = byId('type-drawer-btn');
  if (typography) {
    typography.style.opacity = mode === 'pdf' ? '0.4' : '1';
    typography.dataset.tip = mode === 'pdf' ? TYPOGRAPHY_TIP_PDF : TYPOGRAPHY_TIP_TEXT;
  }
  byId('font-family-row')?.classList.toggle('disabled', mode === 'pdf');
  const hint = byId('font-family-hint');
  if (hint) hint.style.display = mode === 'pdf' ? '' : 'none';
}
