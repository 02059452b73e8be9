// The shell's page-wide set-up, run by the application script before the settings wait: listeners
// only, nothing that reads or writes a stored setting.

import { initTypeDrawer } from './appearance.js';
import { initPanelResizeObserver } from './layout.js';
import { initMenu } from './menu.js';
import { initPalette } from './palette.js';
import { initKeyboard } from './keyboard.js';

export function initShell() {
  initTypeDrawer();
  initPanelResizeObserver();
  initMenu();
  initPalette();
  initKeyboard();
}
