// The two marks a download leaves for its own book: `_autoSaveLocal` (save the whole file without
// the prompt) and `_pendingGbMeta` (the catalogue metadata for its record). They belong to the one
// downloaded file: opening any other file, or that file failing to open, drops them, so an
// unrelated book is never saved unasked or relabelled.
import { state } from '../shell/state.js';

/** Marks `file` as a download about to be opened; `meta` is its catalogue metadata or null. */
export function markDownload(file, meta = null, s = state) {
  s._autoSaveLocal = true;
  s._pendingGbMeta = meta;
  s._downloadFile = file;
}

export function dropDownloadMarks(s = state) {
  s._autoSaveLocal = false;
  s._pendingGbMeta = null;
  s._downloadFile = null;
}

/** An accepted open of `file`: the marks stay only when they are its own. */
export function keepMarksOnlyFor(file, s = state) {
  if (s._downloadFile !== file) dropDownloadMarks(s);
}

/** `file` was refused or failed to open: its own marks go. */
export function dropMarksOf(file, s = state) {
  if (s._downloadFile === file) dropDownloadMarks(s);
}

export function isDownloadedFile(file, s = state) {
  return Boolean(file) && s._downloadFile === file;
}
