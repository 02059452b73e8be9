// The EPUB's contents, its page numbers and its text. Contents come from the renderer's navigation
// (nav document or NCX) with fallbacks, and give the label map that names the chapters; the page
// of a location is its spine index; the text is read section by section from the spine, with the
// archive itself and then the visible frames as fallbacks for books the renderer cannot load.
import { cleanChapterTitle } from '../titles.js';

const SECTION_LOAD_MS = 8000;
const NAVIGATION_MS = 5000;
const TEXT_MIN_CHARS = 80;
const FRAME_TEXT_MIN_CHARS = 50;
const CHAPTER_MIN_CHARS = 100;

/** Settles as `promise` when it settles within `ms`, else rejects with "Timeout: " + label. */
export function withTimeout(promise, ms, label) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`Timeout: ${label}`)), ms);
  });
  return Promise.race([Promise.resolve(promise), timeout]).finally(() => clearTimeout(timer));
}

/** An href as the label map keys it: no fragment, no leading slash. */
export function hrefKey(href) {
  return String(href ?? '')
    .split('#')[0]
    .replace(/^\/+/, '');
}

function childrenOf(item) {
  return item?.subitems?.length ? item.subitems : item?.children || [];
}

/** href (no fragment, no leading slash) → trimmed label, for every item of the contents tree. */
export function tocLabelMap(toc) {
  const map = {};
  const walk = (items) => {
    for (const item of items || []) {
      const label = String(item?.label ?? item?.title ?? '').trim();
      if (item?.href && label) map[hrefKey(item.href)] = label;
      walk(childrenOf(item));
    }
  };
  walk(toc);
  return map;
}

/** The contents tree: the loaded navigation, else waiting for it, else loading it; [] at worst. */
export async function resolveEpubToc(book) {
  if (book?.navigation?.toc?.length) return book.navigation.toc;
  try {
    const navigation = await withTimeout(book.loaded.navigation, NAVIGATION_MS, 'navigation');
    if (navigation?.toc) return navigation.toc;
  } catch {
    // fall through to loading it ourselves
  }
  try {
    const navigation = await book.loadNavigation?.();
    return navigation?.toc || book.navigation?.toc || [];
  } catch {
    return [];
  }
}

/**
 * The spine index of a location's href, or -1: equal without fragments, or (both non-empty) one
 * ending with the other, since the renderer and the package may differ by a folder prefix.
 */
export function spineIndexForHref(spineItems, href) {
  const target = String(href ?? '').split('#')[0];
  return (spineItems || []).findIndex((item) => {
    const own = String(item?.href ?? '').split('#')[0];
    if (own === target) return true;
    return Boolean(own && target) && (own.endsWith(target) || target.endsWith(own));
  });
}

/** Text of an element as the reader sees it, every whitespace run collapsed to one space. */
export function collapsedText(element) {
  if (!element) return '';
  const raw = element.innerText || element.textContent || '';
  return raw.replace(/\s+/g, ' ').trim();
}

function fileNameOf(href) {
  return hrefKey(href).split('/').pop() || '';
}

function chapterTitle(labels, keys, fallback, number) {
  for (const key of keys) if (key && labels[key]) return labels[key];
  return cleanChapterTitle(fallback) || `Section ${number}`;
}

function bodyOf(root) {
  if (!root) return null;
  if (root.nodeName?.toLowerCase() === 'body') return root;
  return root.querySelector?.('body') || root.getElementsByTagName?.('body')?.[0] || root;
}

// Answers how many sections could be read (a short one gives no text, but was read).
async function textFromSpine(book, labels, parts, chapters) {
  let read = 0;
  const items = book.spine?.spineItems || [];
  for (const [index, item] of items.entries()) {
    try {
      const root = await withTimeout(item.load(book.load.bind(book)), SECTION_LOAD_MS, 'section load');
      const text = collapsedText(bodyOf(root));
      read += 1;
      if (text.length > TEXT_MIN_CHARS) {
        parts.push({ text, index });
        const file = fileNameOf(item.href);
        chapters.push({
          title: chapterTitle(labels, [hrefKey(item.href), file], item.idref || file, chapters.length + 1),
          text,
          href: item.href,
        });
      }
    } catch {
      // an unreadable section is skipped; the others still make the text
    } finally {
      try {
        item.unload?.();
      } catch {
        // already unloaded
      }
    }
  }
  return read;
}

function decodedOrSame(path) {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

async function textFromArchive(book, labels, parts, chapters, DOMParserClass) {
  const zip = book.archive?.zip;
  if (!zip) return;
  const items = book.spine?.spineItems || [];
  for (const [index, item] of items.entries()) {
    const raw = String(item.url || item.href || '').replace(/^\/+/, '');
    // The path as it stands in the archive: unchanged, else URI-decoded.
    const path = zip.file(raw) ? raw : decodedOrSame(raw);
    const entry = zip.file(path);
    if (!entry) continue;
    try {
      // Through the archive's guarded reads when there are any: an entry is never inflated past
      // its declared size.
      const markup = book._tavroArchive ? await book._tavroArchive.readText(entry.name) : await entry.async('string');
      const doc = new DOMParserClass().parseFromString(markup, 'text/html');
      const text = collapsedText(doc.body);
      if (text.length <= TEXT_MIN_CHARS) continue;
      parts.push({ text, index });
      const name = fileNameOf(path);
      const bare = name.replace(/\.(x?html?)$/i, '');
      chapters.push({ title: chapterTitle(labels, [hrefKey(path), bare], item.idref || name, chapters.length + 1), text });
    } catch {
      // skipped like an unloadable section
    }
  }
}

function textFromFrames(container, parts) {
  for (const frame of container?.querySelectorAll?.('iframe') || []) {
    try {
      const text = (frame.contentDocument?.body?.innerText || '').trim();
      if (text.length > FRAME_TEXT_MIN_CHARS) parts.push({ text, index: null });
    } catch {
      // a frame whose document is not reachable
    }
  }
}

/**
 * The whole text and the chapters of the book: { fullText, chapterTexts, sectionStarts }. Each
 * text is followed by a blank line; chapters of 100 characters or fewer are left out of the chapter
 * list. `sectionStarts` tells where each spine item's text begins in the whole text,
 * [{ start, index }] in text order (index: the spine position), so that a place in the text can be
 * shown in its own section; text taken from the frames on screen has none.
 */
export async function extractEpubText(book, { labels = {}, container = null, DOMParserClass = globalThis.DOMParser } = {}) {
  const parts = [];
  const chapters = [];
  const sectionsRead = await textFromSpine(book, labels, parts, chapters);
  if (!parts.length) await textFromArchive(book, labels, parts, chapters, DOMParserClass);
  // Whether the book's sections could be read, rather than only what is on screen: a book whose
  // sections were read but hold little text (a one-line book) is not one whose text was lost.
  const fromSections = parts.length > 0 || sectionsRead > 0;
  if (!parts.length) textFromFrames(container, parts);
  const sectionStarts = [];
  let at = 0;
  for (const { text, index } of parts) {
    if (index !== null) sectionStarts.push({ start: at, index });
    at += text.length + 2;
  }
  const fullText = parts.map(({ text }) => `${text}\n\n`).join('').trim();
  const chapterTexts = chapters.filter((chapter) => chapter.text.trim().length > CHAPTER_MIN_CHARS);
  return { fullText, chapterTexts, fromSections, sectionStarts };
}

/** The label of a contents link that holds only an image: the image's alt, else its title. */
export function imageLabelOf(link) {
  for (const img of Array.from(link?.getElementsByTagName?.('img') ?? [])) {
    const label = (img.getAttribute('alt') || '').trim() || (img.getAttribute('title') || '').trim();
    if (label) return label;
  }
  return '';
}

/**
 * Gives every contents entry without a label the alt (else title) of the image its link holds,
 * read from the navigation document; entries with text keep theirs.
 */
export async function labelImageEntries(toc, book) {
  const unlabelled = [];
  const walk = (items) => {
    for (const item of items || []) {
      if (!String(item?.label ?? '').trim() && item?.href) unlabelled.push(item);
      walk(childrenOf(item));
    }
  };
  walk(toc);
  const navPath = book?.packaging?.navPath;
  if (!unlabelled.length || !navPath) return;
  try {
    const nav = await withTimeout(book.load(navPath), NAVIGATION_MS, 'navigation document');
    const byHref = new Map();
    for (const link of Array.from(nav?.getElementsByTagName?.('a') ?? [])) {
      const href = link.getAttribute('href');
      const label = imageLabelOf(link);
      if (href && label && !byHref.has(href)) byHref.set(href, label);
    }
    for (const item of unlabelled) {
      const label = byHref.get(item.href);
      if (label) item.label = label;
    }
  } catch (err) {
    console.warn('the contents images could not be read:', err);
  }
}

/**
 * Fills the contents list with the tree: entries of class `toc-item` (`lvl2` at level 1, `lvl3`
 * deeper); an entry with an href carries it as `data-href` and calls `onSelect(href, entry)`.
 */
export function buildEpubTOC(toc, onSelect, container = globalThis.document?.getElementById('toc-list'), level = 0) {
  if (!container) return;
  const doc = container.ownerDocument;
  if (level === 0) {
    container.replaceChildren();
    if (!toc?.length) {
      container.appendChild(emptyNotice(doc, 'No table of contents available', '16px', true));
      return;
    }
  }
  for (const item of toc || []) {
    const entry = doc.createElement('div');
    entry.className = level === 0 ? 'toc-item' : level === 1 ? 'toc-item lvl2' : 'toc-item lvl3';
    entry.textContent = String(item?.label ?? '').trim() || String(item?.title ?? '').trim() || '—';
    if (item?.href) {
      entry.dataset.href = item.href;
      entry.addEventListener('click', () => {
        for (const other of container.ownerDocument.querySelectorAll('.toc-item.active')) other.classList.remove('active');
        entry.classList.add('active');
        onSelect(item.href, entry);
      });
    }
    container.appendChild(entry);
    const children = childrenOf(item);
    if (children.length) buildEpubTOC(children, onSelect, container, level + 1);
  }
}

/** The grey one-line notice the contents list shows when there is nothing to list. */
export function emptyNotice(doc, text, padding = '12px', centred = false) {
  const note = doc.createElement('div');
  note.className = 'toc-empty';
  note.textContent = text;
  note.style.padding = padding;
  note.style.color = 'var(--ink4)';
  note.style.fontSize = '12px';
  if (centred) note.style.textAlign = 'center';
  return note;
}
