// What the page shows again after a merge: each name is one part of the merged state, repainted by
// its owner. The merge calls these by name, so its tests can leave the page out.

import { setTheme, syncTypographyControls } from '../shell/appearance.js';
import { initHlLabels } from '../annotations/labels.js';
import { setHlStyle } from '../annotations/style.js';
import { renderNotesPanel } from '../annotations/notes-panel.js';
import { renderBookmarks } from '../annotations/bookmarks.js';
import { initCoverMode } from '../library-view/cover-mode.js';
import { initStripSetting } from '../reader/reading-strip-ui.js';
import { updateStorageUI } from '../library/save-prompt.js';
import { updateReadlistCount } from '../library-view/reading-list.js';
import { updateLibraryCount } from '../library-view/operations.js';
import { refreshLibraryWindow } from '../library-view/refresh.js';

export const mergeDisplay = Object.freeze({
  labels: () => initHlLabels(),
  coverMode: () => initCoverMode(),
  readingStrip: () => initStripSetting(),
  theme: (theme) => setTheme(theme),
  typography: () => syncTypographyControls(),
  hlStyle: (style) => setHlStyle(style),
  storageMode: () => updateStorageUI(),
  readingList: () => updateReadlistCount(),
  library: () => {
    refreshLibraryWindow();
    return Promise.all([updateLibraryCount(), updateReadlistCount()]);
  },
  annotations: () => {
    renderNotesPanel();
    renderBookmarks();
  },
});
