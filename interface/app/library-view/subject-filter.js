// The subject filter bar of the Library tab: "All books", one chip per subject of the master list
// and "⚙ Manage". The chosen subject (`libraryFilters.subject`) and whether the bar is switched on
// last for the run; hiding the bar keeps the chosen subject in force.

import { el, button } from './elements.js';
import { getSubjectList } from './subjects.js';
import { libraryFilters } from './render.js';
import { refreshLibraryWindow } from './refresh.js';

const filterBar = { visible: false };
let openManager = () => {};

/** The manager opener, handed in by the view's set-up (the manager imports this module). */
export function setSubjectManagerOpener(open) {
  openManager = open;
}

export function isSubjectFilterVisible() {
  return filterBar.visible;
}

export function getActiveSubjectFilter() {
  return libraryFilters.subject;
}

function barElement() {
  return document.getElementById('lib-filter-bar');
}

// The bar shows while it is switched on and the Library tab is showing.
function showBar(activeTabIsLocal = !document.getElementById('lib-toolbar')?.hidden) {
  const bar = barElement();
  if (bar) bar.hidden = !(filterBar.visible && activeTabIsLocal);
  document.getElementById('lib-btn-subjects')?.classList.toggle('active', filterBar.visible);
}

export function toggleSubjectFilter() {
  filterBar.visible = !filterBar.visible;
  showBar();
  if (filterBar.visible) renderFilterBar();
}

/** Chooses `subj`, or clears the choice when it is already chosen; switches the bar on. */
export function setSubjectFilter(subj) {
  libraryFilters.subject = typeof subj === 'string' && subj !== '' && subj !== libraryFilters.subject ? subj : null;
  filterBar.visible = true;
  showBar();
  renderFilterBar();
  refreshLibraryWindow();
}

/** Forgets the chosen subject when it is `name` (a subject deleted in the manager). */
export function clearSubjectFilterIf(name) {
  if (libraryFilters.subject !== name) return false;
  libraryFilters.subject = null;
  return true;
}

function chip(label, active, onClick) {
  const node = button(`lib-filter-chip${active ? ' active' : ''}`, active ? `✓ ${label}` : label, label);
  node.addEventListener('click', onClick);
  return node;
}

/** Rebuilds the bar's chips from the master list. */
export function renderFilterBar() {
  const bar = barElement();
  if (!bar) return;
  const chosen = libraryFilters.subject;
  const all = button(`lib-filter-chip${chosen ? '' : ' active'}`, 'All books');
  all.addEventListener('click', () => {
    libraryFilters.subject = null;
    renderFilterBar();
    refreshLibraryWindow();
  });
  const chips = getSubjectList().map((subject) => chip(subject, subject === chosen, () => setSubjectFilter(subject)));
  const manage = button('lib-filter-manage', '⚙ Manage', 'Manage subjects');
  manage.addEventListener('click', () => openManager());
  bar.replaceChildren(all, ...chips, el('span', 'lib-filter-gap'), manage);
}

/** Rebuilds the bar when it is switched on (after a change of the master list or the tags). */
export function refreshFilterBarIfVisible() {
  if (filterBar.visible) renderFilterBar();
}
