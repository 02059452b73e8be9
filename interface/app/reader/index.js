// The reading view's set-up: the text drawer and the viewer's link handling, the operations the
// shell calls by name, the reading strip and the open-book tabs with their start-up steps, and the
// loaders of the text-shown kinds. Listeners only; nothing stored.

import { provide } from '../shell/providers.js';
import { registerLoader } from '../documents/loaders.js';
import { loadTxtFile } from '../documents/txt/txt-loader.js';
import { loadDocxFile } from '../documents/docx/docx-loader.js';
import { initTextView, renderTxtPage } from './text-view.js';
import { updateProgress, flushPendingPositionSave, watchAreaWidthForFit } from './navigation-ui.js';
import { provideNeighbour } from '../documents/neighbours.js';
import { registerStartupStep } from '../shell/startup.js';
import { connectNeighbour } from './neighbours.js';
import {
  buildReadingStrip,
  clearReadingStrip,
  updateReadingStripActive,
  setReadingStrip,
  initStripSetting,
} from './reading-strip-ui.js';
import { currentBookKey } from './open-tabs.js';
import {
  registerOpenTab,
  persistTabs,
  loadTabsFromStorage,
  renderTabStrip,
  switchToTab,
  closeTab,
  openTabsSnapshot,
} from './open-tabs-ui.js';

/** Names the page's markup (the menu's strip buttons) and the other page scripts reach. */
export const READER_PAGE_NAMES = Object.freeze({
  buildReadingStrip,
  clearReadingStrip,
  updateReadingStripActive,
  setReadingStrip,
  initStripSetting,
  currentBookKey: () => currentBookKey(),
  registerOpenTab,
  persistTabs,
  loadTabsFromStorage,
  renderTabStrip,
  switchToTab,
  closeTab,
  openTabsSnapshot,
});

export function initReader() {
  initTextView();
  provide('renderTxtPage', renderTxtPage);
  provide('updateProgress', updateProgress);
  provide('buildReadingStrip', buildReadingStrip);
  provide('clearReadingStrip', clearReadingStrip);
  provide('registerOpenTab', registerOpenTab);
  connectNeighbour('updateReadingStripActive', updateReadingStripActive);
  registerStartupStep('initStripSetting', () => initStripSetting());
  registerStartupStep('loadTabsFromStorage', () => loadTabsFromStorage());
  // The reader's reset writes a pending position before the book it belongs to is closed.
  provideNeighbour('flushPendingPositionSave', flushPendingPositionSave);
  registerLoader('txt', loadTxtFile);
  registerLoader('docx', loadDocxFile);
  watchAreaWidthForFit();
}
