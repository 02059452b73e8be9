// The reading strip in the reading bar of reading mode: a tab for the open book, tabs for its
// chapters and tabs for the books last opened from the library; the chapter mark that follows the
// position; and the menu's On/Off setting with the rule that shows the bar.

import { state, displaySettings } from '../shell/state.js';
import { writeSetting } from '../shell/storage.js';
import { toggleReadingMode } from '../shell/layout.js';
import { callNeighbour } from './neighbours.js';
import { goToPage } from './navigation-ui.js';
import {
  bookTabText,
  chapterTabText,
  libraryTabText,
  stripChapters,
  otherLibraryBooks,
  MAX_LIBRARY_TABS,
  chapterTargetPage,
  chapterIndexByPosition,
  chapterIndexByHref,
  markedChapterTab,
} from './reading-strip.js';

export const READING_STRIP_KEY = 'tavro_reading_strip';

const SVG_NS = 'http://www.w3.org/2000/svg';
const byId = (id) => globalThis.document?.getElementById(id) ?? null;

function element(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function scrollIntoStripView(el) {
  if (typeof el?.scrollIntoView !== 'function') return;
  try {
    el.scrollIntoView({ behavior: 'smooth', block: 'nearest', inline: 'center' });
  } catch {
    // an element leaving the page while it scrolls
  }
}

// A small book outline; the open book's placeholder carries two text lines on its cover.
function bookOutline(withLines) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('fill', 'none');
  svg.setAttribute('stroke', 'currentColor');
  svg.setAttribute('stroke-width', '2');
  const paths = ['M5 3.5h12a2 2 0 0 1 2 2v15H7a2 2 0 0 1-2-2z'];
  if (withLines) paths.push('M9 8.5h6', 'M9 12h6');
  for (const d of paths) {
    const path = document.createElementNS(SVG_NS, 'path');
    path.setAttribute('d', d);
    svg.appendChild(path);
  }
  return svg;
}

function thumbnail(cover, withLines) {
  if (typeof cover === 'string' && cover) {
    const box = element('span', 'rs-thumb');
    const img = element('img');
    img.alt = '';
    img.src = cover;
    box.appendChild(img);
    return box;
  }
  const box = element('span', 'rs-thumb-placeholder');
  box.appendChild(bookOutline(withLines));
  return box;
}

function stripTab(className, { label, tooltip }, onClick) {
  const tab = element('button', `rs-tab ${className}`);
  tab.type = 'button';
  tab.title = tooltip;
  tab.addEventListener('click', onClick);
  tab.appendChild(element('span', 'rs-tab-label', label));
  return tab;
}

function sectionHead(label) {
  return [element('span', 'rs-divider'), element('span', 'rs-label', label)];
}

function markChapterTab(strip, index) {
  let marked = null;
  for (const tab of strip?.querySelectorAll('.rs-chapter') ?? []) {
    const on = Number(tab.dataset.chidx) === index;
    tab.classList.toggle('active', on);
    if (on) marked = tab;
  }
  if (marked) scrollIntoStripView(marked);
}

function goToChapter(index, tab) {
  const chapter = state.chapterTexts?.[index];
  if (!chapter) return;
  if (state.fileType === 'epub' && state.epubRendition && chapter.href) {
    try {
      const shown = state.epubRendition.display(chapter.href);
      if (shown && typeof shown.catch === 'function') shown.catch(() => {});
    } catch {
      // a section the rendition cannot show: the strip stays as it is
    }
  } else {
    goToPage(
      chapterTargetPage({
        chapter,
        index,
        chapterCount: state.chapterTexts.length,
        textLength: (state.fullText || '').length,
        pageCount: state.totalPages,
      }),
    );
  }
  markChapterTab(tab.parentElement, index);
}

function openLibraryBook(id) {
  if (state.readingMode) toggleReadingMode();
  const outcome = callNeighbour('openFromLibrary', id);
  if (outcome && typeof outcome.catch === 'function') outcome.catch((err) => console.error('opening from the strip failed:', err));
}

async function readQuietly(name, ...args) {
  try {
    return await callNeighbour(name, ...args);
  } catch {
    return undefined;
  }
}

// Every build takes a number; only the newest may fill the strip, so builds that overlap (reading
// mode switched on while a book finishes loading) leave the strip of the later one alone. Emptying
// the strip also takes a number, so a build still waiting on the library never refills it.
let latestBuild = 0;

function isLatest(build) {
  return build === latestBuild;
}

export function clearReadingStrip() {
  latestBuild += 1;
  byId('reading-strip')?.replaceChildren();
}

/** Rebuilds the whole strip from the open book and the library; never rejects. */
export async function buildReadingStrip() {
  try {
    await rebuildStrip();
  } catch (err) {
    console.error('building the reading strip failed:', err);
  }
}

async function rebuildStrip() {
  const build = ++latestBuild;
  const strip = byId('reading-strip');
  if (!strip) return;
  const open = Boolean(state.fileName);
  const libId = state._libId;
  const items = [];

  if (open) {
    const record = libId ? await readQuietly('libGet', libId) : null;
    if (!isLatest(build)) return;
    const tab = stripTab('rs-book active', bookTabText(state), () => goToPage(1));
    tab.prepend(thumbnail(record?.cover, true));
    items.push(tab);

    const chapters = stripChapters(state.chapterTexts);
    if (chapters.length) {
      items.push(...sectionHead('Chapters'));
      chapters.forEach((chapter, index) => {
        const chapterTab = stripTab('rs-chapter', chapterTabText(chapter, index), () => goToChapter(index, chapterTab));
        chapterTab.dataset.chidx = String(index);
        items.push(chapterTab);
      });
    }
  }

  // One more than shown: the open book may be among the most recent.
  const records = await readQuietly('libGetRecent', MAX_LIBRARY_TABS + 1);
  if (!isLatest(build)) return;
  const others = otherLibraryBooks(records, libId);
  if (others.length) {
    items.push(...sectionHead('Library'));
    for (const record of others) {
      const tab = stripTab('rs-library', libraryTabText(record), () => openLibraryBook(record.id));
      tab.prepend(thumbnail(record.cover, false));
      items.push(tab);
    }
  }

  strip.replaceChildren(...items);
  updateReadingStripActive();
}

function currentEpubHref(rendition) {
  try {
    const location = rendition.currentLocation?.();
    return location?.start?.href ?? '';
  } catch {
    return '';
  }
}

/** Marks the chapter tab of the current position (in reading mode, for a book with chapters). */
export function updateReadingStripActive() {
  const chapters = state.chapterTexts;
  if (!state.readingMode || !Array.isArray(chapters) || chapters.length === 0) return;
  let index = -1;
  if (state.fileType === 'epub' && state.epubRendition) {
    index = chapterIndexByHref(chapters, currentEpubHref(state.epubRendition));
  }
  if (index < 0) index = chapterIndexByPosition(Number(state.currentPage) || 0, Number(state.totalPages) || 0, chapters.length);
  markChapterTab(byId('reading-strip'), markedChapterTab(index));
}

function markStripButtons(on) {
  byId('strip-toggle-on')?.classList.toggle('active', on);
  byId('strip-toggle-off')?.classList.toggle('active', !on);
}

/** The reading bar shows exactly while reading mode is on and the setting is on. */
function applyBarVisibility() {
  const shown = Boolean(state.readingMode && displaySettings.readingStrip);
  document.body.classList.toggle('reading-bar-shown', shown);
  byId('reading-bar')?.classList.toggle('hidden', !shown);
  if (shown) {
    buildReadingStrip();
  } else {
    clearReadingStrip();
  }
}

/** The menu's On/Off buttons: stores the setting and applies it at once. */
export function setReadingStrip(show) {
  const on = Boolean(show);
  displaySettings.readingStrip = on;
  writeSetting(READING_STRIP_KEY, on ? 'on' : 'off');
  markStripButtons(on);
  applyBarVisibility();
}

/** Marks the On/Off buttons from the setting in memory (start-up, and after a backup restore). */
export function initStripSetting() {
  markStripButtons(Boolean(displaySettings.readingStrip));
}
