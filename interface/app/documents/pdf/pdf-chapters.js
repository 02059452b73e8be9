// The text side of a PDF: the whole text with its page offsets, the fixed page-run chapters the
// analysis and the reading strip use, and the contents list (from the outline, or evenly spaced
// pages when the document has none). Pure: the engine is reached through small callbacks.

const CHAPTERS_PER_BOOK = 10;
const CHAPTER_TAIL_CHARS_PER_PAGE = 800;
const CONTENTS_PAGE_ENTRIES = 12;
const EXTRACTION_YIELD_EVERY = 10;

/** Pages per chapter: a tenth of the book, at least one. */
export function pagesPerChapter(pageCount) {
  return Math.max(1, Math.floor(pageCount / CHAPTERS_PER_BOOK));
}

export function pageRunTitle(first, last) {
  return `Pages ${first}\u2013${last}`;
}

/**
 * Collects page texts in page order. A page whose text could not be read is added as null: it
 * adds nothing, so its offset equals the next page's and a search hit maps to the later page.
 */
export function createPdfTextCollector(pageCount) {
  const perChapter = pagesPerChapter(pageCount);
  const tailLength = perChapter * CHAPTER_TAIL_CHARS_PER_PAGE;
  const parts = [];
  let length = 0;
  const pdfPageOffsets = [];
  const chapterTexts = [];

  // Chapters take the tail of everything extracted so far, not only their own pages; it is the
  // cheap sample the per-chapter analysis needs, and it must stay that way for stable results.
  // Only the last parts that reach back far enough are joined: joining everything so far at every
  // chapter copied the book's text ten times over.
  function tail() {
    let first = parts.length;
    for (let reach = 0; first > 0 && reach < tailLength; ) {
      first -= 1;
      reach += parts[first].length;
    }
    const recent = parts.slice(first).join('');
    return recent.length > tailLength ? recent.slice(recent.length - tailLength) : recent;
  }

  return {
    addPage(text) {
      pdfPageOffsets.push(length);
      if (typeof text === 'string') {
        parts.push(text, '\n');
        length += text.length + 1;
      }
      const page = pdfPageOffsets.length;
      if (page % perChapter === 0 || page === pageCount) {
        const run = page % perChapter || perChapter;
        chapterTexts.push({ title: pageRunTitle(page - run + 1, page), text: tail() });
      }
    },
    result() {
      return { fullText: parts.join(''), chapterTexts, pdfPageOffsets };
    },
  };
}

/** The same result from page texts already read (`texts[i]` page i's text, or null). */
export function assemblePdfText(pageCount, texts) {
  const collector = createPdfTextCollector(pageCount);
  for (let index = 0; index < pageCount; index += 1) {
    const text = texts[index];
    collector.addPage(typeof text === 'string' ? text : null);
  }
  return collector.result();
}

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * Reads every page's text through `readPageText(index)` (0-based; it may throw, which is logged
 * and leaves the page empty), yielding to the event loop after every tenth page so the loading
 * overlay can repaint. Returns null when `stillCurrent()` turns false at a yield: the open that
 * asked has been superseded and its result must not land.
 */
export async function extractPdfPageTexts(pageCount, readPageText, options = {}) {
  const { stillCurrent = () => true, pause = nextTurn, onPageError = logPageError } = options;
  const collector = createPdfTextCollector(pageCount);
  for (let page = 1; page <= pageCount; page += 1) {
    let text = null;
    try {
      text = readPageText(page - 1);
    } catch (err) {
      onPageError(page, err);
    }
    collector.addPage(typeof text === 'string' ? text : null);
    if (page % EXTRACTION_YIELD_EVERY === 0) {
      await pause();
      if (!stillCurrent()) return null;
    }
  }
  return collector.result();
}

function logPageError(page, err) {
  console.warn(`Text of page ${page} could not be read:`, err);
}

/**
 * Entries of the page-based contents: every S-th page from 1, with S a twelfth of the book.
 * Each entry is { label: "Page i", page: i }.
 */
export function pageContentsEntries(pageCount) {
  const step = Math.max(1, Math.floor(pageCount / CONTENTS_PAGE_ENTRIES));
  const entries = [];
  for (let page = 1; page <= pageCount; page += step) entries.push({ label: `Page ${page}`, page });
  return entries;
}

const LEVEL_CLASSES = ['toc-item', 'toc-item lvl2'];
const DEEPER_LEVEL_CLASS = 'toc-item lvl3';

/**
 * Flattens an engine outline into rows in reading order: { title, level, className, page },
 * where page is 1-based, or null for an entry whose destination did not resolve (not clickable).
 */
export function outlineContentsEntries(items, level = 0, rows = []) {
  for (const item of items ?? []) {
    const target = item?.page;
    rows.push({
      title: item?.title || '\u2014',
      level,
      className: LEVEL_CLASSES[level] ?? DEEPER_LEVEL_CLASS,
      page: Number.isInteger(target) && target >= 0 ? target + 1 : null,
    });
    if (Array.isArray(item?.down) && item.down.length) outlineContentsEntries(item.down, level + 1, rows);
  }
  return rows;
}

/**
 * The contents of a PDF: { kind: 'outline', entries } when the outline has items, otherwise
 * { kind: 'pages', entries } of evenly spaced pages.
 */
export function pdfContents(outline, pageCount) {
  if (Array.isArray(outline) && outline.length > 0) {
    return { kind: 'outline', entries: outlineContentsEntries(outline) };
  }
  return { kind: 'pages', entries: pageContentsEntries(pageCount) };
}
