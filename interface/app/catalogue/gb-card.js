// One catalogue card: cover (or letter placeholder), title, author with life dates, up to three
// subject chips, the download buttons, the download count and the heart.
import { buildHeartBtn } from '../library-view/reading-list.js';
import { el, button } from './dom.js';
import {
  parseGbSubjects,
  gbAuthorLine,
  gbEpubUrl,
  gbTextUrl,
  gbCoverUrl,
  formatDownloadCount,
  gbReadingListItem,
} from './gutenberg-rules.js';
import { gutenbergOpenBook } from './downloads.js';
import { COVER_DOWNLOAD_LIMIT } from './cover-image.js';

/** The letter placeholder of a missing cover. */
export function makePlaceholder(title) {
  const first = Array.from(String(title ?? '').trim())[0];
  return el('div', 'gb-cover-placeholder', first ? first.toUpperCase() : '📖');
}

// The page loads no picture from elsewhere itself: the cover comes through the host's HTTP, which
// keeps requests off this machine and the local network, and is shown from memory.
async function showCover(img, address, fetchCover) {
  const response = await fetchCover(address, { maxBytes: COVER_DOWNLOAD_LIMIT });
  const type = response?.headers?.get?.('content-type') || 'image/jpeg';
  if (!response?.ok || !/^image\//i.test(type)) throw new Error(`no cover picture at ${address}`);
  const url = URL.createObjectURL(new Blob([await response.arrayBuffer()], { type }));
  const release = () => URL.revokeObjectURL(url);
  img.addEventListener('load', release, { once: true });
  img.addEventListener('error', release, { once: true });
  img.src = url;
}

function cover(book, title, fetchCover) {
  const address = gbCoverUrl(book);
  if (!address) return makePlaceholder(title);
  const img = el('img', 'gb-cover');
  img.alt = title;
  img.addEventListener('error', () => img.replaceWith(makePlaceholder(title)), { once: true });
  showCover(img, address, fetchCover).catch(() => img.replaceWith(makePlaceholder(title)));
  return img;
}

export function buildGbCard(book, { open = gutenbergOpenBook, heart = buildHeartBtn, fetchCover = (...args) => globalThis.fetch(...args) } = {}) {
  const title = typeof book?.title === 'string' ? book.title : '';
  const card = el('div', 'gb-card');
  const info = el('div', 'gb-info');
  const titleEl = el('div', 'gb-title', title || 'Untitled');
  titleEl.title = title || 'Untitled';
  info.append(titleEl, el('div', 'gb-author', gbAuthorLine(book)));

  const labels = parseGbSubjects(book?.subjects);
  if (labels.length) {
    const chips = el('div', 'gb-subjects');
    for (const label of labels.slice(0, 3)) chips.append(el('span', 'gb-subject-chip', label));
    info.append(chips);
  }

  const actions = el('div', 'gb-actions');
  const epub = gbEpubUrl(book);
  const text = gbTextUrl(book);
  if (epub) actions.append(button('gb-btn primary', 'Open EPUB', (btn) => open(book, 'epub', epub, btn), 'Download and open in Tavro'));
  if (text) actions.append(button('gb-btn', 'Open TXT', (btn) => open(book, 'txt', text, btn), 'Open plain text version'));
  if (!epub && !text) actions.append(el('span', 'gb-note', 'No downloadable format'));
  const count = Number(book?.download_count) || 0;
  if (count !== 0) {
    const downloads = el('span', 'gb-downloads', `${formatDownloadCount(count)} ↓`);
    downloads.title = `${count.toLocaleString()} downloads`;
    actions.append(downloads);
  }
  actions.append(heart(gbReadingListItem(book)));
  info.append(actions);

  card.append(cover(book, title, fetchCover), info);
  return card;
}
