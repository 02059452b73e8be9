// Places a long HTML or Markdown book into its frame a run of blocks at a time, each run in a task
// of its own.
//
// Where the time went: appending block after block straight into the frame gave the browser, at
// every rendering between the slices, a frame of thousands of children to lay out and paint
// again. So the book's top-level blocks are gathered, outside the page, into plain wrappers of
// about CHUNK_TEXT_LENGTH characters, and each wrapper goes in whole: the frame keeps a few dozen
// children. A wrapper has no box of its own to show (no margin, border or padding, no formatting
// context), so the margins of the blocks it holds collapse with their neighbours' as before and
// every block stands where it stood. The first run goes in unwrapped, as the frame's first blocks.

//
// Each run placed costs a layout of what came in, and those layouts were most of the placing: many
// small runs took about twice as long to lay out as the whole book at once. So
// there are as few runs as a layout each within RUN_BUDGET_MS allows. The first run is small, for
// the book's top to show soon; each run is laid out in its own task, which times it, and the next
// run is sized from that: as much text as the budget lays out at the pace just measured (at most
// twice and at least half the run before, never over MAX_CHUNK_TEXT_LENGTH). So a fast machine
// places a long book in a handful of runs, and a slow or busy one, or a book of large tables (which
// take far longer to lay out than prose), in more and smaller ones. The layout is the one the page
// would make at its next rendering anyway, made a moment earlier; the rendering then only paints.
export const CHUNK_TEXT_LENGTH = 12000;
export const MAX_CHUNK_TEXT_LENGTH = 96000;
export const RUN_BUDGET_MS = 60;
// The children of a large container go in about this much text at a time, at first.
export const SLICE_TEXT_LENGTH = 4000;
// Containers that may hold a whole book; a large one goes in empty and its children follow.
// Tables and lists go in whole.
const CONTAINERS = new Set(['div', 'section', 'article', 'main', 'center', 'header', 'footer', 'aside', 'body']);

export const CHUNK_CLASS = 'book-chunk';

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The size of the next run from the last one's and how long its layout took. */
export function nextRunLength(length, took, { floor = CHUNK_TEXT_LENGTH, ceiling = MAX_CHUNK_TEXT_LENGTH, budget = RUN_BUDGET_MS } = {}) {
  const paced = took > 0 ? (length * budget) / took : length * 2;
  const next = Math.min(length * 2, Math.max(length / 2, paced));
  return Math.round(Math.min(ceiling, Math.max(floor, next)));
}

/** Lays out what was placed in `target`'s document now; answers how long that took. */
function layOut(target) {
  const start = performance.now();
  void target.offsetHeight;
  return performance.now() - start;
}

function isLargeContainer(node, length) {
  return length > CHUNK_TEXT_LENGTH && node.nodeType === 1 && CONTAINERS.has(node.localName) && !!node.firstChild;
}

/**
 * Moves `nodes` into `target` a wrapper at a time (see above); the text of each top-level node goes
 * to `collector` as it is placed, and `progress(length)` hears of each run. Resolves false when
 * `isCurrent()` turned false.
 */
export async function placeBookNodes(target, nodes, { collector = null, isCurrent = () => true, progress = () => {} } = {}) {
  const doc = target.ownerDocument;
  let chunk = null;
  let chunkText = 0;
  const runs = { chunk: CHUNK_TEXT_LENGTH, slice: SLICE_TEXT_LENGTH };
  const pause = async (length) => {
    const took = layOut(target);
    runs.chunk = nextRunLength(length, took);
    runs.slice = nextRunLength(length, took, { floor: SLICE_TEXT_LENGTH });
    progress(length);
    await nextTask();
    return isCurrent();
  };
  const closeChunk = async () => {
    if (!chunk) return true;
    const placed = chunk;
    const length = chunkText;
    chunk = null;
    chunkText = 0;
    target.append(placed);
    return pause(length);
  };
  for (const node of nodes) {
    const length = node.textContent?.length ?? 0;
    collector?.add(node);
    if (isLargeContainer(node, length)) {
      if (!(await closeChunk())) return false;
      const shell = node.cloneNode(false);
      target.append(shell);
      if (!(await placeInSlices(shell, Array.from(node.childNodes), { isCurrent, pause, runs }))) return false;
      continue;
    }
    if (!chunk) {
      // The book's first run goes straight into the frame: the frame begins with the book's own first block.
      chunk = target.firstChild ? doc.createElement('div') : doc.createDocumentFragment();
      if (chunk.nodeType === 1) chunk.className = CHUNK_CLASS;
    }
    chunk.append(node);
    chunkText += length;
    if (chunkText >= runs.chunk && !(await closeChunk())) return false;
  }
  return closeChunk();
}

/** The children of a large container, placed straight in, a slice of text at a time. */
async function placeInSlices(target, nodes, { isCurrent, pause, runs, budget = { used: 0 } }) {
  for (const node of nodes) {
    const length = node.textContent?.length ?? 0;
    if (length > SLICE_TEXT_LENGTH && node.nodeType === 1 && CONTAINERS.has(node.localName) && node.firstChild) {
      const shell = node.cloneNode(false);
      target.append(shell);
      if (!(await placeInSlices(shell, Array.from(node.childNodes), { isCurrent, pause, runs, budget }))) return false;
      continue;
    }
    target.append(node);
    budget.used += length;
    if (budget.used >= runs.slice) {
      const slice = budget.used;
      budget.used = 0;
      if (!(await pause(slice))) return false;
    }
  }
  return isCurrent();
}
