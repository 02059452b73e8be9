// The folder controls of the library window: the move menu of a card's right-click, the sections
// as drop targets for dragged cards, and the inline rename of a folder's name. Names are set as
// text; every handler holds the id or name it acts on.

import { showInlineInput } from '../shell/dialogs.js';
import { el } from './elements.js';
import { getFolderList, libMoveBookToFolder, doRenameFolder } from './folders.js';
import { handleMenuKey, giveFocusBack } from './menu-keys.js';

export const MOVE_MENU_ID = 'folder-move-menu';
const MENU_WIDTH_ROOM = 180;
const MENU_HEIGHT_ROOM = 200;
const CLOSE_LISTENER_DELAY_MS = 10;

function menuRow(className, text, onChoose) {
  const row = el('button', `folder-move-row ${className}`.trim());
  row.type = 'button';
  row.append(el('span', 'folder-move-text', text));
  row.addEventListener('click', (event) => {
    event.stopPropagation();
    closeMoveMenu();
    onChoose();
  });
  return row;
}

export function closeMoveMenu() {
  const menu = document.getElementById(MOVE_MENU_ID);
  if (!menu) return;
  // The focus goes back to where it was when the menu opened, when the menu held it.
  const held = menu.contains(document.activeElement) || document.activeElement === document.body;
  menu.remove();
  if (held) giveFocusBack(menu._opener);
}

/** Opens the move menu for a book at the pointer (window pixels), kept inside the window. */
export function showMoveToFolderMenu(bookId, x, y, { move = libMoveBookToFolder, folders = getFolderList, prompt = showInlineInput } = {}) {
  closeMoveMenu();
  const menu = el('div', 'folder-move-menu');
  menu.id = MOVE_MENU_ID;
  menu.setAttribute('role', 'menu');
  menu._opener = document.activeElement;
  const rows = () => [...menu.querySelectorAll('.folder-move-row')];
  menu.addEventListener('keydown', (event) => handleMenuKey(event, menu, rows, closeMoveMenu));
  const width = globalThis.innerWidth || 1024;
  const height = globalThis.innerHeight || 768;
  menu.style.left = `${Math.max(0, Math.min(Number(x) || 0, width - MENU_WIDTH_ROOM))}px`;
  menu.style.top = `${Math.max(0, Math.min(Number(y) || 0, height - MENU_HEIGHT_ROOM))}px`;
  menu.append(el('div', 'folder-move-heading', 'Move to folder'));
  for (const name of folders()) {
    const row = menuRow('folder-move-folder', name, () => move(bookId, name));
    row.prepend(el('span', 'folder-move-icon', '📁'));
    menu.append(row);
  }
  menu.append(el('div', 'folder-move-rule'));
  menu.append(
    menuRow('folder-move-new', 'New folder…', () =>
      prompt('New folder name:', '', (name) => {
        if (name) move(bookId, name);
      }),
    ),
  );
  menu.append(menuRow('folder-move-none', 'No folder', () => move(bookId, null)));
  document.body.appendChild(menu);
  rows()[0]?.focus({ preventScroll: true });
  // The next click anywhere closes this menu (the opening click has already ended by then).
  setTimeout(() => {
    if (menu.isConnected) menu.ownerDocument.addEventListener('click', () => menu.isConnected && closeMoveMenu(), { once: true });
  }, CLOSE_LISTENER_DELAY_MS);
  return menu;
}

/** Makes a section accept dropped cards: the dropped book is filed under the section's name. */
export function makeFolderDropTarget(sectionEl, folderName, { move = libMoveBookToFolder } = {}) {
  if (!sectionEl) return;
  sectionEl.addEventListener('dragover', (event) => {
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = 'move';
    sectionEl.classList.add('folder-drag-target');
  });
  sectionEl.addEventListener('dragleave', (event) => {
    // Moving between the section's own children is no leaving.
    if (event.relatedTarget && sectionEl.contains(event.relatedTarget)) return;
    sectionEl.classList.remove('folder-drag-target');
  });
  sectionEl.addEventListener('drop', (event) => {
    event.preventDefault();
    event.stopPropagation();
    sectionEl.classList.remove('folder-drag-target');
    const bookId = event.dataTransfer?.getData('bookId');
    if (bookId) move(bookId, folderName);
  });
}

/** Turns a folder's name into a text field; leaving the field renames the folder. */
export function libInlineRenameFolder(nameEl, oldName, { rename = doRenameFolder } = {}) {
  if (!nameEl || nameEl.querySelector('input')) return;
  const shown = nameEl.textContent;
  const input = el('input', 'folder-rename-input');
  input.type = 'text';
  input.value = shown;
  input.setAttribute('aria-label', 'Folder name');
  let cancelled = false;
  const stop = (event) => event.stopPropagation();
  input.addEventListener('click', stop);
  input.addEventListener('dblclick', stop);
  input.addEventListener('mousedown', stop);
  input.addEventListener('keyup', stop);
  input.addEventListener('keypress', stop);
  input.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      input.blur();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancelled = true;
      input.blur();
    }
  });
  input.addEventListener(
    'blur',
    () => {
      const text = input.value.trim();
      nameEl.textContent = cancelled || !text ? shown : text;
      if (!cancelled && text && text !== oldName) rename(oldName, text);
    },
    { once: true },
  );
  nameEl.replaceChildren(input);
  input.focus();
  input.select();
}
