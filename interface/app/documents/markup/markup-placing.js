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
// Each run placed costs a rendering of its own (a layout of what came in, and a paint), and that
// fixed cost, not the run's size, was most of the placing: so the first runs are small, for the
// book's top to show soon, and each later run is larger than the one before, up to
// MAX_CHUNK_TEXT_LENGTH (a layout of that much text stays well inside a frame's budget).
export const CHUNK_TEXT_LENGTH = 12000;
export const MAX_CHUNK_TEXT_LENGTH = 48000;
const CHUNK_GROWTH = 1.5;
// The children of a large container go in about this much text at a time, at first.
export const SLICE_TEXT_LENGTH = 4000;
// Containers that may hold a whole book; a large one goes in empty and its children follow.
// Tables and lists go in whole.
const CONTAINERS = new Set(['div', 'section', 'article', 'main', 'center', 'header', 'footer', 'aside', 'body']);

export const CHUNK_CLASS = 'book-chunk';

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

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
    runs.chunk = Math.min(MAX_CHUNK_TEXT_LENGTH, runs.chunk * CHUNK_GROWTH);
    runs.slice = Math.min(MAX_CHUNK_TEXT_LENGTH, runs.slice * CHUNK_GROWTH);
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
