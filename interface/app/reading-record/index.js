// The reading record's set-up: reading sessions for the shell's post-load update, the reader's reset
// and page turns; the resumption card and the sample offer as start-up steps; printing, the
// annotation export and the two PDF reports by name.
// Importing this module does nothing by itself.
import { provide } from '../shell/providers.js';
import { registerStartupStep, onSettingsRestored } from '../shell/startup.js';
import { provideNeighbour } from '../documents/neighbours.js';
import { connectNeighbour } from '../reader/neighbours.js';
import { startSession, endSession, recordPageTurn, onSessionsChanged } from './sessions.js';
import { renderSessionList, loadSessions, toggleSessionsPanel } from './session-list.js';
import { showResumptionCard, dismissResumption, bindResumptionCard } from './resumption.js';
import { maybeShowSampleOffer, loadSampleText } from './sample-offer.js';
import { printBook, _printViaOS } from './print.js';
import { _buildTextPdfBytes } from './text-pdf.js';
import { openExport, setExportFormat, buildExportText, copyExport, downloadExport, closeExport } from './export-dialog.js';
import { copyFallback } from './clipboard.js';
import { generateReadingReport } from './reading-report.js';
import { generateAnnotationReport } from './annotation-report.js';

/** Names the page's markup and the other page scripts reach on the window. */
export const READING_RECORD_PAGE_NAMES = Object.freeze({
  startSession,
  endSession,
  recordPageTurn,
  loadSessions,
  renderSessionList,
  toggleSessionsPanel,
  showResumptionCard,
  dismissResumption,
  maybeShowSampleOffer,
  loadSampleText,
  printBook,
  _printViaOS,
  _buildTextPdfBytes,
  openExport,
  setExportFormat,
  buildExportText,
  copyExport,
  downloadExport,
  closeExport,
  copyFallback,
  // Called from the menu without arguments; the report operations take test seams otherwise.
  generateReadingReport: () => generateReadingReport(),
  generateAnnotationReport: () => generateAnnotationReport(),
});

export function initReadingRecord(doc = globalThis.document) {
  onSessionsChanged(() => loadSessions());
  provide('startSession', () => startSession());
  provideNeighbour('endSession', () => endSession());
  provideNeighbour('loadSessions', loadSessions);
  connectNeighbour('recordPageTurn', () => recordPageTurn());
  registerStartupStep('showResumptionCard', () => showResumptionCard());
  registerStartupStep('maybeShowSampleOffer', () => maybeShowSampleOffer());
  bindResumptionCard(doc);
  // Stored sessions are in local storage once the settings have been restored from the host.
  onSettingsRestored(() => loadSessions());
}
