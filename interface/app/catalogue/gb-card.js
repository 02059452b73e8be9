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

/** The letter placeholder of a missing cover. */
export function makePlaceholder(title) {
  const first = Array.from(String(title ?? '').trim())[0];
  return el('div', 'gb-cover-placeholder', first ? first.toUpperCase() : '📖');
}

function cover(book, title) {
  const address = gbCoverUrl(book);
  if (!address) return makePlaceholder(title);
  const img = el('img', 'gb-cover');
  img.alt = title;
  img.loading = 'lazy';
  img.addEventListener('error', () => img.replaceWith(makePlaceholder(title)), { once: true });
  img.src = address;
  return img;
}

export function buildGbCard(book, { open = gutenbergOpenBook, heart = buildHeartBtn } = {}) {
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

  card.append(cover(book, title), info);
  return card;
}
