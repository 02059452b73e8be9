// The application menu behind the header's menu button: opening and closing it, and keeping its
// items in step with whether a document is open and whether it is in the library. The items
// themselves call their operations from the page's markup.

import { state, isDocumentOpen } from './state.js';
import { THEMES, setTheme } from './appearance.js';
import { pageOperation } from './page-operations.js';

/** Items that act on the open document and are disabled while none is open. */
export const DOCUMENT_MENU_ITEMS = Object.freeze(['menu-export', 'menu-export-tvb', 'menu-download', 'menu-print', 'menu-share']);

const byId = (id) => globalThis.document?.getElementById(id) ?? null;

/** The current theme as named by the root element (`data-theme` is empty for light). */
export function currentTheme(doc = globalThis.document) {
  return doc?.documentElement.getAttribute('data-theme') || 'light';
}

function capitalised(word) {
  return word.charAt(0).toUpperCase() + word.slice(1);
}

export function updateMenuState() {
  const open = isDocumentOpen(state);
  const inLibrary = Boolean(state._libId);
  const saveRow = byId('menu-save-lib');
  if (saveRow) {
    saveRow.style.display = inLibrary ? 'none' : '';
    saveRow.classList.toggle('disabled', !open);
    // Greyed is not enough: a disabled row must not be reachable by keyboard either.
    for (const button of saveRow.querySelectorAll('button')) button.disabled = !open;
  }
  for (const id of DOCUMENT_MENU_ITEMS) {
    const item = byId(id);
    if (!item) continue;
    item.disabled = !open;
    item.classList.toggle('disabled', !open);
  }
  const saveButton = byId('btn-add-lib');
  if (saveButton) saveButton.style.display = open && !inLibrary ? '' : 'none';
  const themeLabel = byId('menu-theme-label');
  if (themeLabel) themeLabel.textContent = `Theme: ${capitalised(currentTheme())}`;
}

export function isMenuOpen() {
  return Boolean(byId('app-menu')?.classList.contains('open'));
}

export function toggleMenu() {
  const menu = byId('app-menu');
  if (!menu) return;
  const open = menu.classList.toggle('open');
  byId('menu-btn')?.classList.toggle('menu-open', open);
  updateMenuState();
  if (open) pageOperation('updateStorageUI')();
}

export function closeMenu() {
  byId('app-menu')?.classList.remove('open');
  byId('menu-btn')?.classList.remove('menu-open');
}

/** The theme after `theme` in the cycle light → sepia → dark → light. */
export function nextTheme(theme) {
  const at = THEMES.indexOf(theme);
  return THEMES[(at + 1) % THEMES.length];
}

export function cycleThemeFromMenu() {
  const theme = nextTheme(currentTheme());
  const swatch = globalThis.document?.querySelector(`.theme-swatch[data-theme-value="${theme}"]`) ?? null;
  setTheme(theme, swatch);
  updateMenuState();
}

function inside(node, element) {
  return Boolean(element && node && element.contains(node));
}

/** Closes the menu on any click outside both the menu and its button; follows document opening. */
export function initMenu(doc = globalThis.document) {
  if (!doc || doc._tavroMenuBound) return;
  doc._tavroMenuBound = true;
  doc.addEventListener('click', (event) => {
    if (!isMenuOpen()) return;
    if (inside(event.target, byId('app-menu')) || inside(event.target, byId('menu-btn'))) return;
    closeMenu();
  });
}
