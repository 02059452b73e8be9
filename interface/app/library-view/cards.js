// The grid card and the list row of one library book. Every record value reaches the page as text
// or as an attribute value, and every handler is bound to its element holding the record id, so a
// title or id can never become markup or script. `actions` carries the operations the controls
// start; a missing action leaves its control out or inert.

import { displaySettings } from '../shell/state.js';
import { _sessionFileCache } from '../library/storage.js';
import { COVER_WIDTH, COVER_HEIGHT } from '../library/covers.js';
import { buildStatusPill } from './status-pill.js';
import {
  progressPercent,
  gridProgressText,
  listProgressText,
  progressBarWidth,
  typeBadge,
  storageBadge,
  listMetaText,
  timeAgo,
  gridCoverChoice,
  listCoverChoice,
} from './labels.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

function iconButton(className, label, tip) {
  const btn = el('button', className, label);
  btn.type = 'button';
  if (tip) btn.title = tip;
  return btn;
}

// A control inside a card acts on itself only: its click never opens the book.
function onOwnClick(node, handler) {
  node.addEventListener('click', (event) => {
    event.stopPropagation();
    event.preventDefault();
    handler(event);
  });
}

function shelfIcon(size) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', 'lib-shelf-icon');
  svg.setAttribute('width', String(size));
  svg.setAttribute('height', String(size));
  svg.setAttribute('viewBox', '0 0 24 24');
  const use = document.createElementNS(SVG_NS, 'use');
  use.setAttribute('href', '#ico-library');
  svg.appendChild(use);
  return svg;
}

// A cover image carries the size covers are made at (200 × 280) and is decoded off the frame that
// first shows it: a scroll brings a dozen covers in at once, and decoding them inside that frame's
// paint held it.
function coverImg(className) {
  const img = el('img', className);
  img.width = COVER_WIDTH;
  img.height = COVER_HEIGHT;
  img.decoding = 'async';
  img.alt = '';
  return img;
}

function coverImage(src) {
  const img = coverImg('lib-cover-img');
  img.loading = 'lazy';
  img.src = src;
  return img;
}

function coverContent(choice, record, actions, placeholderSize) {
  if (choice.kind === 'art' && actions.deferCover) {
    // The generated cover is drawn when the card comes into view (its painter sets the source).
    const img = coverImg('lib-cover-img lib-cover-art');
    actions.deferCover(img, record);
    return img;
  }
  if (choice.src) return coverImage(choice.src);
  if (choice.unread && actions.deferStoredCover) {
    // A stored image not read with the record: read when the card comes into view.
    const img = coverImg('lib-cover-img');
    actions.deferStoredCover(img, record.id, choice.unread);
    return img;
  }
  return shelfIcon(placeholderSize);
}

function storageButtons(record, actions, [fileLabel, fileTip], [locLabel, locTip]) {
  const row = el('div', 'lib-storage-row');
  const file = iconButton('lib-store-btn', fileLabel, fileTip);
  const loc = iconButton('lib-store-btn', locLabel, locTip);
  (record.needsReopen ? loc : file).classList.add('active');
  onOwnClick(file, () => actions.changeStorage?.(record.id, 'local', file));
  onOwnClick(loc, () => actions.changeStorage?.(record.id, 'locate', loc));
  row.append(file, loc);
  return row;
}

function progressBar(className, percent) {
  const bar = el('div', className);
  const fill = el('div', 'lib-progress-fill');
  fill.style.width = progressBarWidth(percent);
  bar.appendChild(fill);
  return bar;
}

function subjectChips(record, actions) {
  const subjects = Array.isArray(record.subjects) ? record.subjects : [];
  if (subjects.length === 0 && !actions.addSubject) return null;
  const row = el('div', 'lib-subjects');
  for (const subject of subjects) {
    const chip = iconButton('lib-subject-chip', subject, subject);
    onOwnClick(chip, () => actions.filterBySubject?.(subject));
    row.appendChild(chip);
  }
  if (actions.addSubject) {
    const add = iconButton('lib-subject-chip lib-subject-add', '+ subject', 'Add subject tag');
    onOwnClick(add, () => actions.addSubject(record.id));
    row.appendChild(add);
  }
  return row;
}

// A card or row takes the keyboard focus itself; Enter on it opens the book as a click does (Enter
// on one of its controls is that control's own), and the menu key or Shift+F10 on a card opens what
// its right-click opens, beside the card.
function keyboardOpens(node, open, menu = null) {
  node.tabIndex = 0;
  node.addEventListener('keydown', (event) => {
    if (event.target !== node || event.repeat) return;
    const wantsMenu = event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
    if (event.key === 'Enter') open();
    else if (wantsMenu && menu) {
      const box = node.getBoundingClientRect();
      menu({ clientX: box.left + box.width / 2, clientY: box.top + Math.min(box.height / 2, 80) });
    } else return;
    event.preventDefault();
  });
}

function statusPill(record, actions) {
  return buildStatusPill(record, (bookId, event) => actions.chooseStatus?.(bookId, event));
}

/** The grid card of one record. */
export function buildGridCard(record, actions = {}, { coverMode = displaySettings.coverMode, sessionCache = _sessionFileCache } = {}) {
  const title = record.title || record.name || 'Untitled';
  const card = el('div', 'lib-card');
  card.dataset.bookId = record.id ?? '';
  card.title = record.needsReopen ? "Click to open — you'll be asked to select the file" : title;
  card.draggable = true;
  card.addEventListener('click', () => actions.open?.(record.id));
  keyboardOpens(
    card,
    () => actions.open?.(record.id),
    (where) => actions.moveToFolder?.(record.id, where),
  );
  card.addEventListener('dragstart', (event) => {
    event.dataTransfer?.setData('bookId', record.id ?? '');
    card.classList.add('dragging');
  });
  card.addEventListener('dragend', () => card.classList.remove('dragging'));
  card.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    actions.moveToFolder?.(record.id, event);
  });

  const cover = el('div', 'lib-cover');
  cover.appendChild(coverContent(gridCoverChoice(record, coverMode), record, actions, 32));
  const type = typeBadge(record);
  cover.appendChild(el('span', `lib-badge lib-type-badge ${type.className}`, type.label));
  if (record._fromTvb) {
    const shared = el('span', 'lib-badge lib-shared-badge', 'SHARED');
    shared.title = `Received via .tvb bundle from ${record._tvbSource || 'shared'}`;
    cover.appendChild(shared);
  }
  const badge = storageBadge(record, sessionCache);
  cover.appendChild(el('span', `lib-badge lib-storage-badge lib-storage-${badge.kind}`, badge.text));
  const coverBtn = iconButton('lib-cover-btn', '📷', record.customCover || record.coversUnread?.customCover ? 'Replace / remove custom cover' : 'Upload a custom cover');
  onOwnClick(coverBtn, () => actions.editCover?.(record.id));
  const del = iconButton('lib-del-btn', '✕', 'Remove');
  onOwnClick(del, () => actions.remove?.(record.id));
  // In the order they sit from the left edge, so Tab meets them as they are seen.
  cover.append(del, coverBtn);

  const info = el('div', 'lib-card-info');
  const titleEl = el('div', 'lib-card-title', title);
  titleEl.title = title;
  const percent = progressPercent(record);
  info.append(
    titleEl,
    el('div', 'lib-card-time', timeAgo(record.lastOpened)),
    progressBar('lib-progress', percent),
    el('div', 'lib-progress-text', gridProgressText(percent)),
    statusPill(record, actions),
  );
  const chips = subjectChips(record, actions);
  if (chips) info.appendChild(chips);

  card.append(cover, info, storageButtons(record, actions, ['File', 'Store full file in browser'], ['Location', 'Save location only']));
  return card;
}

/** The list row of one record. */
export function buildListItem(record, actions = {}, { coverMode = displaySettings.coverMode } = {}) {
  const title = record.title || record.name || 'Untitled';
  const row = el('div', 'lib-row');
  row.dataset.bookId = record.id ?? '';
  row.addEventListener('click', () => actions.open?.(record.id));
  keyboardOpens(row, () => actions.open?.(record.id));

  const cover = el('div', 'lib-row-cover');
  cover.appendChild(coverContent(listCoverChoice(record, coverMode), record, actions, 18));

  const text = el('div', 'lib-row-text');
  const titleEl = el('div', 'lib-row-title', title);
  titleEl.title = title;
  text.append(titleEl, el('div', 'lib-row-meta', `${timeAgo(record.lastOpened)} · ${listMetaText(record)}`), statusPill(record, actions));

  const type = typeBadge(record);
  const percent = progressPercent(record);
  const progress = el('div', 'lib-row-progress');
  progress.append(el('div', 'lib-row-percent', listProgressText(percent)), progressBar('lib-progress lib-row-bar', percent));

  const del = iconButton('lib-row-del', '✕', 'Remove');
  onOwnClick(del, () => actions.remove?.(record.id));

  row.append(
    cover,
    text,
    el('span', `lib-badge lib-row-type ${type.className}`, type.label),
    progress,
    storageButtons(record, actions, ['File', 'Store file'], ['Loc.', 'Location only']),
    del,
  );
  return row;
}
