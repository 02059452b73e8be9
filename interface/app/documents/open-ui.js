// The page's ways of choosing a document (the Open buttons, the hidden file input, a drop on the
// page) and the switch of the reading surface between PDF pages, EPUB sections and text pages.

import { state } from '../shell/state.js';
import { parseExtensionList } from './file-types.js';
import { neighbour } from './neighbours.js';
import { loadFile } from './load-file.js';

const PICKER_EXTENSIONS = Object.freeze([
  'pdf', 'epub', 'txt', 'doc', 'docx', 'mobi', 'azw', 'azw3', 'fb2', 'cbz', 'html', 'htm', 'md', 'tvb', 'tavro',
]);

const TYPOGRAPHY_TIP_PDF = 'Typography (theme only — PDF text is part of the page image)';
const TYPOGRAPHY_TIP_TEXT = 'Typography — font, size, line spacing';

function byId(id) {
  return document.getElementById(id);
}

/** Shows the empty reader's prompt again (after a failed open). */
export function showDropZone() {
  byId('drop-zone')?.classList.remove('hidden');
}

/**
 * The native open dialog, then the chosen file read into a file object; null when cancelled.
 * The library's storage adapter takes this over when it provides `TavroFiles.openPicker`.
 */
export async function openPicker({ filters } = {}) {
  const custom = globalThis.window?.TavroFiles?.openPicker;
  if (typeof custom === 'function') return custom({ filters });
  const native = globalThis.window?.TavroNative;
  if (!native) return null;
  const chosen = await native.openDialog({
    multiple: false,
    directory: false,
    filters: filters ?? [{ name: 'Books', extensions: [...PICKER_EXTENSIONS] }],
  });
  const path = Array.isArray(chosen) ? chosen[0] : chosen;
  if (!path) return null;
  const bytes = await native.readFile(path);
  const name = String(path).split(/[\\/]/).pop();
  const kept = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const file = new File([kept], name);
  Object.defineProperty(file, '_nativePath', { value: path, enumerable: true });
  // Kept beside the file: opening it then needs no read back (see load-file.js).
  Object.defineProperty(file, '_readBytes', { value: kept });
  return file;
}

// A failure of the dialog or of the read shows nothing: the user simply sees no book open.
function pickAndOpen(options) {
  return openPicker(options)
    .then((file) => {
      if (file) loadFile(file);
    })
    .catch((err) => console.warn('open dialog failed:', err));
}

/** The header's Open button and the drop zone's "Open any file". */
export function openFileFromButton() {
  return pickAndOpen();
}

/** A format button of the drop zone: `exts` is a comma list such as ".mobi,.azw,.azw3". */
export function openFileOfType(exts) {
  return pickAndOpen({ filters: [{ name: 'Books', extensions: parseExtensionList(exts) }] });
}

/**
 * The hidden file input's change handler. A pick the library asked for (a record kept by location
 * only) resumes at the record's page and is remembered under the record's id for this run.
 */
export async function handleFileSelect(event) {
  const input = event?.target;
  const file = input?.files?.[0];
  if (!file) return;
  // Let the same file be chosen again later.
  if (input) input.value = '';
  // A pending library record is linked only when the picked file really is its book.
  await neighbour('takePendingSelection')(file);
  loadFile(file);
}

function carriesFiles(event) {
  return Array.from(event?.dataTransfer?.types ?? []).includes('Files');
}

/** The page's drop handler; a drop without files (a library card onto a folder) is not ours. */
export function handleDrop(event) {
  const file = event?.dataTransfer?.files?.[0];
  if (!file) return;
  event.preventDefault();
  loadFile(file);
}

function allowFileDrop(event) {
  if (carriesFiles(event)) event.preventDefault();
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

/** Listens for files dropped on the page itself. */
export function initOpenUI(target = document) {
  target.addEventListener('dragover', allowFileDrop);
  target.addEventListener('drop', handleDrop);
}
