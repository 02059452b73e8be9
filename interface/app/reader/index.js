// The reading view's set-up: the text drawer and the viewer's link handling, the operations the
// shell calls by name, and the loaders of the text-shown kinds. Listeners only; nothing stored.

import { provide } from '../shell/providers.js';
import { registerLoader } from '../documents/loaders.js';
import { loadTxtFile } from '../documents/txt-loader.js';
import { loadDocxFile } from '../documents/docx-loader.js';
import { initTextView, renderTxtPage } from './text-view.js';
import { updateProgress, flushPendingPositionSave } from './navigation-ui.js';
import { provideNeighbour } from '../documents/neighbours.js';

export function initReader() {
  initTextView();
  provide('renderTxtPage', renderTxtPage);
  provide('updateProgress', updateProgress);
  // The reader's reset writes a pending position before the book it belongs to is closed.
  provideNeighbour('flushPendingPositionSave', flushPendingPositionSave);
  registerLoader('txt', loadTxtFile);
  registerLoader('docx', loadDocxFile);
}
