// Hands the notes list, the bookmarks list, the margin marks and the tag prompt to the parts that
// call them by name: the shell (the Notes tab), the document loaders (margin marks after a PDF
// page), and the annotation code built before these views (highlighting, painting, saving).

import { provide } from '../shell/providers.js';
import { registerStartupStep } from '../shell/startup.js';
import { provideNeighbour } from '../documents/neighbours.js';
import { connectAnnotationNeighbour } from './neighbours.js';
import { renderNotesPanel, revealNote, initNotesPanel } from './notes-panel.js';
import { renderBookmarks } from './bookmarks.js';
import { renderMarginMarks } from './margin-marks.js';
import { buildTagPrompt, showTagPrompt } from './tag-prompt.js';
import { initHlLabels } from './labels.js';

function guarded(name, connect) {
  try {
    connect();
  } catch (err) {
    console.warn(`annotations: could not connect ${name}:`, err);
  }
}

export function connectAnnotationViews() {
  guarded('renderNotesPanel', () => provide('renderNotesPanel', () => renderNotesPanel()));
  guarded('renderBookmarks', () => connectAnnotationNeighbour('renderBookmarks', () => renderBookmarks()));
  guarded('renderMarginMarks', () => connectAnnotationNeighbour('renderMarginMarks', () => renderMarginMarks()));
  guarded('renderMarginMarks', () => provideNeighbour('renderMarginMarks', () => renderMarginMarks()));
  guarded('showTagPrompt', () => connectAnnotationNeighbour('showTagPrompt', (id) => showTagPrompt(id)));
  guarded('revealNote', () => connectAnnotationNeighbour('revealNote', (id) => revealNote(id)));
  guarded('initHlLabels', () => registerStartupStep('initHlLabels', initHlLabels));
  if (globalThis.document) {
    buildTagPrompt();
    initNotesPanel();
  }
}
