// The library view's set-up: builds the window's structure, connects the operations' refresh to
// the window's render and registers the header count as a start-up step. Importing does nothing.

import { registerStartupStep } from '../shell/startup.js';
import { renderLibrary, buildSection, defaultCardActions } from './render.js';
import { buildLibraryWindow, toggleLibrary, closeLibrary, setLibView, setLibGrouped, switchLibTab, libAddFile } from './window.js';
import { setLibraryRefresh, deleteFromLibrary, clearLibrary, libEditCustomCover, updateLibraryCount } from './operations.js';
import { buildGridCard, buildListItem } from './cards.js';
import { timeAgo } from './labels.js';
import { assignBookTheme, THEME_FOLDER_CLASS } from './themes.js';
import { diagLibrary } from './diagnostics.js';

/** Names the page's markup and the other page scripts reach on the window. */
export const LIBRARY_VIEW_PAGE_NAMES = Object.freeze({
  toggleLibrary,
  closeLibrary,
  renderLibrary,
  setLibView,
  setLibGrouped,
  switchLibTab,
  libAddFile,
  buildSection,
  buildGridCard: (record) => buildGridCard(record, defaultCardActions()),
  buildListItem: (record) => buildListItem(record, defaultCardActions()),
  assignBookTheme,
  THEME_FOLDER_CLASS,
  deleteFromLibrary,
  clearLibrary,
  libEditCustomCover,
  updateLibraryCount,
  timeAgo,
  diagLibrary: () => diagLibrary({ refresh: () => renderLibrary() }),
});

export function initLibraryView() {
  buildLibraryWindow();
  setLibraryRefresh(() => renderLibrary());
  registerStartupStep('updateLibraryCount', () => updateLibraryCount());
}
