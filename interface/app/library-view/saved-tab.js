// The Saved tab of the library window: the library books marked "to read" and the items saved from
// the catalogue and research search, with their Open and Remove buttons and Clear all. Every text
// from a record or item is set as text.

import { notify } from '../shell/notices.js';
import { showConfirm } from '../shell/dialogs.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { libGetAll, libUpdate } from '../library/db.js';
import { openFromLibrary } from '../library/reopen.js';
import { failureText } from '../library/page-calls.js';
import { el, button, onOwnClick } from './elements.js';
import { getReadingList, toggleReadingListItem, clearReadingList, updateReadlistCount, setReadingListRefresh } from './reading-list.js';
import { getActiveLibTab } from './window.js';

const SOURCE_LABELS = Object.freeze({ arxiv: 'arXiv', openalex: 'OpenAlex', gutenberg: 'Gutenberg' });
const RESEARCH_SOURCES = new Set(['arxiv', 'openalex']);

export function sourceLabel(source) {
  return Object.hasOwn(SOURCE_LABELS, source) ? SOURCE_LABELS[source] : String(source ?? '');
}

/** The address "Open" uses: the PDF, else the download, else the landing page, else the EPUB. */
export function itemUrl(item) {
  for (const field of ['pdfUrl', 'url', 'absUrl', 'epubUrl']) {
    const value = item?.[field];
    if (typeof value === 'string' && value) return value;
  }
  return '';
}

/** The meta line of a saved item after its source badge: " · authors" and " (year)". */
export function itemMetaText(item) {
  const authors = Array.isArray(item?.authors) ? item.authors.filter((a) => typeof a === 'string' && a).slice(0, 3) : [];
  let text = authors.length ? ` · ${authors.join(', ')}` : '';
  const year = item?.year;
  if (year !== undefined && year !== null && year !== '') text += ` (${year})`;
  return text;
}

/** The meta line of a "to read" book: its type in capitals and its first two tags. */
export function bookMetaText(record) {
  const type = typeof record?.fileType === 'string' && record.fileType ? record.fileType.toUpperCase() : 'PDF';
  const tags = Array.isArray(record?.subjects) ? record.subjects.filter((s) => typeof s === 'string').slice(0, 2) : [];
  return tags.length ? `${type} · ${tags.join(', ')}` : type;
}

function openExternalUrl(url) {
  const opener = globalThis.openExternalUrl;
  if (typeof opener === 'function') return opener(url);
  const bridge = globalThis.TavroNative;
  if (typeof bridge?.openUrl !== 'function') {
    notify('Opening links is not available here');
    return undefined;
  }
  return Promise.resolve(bridge.openUrl(url)).catch((err) => notify(`Could not open the link — ${sanitizeErrMsg(failureText(err))}`));
}

function openSavedItem(item, openButton) {
  const url = itemUrl(item);
  if (!url) return notify('No URL stored for this item');
  const research = globalThis.researchOpenPDF;
  if (RESEARCH_SOURCES.has(item.source) && typeof research === 'function') return research(url, item.title || 'paper', openButton, item);
  return openExternalUrl(url);
}

async function removeToRead(id) {
  try {
    const stored = await libUpdate(id, (current) => (current ? { ...current, readStatus: null } : null));
    if (!stored) return;
  } catch (err) {
    console.warn('reading status not removed:', err);
    notify(`Could not remove the tag — ${sanitizeErrMsg(failureText(err))}`);
    return;
  }
  renderReadingList();
  updateReadlistCount();
}

function card(title, metaParts, actions) {
  const node = el('div', 'readlist-card');
  const text = el('div', 'readlist-card-text');
  text.append(el('div', 'readlist-card-title', title));
  const meta = el('div', 'readlist-card-meta');
  meta.append(...metaParts);
  text.append(meta);
  const tools = el('div', 'readlist-card-actions');
  tools.append(...actions);
  node.append(text, tools);
  return node;
}

function bookCard(record) {
  const title = record.title || record.name || 'Untitled';
  const remove = onOwnClick(button('readlist-btn readlist-untag', '×', "Remove 'To read' tag"), () => removeToRead(record.id));
  const open = onOwnClick(button('readlist-btn readlist-open', 'Open', 'Open book'), () => openFromLibrary(record.id));
  const node = card(title, [document.createTextNode(bookMetaText(record))], [remove, open]);
  node.dataset.bookId = record.id ?? '';
  return node;
}

function itemCard(item) {
  const open = button('readlist-btn readlist-open', 'Open', 'Open in Tavro');
  onOwnClick(open, () => openSavedItem(item, open));
  const remove = onOwnClick(button('readlist-btn readlist-remove', '♥ Remove', 'Remove from saved'), () => toggleReadingListItem(item));
  const badge = el('span', 'readlist-source', sourceLabel(item.source));
  return card(item.title || 'Untitled', [badge, document.createTextNode(itemMetaText(item))], [open, remove]);
}

function emptyMessage() {
  const p = el('p', 'readlist-empty');
  p.append('Nothing saved yet. Tag library books ', el('strong', '', '📌 To read'), ' or hit ', el('strong', '', '♡'), ' on Gutenberg / Research cards.');
  return p;
}

let latestRender = 0;

/** Rebuilds the Saved tab's content; the last rebuild to finish wins. */
export async function renderReadingList({ readAll = libGetAll, readList = () => getReadingList() } = {}) {
  const ticket = ++latestRender;
  let records = [];
  try {
    records = await readAll();
  } catch (err) {
    console.warn('library not read:', err);
  }
  if (ticket !== latestRender) return;
  const body = document.getElementById('readlist-panel-body');
  if (!body) return;
  const wanted = records.filter((record) => record?.readStatus === 'want');
  const items = [...readList()].reverse();
  const parts = [];
  if (wanted.length) parts.push(el('div', 'readlist-heading', '📌 In your library'), ...wanted.map(bookCard));
  if (items.length) parts.push(el('div', `readlist-heading${wanted.length ? ' gap' : ''}`, '♡ Saved from Gutenberg & Research'), ...items.map(itemCard));
  if (!parts.length) parts.push(emptyMessage());
  body.replaceChildren(...parts);
}

function rebuildWhenShowing() {
  if (getActiveLibTab() === 'readlist') renderReadingList().catch((err) => console.warn('saved tab not rebuilt:', err));
}

/** Binds the Saved tab's Clear all and lets reading-list changes rebuild the tab. */
export function bindSavedTab() {
  setReadingListRefresh(rebuildWhenShowing);
  document.getElementById('readlist-clear')?.addEventListener('click', () => {
    showConfirm('Clear all saved items?', () => clearReadingList());
  });
}

export { rebuildWhenShowing as refreshSavedTabIfShowing };
