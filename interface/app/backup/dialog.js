// The backup dialog: export of the whole library as a .tavro file, import of one (from the dialog's
// chooser, or a .tavro file opened like a book: picked, dropped or given at launch), and the status
// line through which both report.

import { showConfirm } from '../shell/dialogs.js';
import { offerDownload } from '../shell/download.js';
import { notify } from '../shell/notices.js';
import { failureText } from '../library/page-calls.js';
import { buildTavroBackup } from './build.js';
import { applyTavroData } from './merge.js';
import { keepPendingImport, dropPendingImport, takePendingImport, setAsidePendingImport, MAX_IMPORT_TRIES, PENDING_IMPORT_STORE } from './pending-import.js';
import {
  BACKUP_MEDIA_TYPE,
  BackupFormatError,
  MAX_BACKUP_BYTES,
  TOO_LARGE,
  backupFileName,
  exportSummary,
  parseBackupText,
  restoreSummary,
  serialiseBackup,
} from './format.js';

export const MODAL_ID = 'tavro-backup-modal';
export const READY_TEXT = 'Ready — click Export to download your .tavro file';

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

/** One line in the dialog's status line; `isError` draws it in the alert colours. */
export function setBackupStatus(msg, isError = false) {
  const line = byId('backup-status');
  if (!line) return;
  line.textContent = msg;
  line.classList.toggle('error', Boolean(isError));
}

export function openTavroBackup() {
  const modal = byId(MODAL_ID);
  if (!modal) {
    notify('Backup & restore is not available in this build');
    return;
  }
  modal.classList.add('open');
  setBackupStatus(READY_TEXT);
  const refreshCloud = globalThis.window?.tavroCloudRefreshUI;
  if (typeof refreshCloud === 'function') {
    try {
      Promise.resolve(refreshCloud()).catch((err) => console.warn('cloud sync display failed:', err));
    } catch (err) {
      console.warn('cloud sync display failed:', err);
    }
  }
}

export function closeTavroBackup() {
  byId(MODAL_ID)?.classList.remove('open');
}

const defaults = () => ({
  build: () => buildTavroBackup(),
  apply: (doc, options) => applyTavroData(doc, options),
  keepPending: (text, name, tries) => keepPendingImport(text, name, tries),
  dropPending: () => dropPendingImport(),
  takePending: () => takePendingImport(),
  setAside: (pending) => setAsidePendingImport(pending),
  open: () => openTavroBackup(),
  notify,
  offer: offerDownload,
  status: setBackupStatus,
  confirm: showConfirm,
});

/** The dialog's "Export .tavro". */
export async function tavroExport(deps = {}) {
  const d = { ...defaults(), ...deps };
  d.status('Gathering data…');
  try {
    const doc = await d.build();
    const text = serialiseBackup(doc);
    d.offer(text, backupFileName(doc.exportedAt), BACKUP_MEDIA_TYPE);
    d.status(exportSummary(doc));
    return true;
  } catch (err) {
    console.error('backup export failed:', err);
    d.status(`Export failed: ${failureText(err) || 'unknown error'}`, true);
    return false;
  }
}

async function fileText(file) {
  if (typeof file.text === 'function') return file.text();
  return new TextDecoder('utf-8').decode(await file.arrayBuffer());
}

let importing = false;

/**
 * Reads, checks and merges one backup file, reporting in the status line. Resolves to the
 * `RestoreCounts`, or null when nothing was merged. A file that is too large, not JSON, not a
 * backup or from a newer version changes nothing.
 */
export async function runTavroImport(file, deps = {}) {
  const d = { ...defaults(), ...deps };
  if (importing) {
    d.status('An import is already running — wait for it to finish', true);
    return null;
  }
  importing = true;
  let pending = false;
  const dropMarker = async () => {
    if (!pending) return;
    pending = false;
    await d.dropPending().catch((err) => console.warn('interrupted-import marker not removed:', err));
  };
  try {
    d.status('Reading file…');
    if (Number(file?.size) > MAX_BACKUP_BYTES) throw new BackupFormatError(TOO_LARGE, { asFailure: true });
    const text = await fileText(file);
    const doc = parseBackupText(text);
    // Kept on disk until the merge has ended, so that a merge the process does not live to finish
    // is run again at the next start rather than left half done.
    try {
      await d.keepPending(text, file?.name);
      pending = true;
    } catch (err) {
      // Without the marker the merge still runs; only its finishing after a crash is lost.
      console.warn('interrupted-import marker not kept:', err);
    }
    const counts = await d.apply(doc, { mode: 'import' });
    // The marker goes before the result shows, so that a window closed at once leaves none behind.
    await dropMarker();
    d.status(restoreSummary(counts, doc.exportedAt));
    return counts;
  } catch (err) {
    await dropMarker();
    if (!(err instanceof BackupFormatError)) console.error('backup import failed:', err);
    const text = failureText(err) || 'unknown error';
    const verdict = err instanceof BackupFormatError && !err.asFailure;
    d.status(verdict ? text : `Import failed: ${text}`, true);
    return null;
  } finally {
    importing = false;
  }
}

/** What the user is told of a backup whose merge never ended; `kept` names its copy. */
export function givenUpNotice(name, kept) {
  return `The backup "${name}" could not be imported: its merge stopped ${MAX_IMPORT_TRIES} times before it ended. Its copy is kept as ${kept} in the program's data folder`;
}

/**
 * At start: an import cut off in an earlier run (the process ended midway) is merged again from the
 * text kept for it, in the backup dialog, which says so; the merge adds only what is still missing.
 * One cut off MAX_IMPORT_TRIES times is not merged again: its copy is set aside and the user is
 * told which backup it was and where its copy is.
 */
export async function finishInterruptedImport(deps = {}) {
  const d = { ...defaults(), ...deps };
  let pendingImport = null;
  try {
    pendingImport = await d.takePending();
  } catch (err) {
    console.warn('interrupted import not read:', err);
  }
  if (!pendingImport) return null;
  d.open();
  if (pendingImport.tries >= MAX_IMPORT_TRIES) {
    try {
      const kept = await d.setAside(pendingImport);
      const notice = givenUpNotice(pendingImport.name, kept);
      d.status(notice, true);
      d.notify(notice);
    } catch (err) {
      console.warn('interrupted import not set aside:', err);
      const notice = `The backup "${pendingImport.name}" could not be imported: its merge stopped ${MAX_IMPORT_TRIES} times before it ended; its copy stays in ${PENDING_IMPORT_STORE} and is not merged again`;
      d.status(notice, true);
      d.notify(notice);
    }
    return null;
  }
  d.notify(`Finishing the backup import "${pendingImport.name}" that was interrupted…`);
  const file = { name: pendingImport.name, size: pendingImport.text.length, text: async () => pendingImport.text };
  // This merge counts as one more try on the same copy.
  const keepPending = (text, name) => d.keepPending(text, name, pendingImport.tries + 1);
  const counts = await runTavroImport(file, { ...d, keepPending });
  if (counts) d.notify(`Backup import "${pendingImport.name}" finished after the interruption`);
  return counts;
}

/** The dialog's "Import .tavro": opens its chooser. */
export function tavroImportPick() {
  const input = byId('tavro-import-input');
  if (!input) {
    setBackupStatus('Import is not available in this build', true);
    return;
  }
  input.click();
}

/** The chooser's change handler. */
export async function tavroImportFile(event, deps = {}) {
  const input = event?.target;
  const file = input?.files?.[0];
  if (!file) return null;
  try {
    return await runTavroImport(file, deps);
  } finally {
    // Choosing the same file again starts a new import.
    if (input) input.value = '';
  }
}

/**
 * A .tavro file opened like a book (the open dialog, a drop, the command line): the dialog opens
 * and, once the user agrees, the file is merged. The book that is open stays open.
 */
export function importTavroFile(file, deps = {}) {
  const d = { ...defaults(), ...deps };
  openTavroBackup();
  return new Promise((resolve) => {
    const layer = d.confirm(
      `Restore the backup "${file?.name ?? ''}"? Its books, annotations, lists and settings are merged into yours; nothing is removed.`,
      () => runTavroImport(file, d).then(resolve),
      { confirmLabel: 'Restore' },
    );
    // Cancelling leaves the dialog open at its ready line.
    layer?.querySelector?.('.modal-btn-secondary')?.addEventListener('click', () => resolve(null));
  });
}

/** Binds the dialog's backdrop: a click beside the box closes it. */
export function bindBackupDialog() {
  const modal = byId(MODAL_ID);
  if (!modal || modal.dataset.bound) return;
  modal.dataset.bound = '1';
  modal.addEventListener('click', (event) => {
    if (event.target === modal) closeTavroBackup();
  });
}
