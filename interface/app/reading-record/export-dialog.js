// The annotation export dialog: the open book's highlights, notes and bookmarks in one of three
// formats, shown in a read-only text area, copied or saved as a file. The dialog's content is looked
// up by id each time, since the colour-label editor borrows the box and puts it back.
import { state } from '../shell/state.js';
import { notify } from '../shell/notices.js';
import { offerDownload } from '../shell/download.js';
import { getHlLabels, getCurrentBookKey } from '../annotations/records.js';
import { copyText } from './clipboard.js';
import { EXPORT_FORMATS, exportSet, exportText, exportTitle, exportFileName, exportDialogTitle } from './export-text.js';

export const NO_ANNOTATIONS_TEXT = 'No annotations for this book yet';

let exportFormat = 'md';

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

/** The remembered format (Markdown until another is chosen during this run). */
export function currentExportFormat() {
  return exportFormat;
}

function openBookSet(s = state) {
  return exportSet(s.highlights, s.bookmarks, getCurrentBookKey(s));
}

/** The export text of the open book in `fmt`. */
export function buildExportText(fmt, s = state) {
  const { highlights, bookmarks } = openBookSet(s);
  return exportText(fmt, { title: exportTitle(s), highlights, bookmarks, labels: getHlLabels(), nlp: s.nlp ?? null });
}

function markFormatButtons(fmt) {
  for (const each of EXPORT_FORMATS) byId(`export-fmt-${each}`)?.classList.toggle('active', each === fmt);
}

export function setExportFormat(fmt) {
  if (!EXPORT_FORMATS.includes(fmt)) return;
  exportFormat = fmt;
  markFormatButtons(fmt);
  const area = byId('export-text');
  if (area) area.value = buildExportText(fmt);
}

/** Opens the dialog for the open book, or says there is nothing to export. */
export function openExport() {
  const { highlights, bookmarks } = openBookSet();
  if (highlights.length === 0 && bookmarks.length === 0) {
    notify(NO_ANNOTATIONS_TEXT);
    return;
  }
  const title = byId('export-modal-title');
  if (title) title.textContent = exportDialogTitle(state);
  setExportFormat(exportFormat);
  byId('export-modal')?.classList.add('open');
}

export function closeExport() {
  byId('export-modal')?.classList.remove('open');
}

export function copyExport() {
  return copyText(byId('export-text')?.value ?? '');
}

/** Saves the shown text as a file through the web view's download handling. */
export function downloadExport() {
  const text = byId('export-text')?.value ?? '';
  if (!text) return;
  const fileName = exportFileName(state, exportFormat);
  offerDownload(text, fileName, exportFormat === 'csv' ? 'text/csv' : 'text/plain');
  notify(`Downloaded ${fileName}`);
}
