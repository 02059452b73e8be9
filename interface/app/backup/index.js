// The backup file's set-up: the dialog's backdrop, and the import of a .tavro file that reaches the
// reader like a book. Importing this module does nothing by itself.

import { provideNeighbour } from '../documents/neighbours.js';
import { buildTavroBackup } from './build.js';
import { applyTavroData } from './merge.js';
import {
  openTavroBackup,
  closeTavroBackup,
  setBackupStatus,
  tavroExport,
  tavroImportPick,
  tavroImportFile,
  importTavroFile,
  bindBackupDialog,
  finishInterruptedImport,
} from './dialog.js';
import { settingsRestored } from '../shell/startup.js';
import { TAVRO_FORMAT_VERSION } from './format.js';

/** Names the page's markup and the cloud-sync script reach on the window. */
export const BACKUP_PAGE_NAMES = Object.freeze({
  TAVRO_FORMAT_VERSION,
  // The backup document's one writer and one reader; cloud sync calls both by name.
  buildTavroBackup: () => buildTavroBackup(),
  applyTavroData: (doc, options) => applyTavroData(doc, options),
  openTavroBackup,
  closeTavroBackup,
  setBackupStatus: (msg, isError) => setBackupStatus(msg, isError),
  tavroExport: () => tavroExport(),
  tavroImportPick,
  tavroImportFile: (event) => tavroImportFile(event),
});

export function initBackup() {
  bindBackupDialog();
  provideNeighbour('importTavroFile', (file) => importTavroFile(file));
  // An import the previous run did not live to finish is finished now.
  Promise.resolve(settingsRestored)
    .then(() => finishInterruptedImport())
    .catch((err) => console.warn('finishing an interrupted import failed:', err));
}
