// How a PDF's text extraction is shared among the text workers: how many workers the machine
// affords, the runs of pages handed out one at a time (a worker that finishes early takes the
// next run, so one slow worker does not hold up the rest), and the page texts gathered back in
// page order whatever order the runs come back in. Pure.

const MAX_WORKERS = 4;
const RUNS_PER_WORKER = 4;
const MIN_PAGES_PER_RUN = 4;

/** Workers for text extraction: one core is left to the page, at most four, at least one. */
export function textWorkerCount(hardwareConcurrency) {
  const cores = Number.isInteger(hardwareConcurrency) && hardwareConcurrency > 0 ? hardwareConcurrency : 2;
  return Math.max(1, Math.min(MAX_WORKERS, cores - 1));
}

/** Pages per run: about four runs for each worker, never fewer than four pages (but at least one). */
export function pagesPerRun(pageCount, workerCount) {
  const runs = Math.max(1, workerCount) * RUNS_PER_WORKER;
  return Math.max(1, Math.min(pageCount, Math.max(MIN_PAGES_PER_RUN, Math.ceil(pageCount / runs))));
}

/**
 * The runs of 0-based pages in page order, each { from, to } with `to` excluded, together covering
 * every page of the document exactly once.
 */
export function splitPageRuns(pageCount, workerCount) {
  if (!(pageCount > 0)) return [];
  const size = pagesPerRun(pageCount, workerCount);
  const runs = [];
  for (let from = 0; from < pageCount; from += size) runs.push({ from, to: Math.min(pageCount, from + size) });
  return runs;
}

/**
 * The page texts of one document as they come back: `texts[i]` is page i's text, null for a page
 * whose text could not be read, and undefined while nobody has read it.
 */
export function createPageTextStore(pageCount) {
  const texts = new Array(pageCount).fill(undefined);
  let filled = 0;
  return {
    /** Stores the texts of the run starting at page `from`; a page already stored keeps its text. */
    put(from, runTexts) {
      runTexts.forEach((text, k) => {
        const page = from + k;
        if (page < 0 || page >= pageCount || texts[page] !== undefined) return;
        texts[page] = typeof text === 'string' ? text : null;
        filled += 1;
      });
    },
    get complete() {
      return filled === pageCount;
    },
    /** 0-based pages nobody has read yet. */
    missing() {
      const pages = [];
      texts.forEach((text, page) => {
        if (text === undefined) pages.push(page);
      });
      return pages;
    },
    texts,
  };
}
