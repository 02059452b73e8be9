// Renders the Library tab: reads the records, builds the render model and replaces the content in
// one step. Renders may overlap (every change asks for one); each carries a number, and a render
// whose number is no longer the latest drops its result, so an older render never writes after a
// newer one.

import { libGetAllSummaries, libGetCovers, libraryDatabaseProblem } from '../library/db.js';
import { openFromLibrary } from '../library/reopen.js';
import { libChangeStorage } from '../library/storage-switch.js';
import { generateColorCover } from '../library/covers.js';
import { buildLibraryModel } from './model.js';
import { folderClassFor } from './themes.js';
import { buildGridCard, buildListItem } from './cards.js';
import { createVirtualList } from './virtual-grid.js';
import { deleteFromLibrary, libEditCustomCover } from './operations.js';

/** The view state of the run: nothing of it is stored. */
export const libraryView = { view: 'grid', grouped: true };

/** Filters owned by the reading-status and subject settings; null shows every book. */
export const libraryFilters = { readStatus: null, subject: null };

let latestRender = 0;

// Operations of later subsystems (folders, subjects, status menu) are reached by their page-global
// names when they exist; until then the controls that need them stay out.
function pageOperation(name) {
  const operation = globalThis[name];
  return typeof operation === 'function' ? operation : null;
}

function callIfPresent(name, ...args) {
  const operation = pageOperation(name);
  if (!operation) return undefined;
  try {
    return operation(...args);
  } catch (err) {
    console.warn(`${name} failed:`, err);
    return undefined;
  }
}

// Covers are drawn when their card scrolls into view, and each once per render: a
// generated cover is drawn then, a stored image (not read with the records) is read then, for the
// cards that came into view together in one read. A library of a thousand books thus paints its
// first screen without drawing or reading every cover.
// Drawing a generated cover takes a few milliseconds; a scroll brings a dozen cards near at once, so
// the covers that came near are drawn a slice at a time after each frame, not all inside the frame
// that scrolled (the observer's margin has them drawn before their cards are in view).
const COVER_SLICE_MS = 8;

// The covers of one render, kept (the most recent few hundred) so that a card which scrolls away
// and back shows its cover at once, without drawing it or reading it from the store again.
const KEPT_COVERS = 400;

function keptCovers() {
  const kept = new Map();
  return {
    has: (key) => kept.has(key),
    get: (key) => kept.get(key),
    set(key, value) {
      kept.delete(key);
      kept.set(key, value);
      if (kept.size > KEPT_COVERS) kept.delete(kept.keys().next().value);
    },
  };
}

function createCoverDrawer() {
  const queue = [];
  let scheduled = false;
  const drawn = keptCovers();
  const drawOne = (img) => {
    const record = img._coverRecord;
    img._coverRecord = null;
    if (!record || !img.isConnected) return;
    try {
      const key = record.id ?? null;
      const src = key !== null && drawn.has(key) ? drawn.get(key) : generateColorCover(record);
      if (key !== null) drawn.set(key, src);
      img.src = src;
    } catch (err) {
      console.warn('cover not drawn:', err);
    }
  };
  const pump = () => {
    scheduled = false;
    const start = performance.now();
    while (queue.length && performance.now() - start < COVER_SLICE_MS) drawOne(queue.shift());
    if (queue.length) later();
  };
  const later = () => {
    if (scheduled) return;
    scheduled = true;
    schedule(pump);
  };
  return {
    draw(img) {
      queue.push(img);
      later();
    },
    stop: () => queue.splice(0),
  };
}

function createCoverPainter(root, readCovers = libGetCovers) {
  const drawer = createCoverDrawer();
  const draw = (img) => drawer.draw(img);
  const kept = keptCovers();
  const show = (img, covers, field) => {
    const src = covers?.[field];
    if (!src) return;
    img.src = src;
  };
  const fetchStored = (imgs) => {
    const wanted = [];
    for (const img of imgs) {
      const { id, field } = img._storedCover;
      img._storedCover = null;
      if (kept.has(id)) show(img, kept.get(id), field);
      else wanted.push([img, { id, field }]);
    }
    if (wanted.length === 0) return;
    readCovers([...new Set(wanted.map(([, { id }]) => id))])
      .then((covers) => {
        for (const [id, found] of covers) kept.set(id, found);
        for (const [img, { id, field }] of wanted) show(img, covers.get(id), field);
      })
      .catch((err) => console.warn('covers not read:', err));
  };
  if (typeof IntersectionObserver !== 'function') {
    return {
      defer: (img, record) => draw(Object.assign(img, { _coverRecord: record })),
      deferStored: (img, id, field) => fetchStored([Object.assign(img, { _storedCover: { id, field } })]),
      forget: () => {},
      disconnect: () => drawer.stop(),
    };
  }
  const observer = new IntersectionObserver(
    (entries) => {
      const stored = [];
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        observer.unobserve(entry.target);
        if (entry.target._storedCover) stored.push(entry.target);
        else draw(entry.target);
      }
      if (stored.length) fetchStored(stored);
    },
    { root, rootMargin: '300px 0px' },
  );
  return {
    defer(img, record) {
      img._coverRecord = record;
      observer.observe(img);
    },
    deferStored(img, id, field) {
      img._storedCover = { id, field };
      observer.observe(img);
    },
    // A card taken out of the window no longer waits for its cover.
    forget(card) {
      for (const img of card.querySelectorAll('img')) {
        observer.unobserve(img);
        img._coverRecord = null;
        img._storedCover = null;
      }
    },
    disconnect() {
      observer.disconnect();
      drawer.stop();
    },
  };
}

let coverPainter = null;

function cardActions(painter) {
  const actions = {
    open: (id) => openFromLibrary(id),
    changeStorage: (id, mode, button) => libChangeStorage(id, mode, button),
    remove: (id) => deleteFromLibrary(id),
    editCover: (id) => libEditCustomCover(id),
    chooseStatus: (id, event) => callIfPresent('openReadStatusMenu', id, event),
    filterBySubject: (subject) => callIfPresent('setSubjectFilter', subject),
    moveToFolder: (id, event) => callIfPresent('showMoveToFolderMenu', id, event?.clientX ?? 0, event?.clientY ?? 0),
    deferCover: (img, record) => painter.defer(img, record),
    deferStoredCover: (img, id, field) => painter.deferStored(img, id, field),
    releaseCard: (node) => painter.forget(node),
  };
  if (pageOperation('addSubjectToBook')) actions.addSubject = (id) => callIfPresent('addSubjectToBook', id);
  return actions;
}

/** The operations of cards built outside a render (by other subsystems through the page names). */
export function defaultCardActions() {
  coverPainter ??= createCoverPainter(document.getElementById('lib-body'));
  return cardActions(coverPainter);
}

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

// Only the cards near the view are built (see virtual-grid.js): each section's grid or list builds
// the rows within a screen of the view and stands in for the rest at their height, so a scroll step
// costs the same in a library of fifty books or of five thousand. The lists of the latest render
// follow the scroll, the size of the window and the folding of sections.
let liveLists = [];

// A library of up to this many books is built whole: its cards cost little to lay out, and every
// one of them stays in the page for what looks through it.
export const WHOLE_LIBRARY_BOOKS = 120;

function libraryScroller() {
  return document.getElementById('lib-body');
}

function updateLists() {
  const scroller = libraryScroller();
  for (const list of liveLists) list.update(scroller);
}

let updateQueued = false;
function queueUpdate() {
  if (updateQueued) return;
  updateQueued = true;
  schedule(() => {
    updateQueued = false;
    updateLists();
  });
}

function followScroller() {
  const scroller = libraryScroller();
  if (!scroller || scroller._libListsFollowed) return;
  scroller._libListsFollowed = true;
  scroller.addEventListener('scroll', updateLists, { passive: true });
  // A focus moved by Tab builds the cards around it at once, before the next key.
  scroller.addEventListener('focusin', updateLists);
  if (typeof ResizeObserver === 'function') {
    const resized = new ResizeObserver(() => updateLists());
    resized.observe(scroller);
    const content = document.getElementById('lib-content');
    if (content) resized.observe(content);
  }
}

function bookList(records, actions, lists, whole) {
  const grid = libraryView.view !== 'list';
  const make = grid ? buildGridCard : buildListItem;
  const list = createVirtualList({
    kind: grid ? 'grid' : 'list',
    records,
    make: (record) => make(record, actions),
    release: (node) => actions.releaseCard?.(node),
    whole,
  });
  lists.push(list);
  return list;
}

// Each update waits for the frame before it to be drawn.
const schedule = (fn) => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => setTimeout(fn, 0)) : setTimeout(fn, 0));

function folderIcon(name) {
  const icon = el('span', `lib-folder-icon ${folderClassFor(name)}`);
  icon.setAttribute('aria-hidden', 'true');
  return icon;
}

function headerButton(label, tip, onClick) {
  const btn = el('button', 'lib-section-action', label);
  btn.type = 'button';
  btn.title = tip;
  btn.addEventListener('click', (event) => {
    event.stopPropagation();
    onClick();
  });
  return btn;
}

/** One section: header (icon, name, count, folder actions, chevron) and its cards or rows. */
export function buildSection(name, records, isFolder, actions = defaultCardActions(), lists = null, whole = records.length <= WHOLE_LIBRARY_BOOKS) {
  const userFolder = isFolder || records[0]?.folder === name;
  const section = el('section', 'lib-section');
  section.dataset.section = name;
  const header = el('div', 'lib-section-header');
  const nameEl = el('span', 'lib-section-name', name);
  header.append(folderIcon(name), nameEl, el('span', 'lib-section-count', records.length));
  const rename = pageOperation('libInlineRenameFolder');
  const remove = pageOperation('libDeleteFolder');
  if (userFolder) {
    nameEl.title = 'Double-click to rename';
    if (rename) {
      header.appendChild(el('span', 'lib-section-hint', 'double-click to rename'));
      nameEl.addEventListener('dblclick', (event) => {
        event.stopPropagation();
        callIfPresent('libInlineRenameFolder', nameEl, name);
      });
    }
    const tools = el('span', 'lib-section-actions');
    if (rename) tools.appendChild(headerButton('✎', 'Rename folder (or double-click name)', () => callIfPresent('libInlineRenameFolder', nameEl, name)));
    if (remove) tools.appendChild(headerButton('🗑', 'Delete folder (books stay)', () => callIfPresent('libDeleteFolder', name)));
    header.appendChild(tools);
  }
  const chevron = el('span', 'lib-section-chevron', '▾');
  header.appendChild(chevron);
  header.addEventListener('click', () => {
    section.classList.toggle('collapsed');
    queueUpdate();
  });
  section.appendChild(header);
  if (records.length === 0) {
    section.appendChild(el('div', 'lib-section-empty', 'Empty — drag a book here, or right-click a book → Move to folder.'));
  } else {
    // A section built outside a render joins the latest render's lists.
    section.appendChild(bookList(records, actions, lists ?? liveLists, whole).element);
    if (!lists) {
      followScroller();
      queueUpdate();
    }
  }
  callIfPresent('makeFolderDropTarget', section, name);
  return section;
}

function folderList() {
  const list = callIfPresent('getFolderList');
  return Array.isArray(list) ? list.filter((name) => typeof name === 'string' && name) : [];
}

export const NOTHING_MATCHES_TEXT = 'No books match the chosen filter or sort.';

// The empty state says why the library shows nothing when its database could not be opened, or
// when it has books of which none is left by a filter or the sort, instead of inviting the user to
// add a first book to it.
function showEmptyState(problem, nothingMatches = false) {
  const empty = document.getElementById('lib-empty');
  if (!empty) return;
  const title = empty.querySelector('.lib-empty-title');
  const why = problem ?? (nothingMatches ? NOTHING_MATCHES_TEXT : null);
  if (title) {
    title.dataset.defaultText ??= title.textContent;
    title.textContent = why ?? title.dataset.defaultText;
  }
  empty.classList.toggle('lib-empty-problem', Boolean(problem));
  for (const part of empty.querySelectorAll('.lib-empty-add, .lib-empty-hint')) part.hidden = Boolean(why);
}

// A re-render replaces every card; the keyboard focus inside one goes to the same control of the
// same book's new card, when that card is built (it is whenever it is near the view).
const CARD_SELECTOR = '.lib-card, .lib-row';
const focusableIn = (card) => [card, ...card.querySelectorAll('button, a[href], input, select, [tabindex]')];

function focusedCard(content) {
  const active = document.activeElement;
  const card = active && content.contains(active) ? active.closest(CARD_SELECTOR) : null;
  if (!card || !card.dataset.bookId) return null;
  const kind = card.className.split(' ')[0];
  const place = [...content.querySelectorAll(`.${kind}`)].indexOf(card);
  return { id: card.dataset.bookId, kind, index: focusableIn(card).indexOf(active), place };
}

// The focus stays on the same control of the same book's new card; when that book has left the
// view (removed, filtered out), the card that now stands in its place takes it, or the last one.
function refocus(content, held) {
  if (!held) return;
  const cards = [...content.querySelectorAll(`.${held.kind}`)];
  const card = cards.find((node) => node.dataset.bookId === held.id);
  const target = card ? focusableIn(card)[held.index] : cards[Math.min(held.place, cards.length - 1)];
  target?.focus({ preventScroll: true });
}

/** Rebuilds the Library tab's content; resolves when this render has written (or been outrun). */
export async function renderLibrary({ readAll = libGetAllSummaries } = {}) {
  const ticket = ++latestRender;
  callIfPresent('renderLibStatusFilter');
  let records;
  let problem = null;
  try {
    records = await readAll();
  } catch (err) {
    console.warn('library not read:', err);
    records = [];
    problem = libraryDatabaseProblem();
  }
  if (ticket !== latestRender) return;

  const subjectFiltered = pageOperation('applySubjectFilter') ? callIfPresent('applySubjectFilter', records) : records;
  const model = buildLibraryModel(Array.isArray(subjectFiltered) ? subjectFiltered : records, {
    sort: document.getElementById('lib-sort')?.value || 'recent',
    grouped: libraryView.grouped,
    folders: folderList(),
    statusFilter: libraryFilters.readStatus,
    subjectFilter: libraryFilters.subject,
  });

  showEmptyState(problem, records.length > 0 && model.view === 'empty');
  const count = document.getElementById('lib-count');
  if (count) count.textContent = model.countText;
  const empty = document.getElementById('lib-empty');
  const content = document.getElementById('lib-content');
  if (!content) return;
  const body = document.getElementById('lib-body');
  coverPainter?.disconnect();
  coverPainter = createCoverPainter(body);
  const actions = cardActions(coverPainter);
  const lists = [];
  const whole = model.records.length <= WHOLE_LIBRARY_BOOKS;

  const fragment = document.createDocumentFragment();
  if (model.view === 'grouped') {
    for (const group of model.groups) fragment.appendChild(buildSection(group.name, group.records, group.isFolder, actions, lists, whole));
  } else if (model.view === 'flat') {
    fragment.appendChild(bookList(model.records, actions, lists, whole).element);
  }
  if (empty) empty.hidden = model.view !== 'empty';
  content.hidden = model.view === 'empty';
  const held = focusedCard(content);
  content.replaceChildren(fragment);
  liveLists = lists;
  followScroller();
  updateLists();
  refocus(content, held);
}
