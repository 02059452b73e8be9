// The entries of the sidebar contents list for text-shown documents, as data; drawing them and
// their clicks belong to the page glue. A click shows the entry's page directly.

const PAGE_ENTRY_TARGET = 12;

/**
 * Contents entries { title, page } for a paginated document. With two or more chapters, chapter k
 * of C is placed at page max(1, round(k / C × P) + 1) of P pages (the chapter's text position is
 * not used, so the last entries can point one past the end; showing a page clamps it). With fewer
 * chapters, every step-th page is listed as "Page i", step = max(1, floor(P / 12)).
 */
export function txtTocEntries(chapters, pageCount) {
  const pages = Math.max(0, Math.floor(Number(pageCount) || 0));
  if (!Array.isArray(chapters) || chapters.length < 2) {
    const step = Math.max(1, Math.floor(pages / PAGE_ENTRY_TARGET));
    const entries = [];
    for (let page = 1; page <= pages; page += step) entries.push({ title: `Page ${page}`, page });
    return entries;
  }
  const count = chapters.length;
  return chapters.map((chapter, k) => ({
    title: String(chapter?.title ?? ''),
    page: Math.max(1, Math.round((k / count) * pages) + 1),
  }));
}
