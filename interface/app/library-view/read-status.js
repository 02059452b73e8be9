// Reading status: the menu that sets a book's status from its pill, and the status filter bar of
// the Library tab. The filter (`libraryFilters.readStatus`) lasts for the run.

import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { libGet, libUpdate } from '../library/db.js';
import { failureText } from '../library/page-calls.js';
import { el } from './elements.js';
import { READ_STATUSES, READ_STATUS_META } from './status-pill.js';
import { libraryFilters } from './render.js';
import { updateReadlistCount } from './reading-list.js';
import { refreshLibraryWindow } from './refresh.js';
import { handleMenuKey, giveFocusBack } from './menu-keys.js';

export const STATUS_MENU_CLASS = 'lib-status-menu';
const MENU_GAP_PX = 4;

/** The menu's rows in order: {value, text}; the first removes the status. */
export const STATUS_MENU_ROWS = Object.freeze([
  { value: null, icon: '○', label: 'No tag' },
  ...READ_STATUSES.map((value) => ({ value, ...READ_STATUS_META[value] })),
].map(({ value, icon, label }) => Object.freeze({ value, label, text: `${icon}  ${label}` })));

export function normalStatus(value) {
  return READ_STATUSES.includes(value) ? value : null;
}

const defaults = () => ({
  libGet,
  libUpdate,
  notify,
  refresh: refreshLibraryWindow,
  updateCount: () => updateReadlistCount(),
});

/** Writes a book's status; resolves to true when stored. A failed write says so and shows nothing new. */
export async function setReadStatus(bookId, value, deps = {}) {
  const d = { ...defaults(), ...deps };
  const status = normalStatus(value);
  let stored;
  try {
    stored = await d.libUpdate(bookId, (current) => (current ? { ...current, readStatus: status } : null));
  } catch (err) {
    console.warn('reading status not stored:', err);
    d.notify(`Could not set the reading status — ${sanitizeErrMsg(failureText(err))}`);
    return false;
  }
  if (!stored) return false;
  d.refresh();
  d.updateCount();
  const row = STATUS_MENU_ROWS.find((r) => r.value === status);
  d.notify(status ? `Tagged: ${row.label}` : 'Tag removed');
  return true;
}

function closeStatusMenus() {
  for (const menu of document.querySelectorAll(`.${STATUS_MENU_CLASS}`)) menu._close?.() ?? menu.remove();
}

/** Opens the status menu under the clicked pill. */
export async function openReadStatusMenu(bookId, evt, deps = {}) {
  const d = { ...defaults(), ...deps };
  evt?.preventDefault?.();
  closeStatusMenus();
  const pill = evt?.currentTarget?.closest?.('.lib-status-pill') ?? evt?.target?.closest?.('.lib-status-pill');
  if (!pill) return null;
  const rect = pill.getBoundingClientRect();
  let record;
  try {
    record = await d.libGet(bookId);
  } catch (err) {
    console.warn('library record not read:', err);
    return null;
  }
  if (!record) return null;
  closeStatusMenus();
  const current = normalStatus(record.readStatus);

  const menu = el('div', STATUS_MENU_CLASS);
  menu.setAttribute('role', 'menu');
  menu.style.top = `${rect.bottom + MENU_GAP_PX}px`;
  menu.style.left = `${rect.left}px`;
  const onOutside = (event) => {
    if (!menu.contains(event.target)) close();
  };
  const onKey = (event) => {
    if (event.key === 'Escape') close();
  };
  function close() {
    // The focus goes back to the pill when the menu held it (a click elsewhere keeps its own).
    const held = menu.contains(document.activeElement) || document.activeElement === document.body;
    menu.remove();
    document.removeEventListener('click', onOutside, true);
    document.removeEventListener('keydown', onKey, true);
    if (held) giveFocusBack(pill);
  }
  menu._close = close;
  const rows = () => [...menu.querySelectorAll('.lib-status-menu-row')];
  menu.addEventListener('keydown', (event) => handleMenuKey(event, menu, rows, close));
  for (const row of STATUS_MENU_ROWS) {
    const item = el('button', `lib-status-menu-row${row.value === current ? ' active' : ''}`, row.text);
    item.type = 'button';
    item.dataset.status = row.value ?? '';
    item.addEventListener('click', (event) => {
      event.stopPropagation();
      close();
      setReadStatus(bookId, row.value, d);
    });
    menu.append(item);
  }
  document.body.appendChild(menu);
  // The keyboard starts on the current value, so Enter alone keeps it and ↓ goes to the next.
  (menu.querySelector('.lib-status-menu-row.active') ?? rows()[0])?.focus({ preventScroll: true });
  // Attached once the opening click has finished, so that click does not close the menu at once.
  setTimeout(() => {
    if (!menu.isConnected) return;
    document.addEventListener('click', onOutside, true);
    document.addEventListener('keydown', onKey, true);
  }, 0);
  return menu;
}

const FILTER_BUTTONS = Object.freeze([
  { status: null, id: 'lib-status-fbtn-all', text: 'All' },
  ...READ_STATUSES.map((status) => ({ status, id: `lib-status-fbtn-${status}`, text: `${READ_STATUS_META[status].icon} ${READ_STATUS_META[status].label}` })),
]);

/** Fills the status filter bar once; later calls leave it alone. */
export function renderLibStatusFilter() {
  const bar = document.getElementById('lib-status-filter');
  if (!bar || bar.dataset.built === '1') return;
  bar.dataset.built = '1';
  for (const { status, id, text } of FILTER_BUTTONS) {
    const btn = el('button', `lib-status-fbtn ${id}${status === libraryFilters.readStatus ? ' active' : ''}`, text);
    btn.type = 'button';
    btn.addEventListener('click', () => setStatusFilter(status, btn));
    bar.append(btn);
  }
}

/** Chooses the status filter (null or an unknown value: all books) and renders the library. */
export function setStatusFilter(status, btn) {
  libraryFilters.readStatus = normalStatus(status);
  const buttons = document.querySelectorAll('#lib-status-filter .lib-status-fbtn');
  for (const b of buttons) b.classList.remove('active');
  const pressed = btn ?? document.querySelector(`#lib-status-filter .lib-status-fbtn-${libraryFilters.readStatus ?? 'all'}`);
  pressed?.classList.add('active');
  refreshLibraryWindow();
}
