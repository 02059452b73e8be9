// The page's ways of choosing a document (the Open buttons, the hidden file input, a drop on the
// page), each handing the chosen file to `loadFile`. The reading surface's switch is in
// reading-surface.js, which `loadFile` uses too.

import { parseExtensionList } from './file-types.js';
import { pickFileThrough } from './native-picker.js';
import { neighbour } from './neighbours.js';
import { loadFile } from './load-file.js';

/**
 * The native open dialog, then the chosen file read into a file object; null when cancelled.
 * The library's storage adapter takes this over when it provides `TavroFiles.openPicker`.
 */
export async function openPicker({ filters } = {}) {
  const custom = globalThis.window?.TavroFiles?.openPicker;
  if (typeof custom === 'function') return custom({ filters });
  const native = globalThis.window?.TavroNative;
  if (!native) return null;
  return pickFileThrough(native, filters);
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

/** Listens for files dropped on the page itself. */
export function initOpenUI(target = document) {
  target.addEventListener('dragover', allowFileDrop);
  target.addEventListener('drop', handleDrop);
}
