// The bookmarks section below the notes list: the open book's bookmarks (strict rule), newest
// first, each going to its page or EPUB section, and their deletion.

import { state } from '../shell/state.js';
import { goToPage } from '../reader/navigation-ui.js';
import { renderTxtPage } from '../reader/text-view.js';
import { getCurrentBookKey } from './records.js';
import { removeRecord } from './commit.js';
import { bookmarksForList } from './notes-model.js';
import { epubRecordTarget } from './epub-record-place.js';
import { byId, el } from '../shell/dom.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

function bookmarkIcon() {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', 'ico bm-ico');
  const use = document.createElementNS(SVG_NS, 'use');
  use.setAttribute('href', '#ico-bookmark');
  svg.appendChild(use);
  return svg;
}

/** Goes to a bookmark the way its document kind is navigated. */
export function goToBookmark(record, s = state) {
  const page = Number(record?.page) || 1;
  if (record?.fileType === 'epub' && record.epubHref && s.epubRendition) {
    try {
      const shown = s.epubRendition.display(epubRecordTarget(record, s.epubBook?.spine?.spineItems));
      shown?.catch?.(() => goToPage(page));
      return;
    } catch {
      // fall back to the section number below
    }
    goToPage(page);
    return;
  }
  if (record?.fileType === 'txt' || record?.fileType === 'docx') renderTxtPage(page);
  else goToPage(page);
}

function bookmarkRow(record) {
  const row = el('div', 'bm-item');
  row.setAttribute('data-id', String(record.id));
  const del = el('button', 'bm-del', '✕ Remove');
  del.type = 'button';
  del.addEventListener('click', (event) => {
    event.stopPropagation();
    deleteBookmark(record.id);
  });
  const body = el('div', 'bm-body');
  body.append(el('div', 'bm-label', String(record.label ?? '')), el('div', 'bm-meta', `Page ${record.page}`));
  row.append(del, bookmarkIcon(), body);
  row.addEventListener('click', () => goToBookmark(record));
  return row;
}

/** Rebuilds the bookmarks section; it is hidden while the open book has none. */
export function renderBookmarks(s = state) {
  const list = byId('bm-list');
  if (!list) return;
  const records = bookmarksForList(s.bookmarks, getCurrentBookKey(s));
  list.replaceChildren(...records.map(bookmarkRow));
  const section = byId('bm-section');
  const title = byId('bm-section-title');
  // The section frame holds only the title and the list; both show together.
  if (section) section.style.display = records.length ? '' : 'none';
  if (title) title.style.display = records.length ? '' : 'none';
  const count = byId('bm-section-count');
  if (count) count.textContent = records.length ? String(records.length) : '';
}

/** Resolves to whether the removal reached the disk (see `deleteHighlight`). */
export async function deleteBookmark(id, s = state) {
  const saving = removeRecord({ s, list: 'bookmarks', id, change: 'Bookmark removed' });
  if (saving === null) return false;
  renderBookmarks(s);
  return saving;
}
