// A long book's markup sanitised a piece at a time, each piece in a task of its own, so the window
// keeps answering while a book of megabytes is made safe. Every piece is a run of whole top-level
// nodes, so the pieces sanitised one by one give the markup the whole would give.
import { sanitizeBookFragment, sanitizeBookNodes } from './book-markup.js';

// About this many characters of markup go into one piece. The sanitiser's cost is per node, not
// per call (the pieces of a book take as long as the whole at once), so a piece is sized for its
// task: on a busy two-core machine one of 96 KB held the page for 200 ms, one of 48 KB for half that.
export const PIECE_MARKUP_LENGTH = 49152;
// The sanitiser parses each piece as a document of its own, where a leading comment or text would
// stay outside the body and a leading head element (a style, a title) would go into the head; in
// the whole they are in the body. So a piece starts only with an element that opens the body.
const HEAD_ELEMENTS = new Set(['base', 'basefont', 'bgsound', 'link', 'meta', 'noframes', 'noscript', 'script', 'style', 'template', 'title', 'html', 'head', 'body', 'frameset']);

function startsAPiece(node) {
  return node.nodeType === 1 && !HEAD_ELEMENTS.has(node.localName);
}

// Parsed nodes sanitised as nodes cost no writing out and parsing again, so a piece may be larger:
// about this much text (about twice as much markup) goes into one task.
export const NODE_PIECE_TEXT_LENGTH = 65536;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * The markup of `root`'s children as pieces of whole top-level nodes, about `pieceLength` long, each
 * written out only when it is asked for (so the writing is spread over the tasks that use them).
 */
export function* eachChildMarkupPiece(root, pieceLength = PIECE_MARKUP_LENGTH) {
  let piece = '';
  const holder = root.ownerDocument.createElement('div');
  for (const node of Array.from(root?.childNodes ?? [])) {
    if (piece.length >= pieceLength && startsAPiece(node)) {
      yield piece;
      piece = '';
    }
    if (node.nodeType === 1) piece += node.outerHTML;
    else {
      holder.replaceChildren(node.cloneNode(true));
      piece += holder.innerHTML;
    }
  }
  if (piece) yield piece;
}

// The sanitiser's cost goes with the number of elements, and markup dense with them (tables of
// links, a row of cells to every line) holds ten times the elements of prose in the same length: a
// group of such markup also closes after about this many tags.
export const PIECE_TAG_COUNT = 1500;

function tagCount(markup) {
  let count = 0;
  for (let at = markup.indexOf('<'); at !== -1; at = markup.indexOf('<', at + 1)) count += 1;
  return count;
}

/**
 * Runs of consecutive `pieces` (whole blocks each, as the Markdown converter gives them) joined
 * into groups of about `groupLength` characters or `groupTags` tags, whichever comes first, so each
 * group is sanitised in one call.
 */
export function* groupedPieces(pieces, groupLength = PIECE_MARKUP_LENGTH, groupTags = PIECE_TAG_COUNT) {
  let group = '';
  let tags = 0;
  for (const piece of pieces) {
    if (group.length >= groupLength || tags >= groupTags) {
      yield group;
      group = '';
      tags = 0;
    }
    group += piece;
    tags += tagCount(piece);
  }
  if (group) yield group;
}

/** The same pieces as a list. */
export function childMarkupPieces(root, pieceLength = PIECE_MARKUP_LENGTH) {
  return Array.from(eachChildMarkupPiece(root, pieceLength));
}

/**
 * One fragment of the sanitised `pieces` (a list, or any iterable), each sanitised in its own task;
 * null when no working sanitiser is there (nothing unsanitised is ever kept) or when `isCurrent()`
 * turns false.
 */
export async function sanitizePieces(pieces, purifier, { isCurrent = () => true, doc = globalThis.document } = {}) {
  const whole = doc.createDocumentFragment();
  let count = 0;
  for (const piece of pieces) {
    if (count > 0) await nextTask();
    count += 1;
    if (!isCurrent()) return null;
    const fragment = sanitizeBookFragment(piece, purifier);
    if (!fragment) return null;
    whole.append(fragment);
  }
  if (count === 0 && !sanitizeBookFragment('', purifier)) return null;
  return whole;
}

/**
 * One fragment of `root`'s children (nodes of an inert parsed document) sanitised as nodes, a run
 * of whole top-level nodes of about `pieceText` characters of text in each task. `root` is emptied
 * as it goes. Null when no working sanitiser is there or when `isCurrent()` turns false.
 */
export async function sanitizeChildNodes(root, purifier, { isCurrent = () => true, doc = globalThis.document, pieceText = NODE_PIECE_TEXT_LENGTH } = {}) {
  const whole = doc.createDocumentFragment();
  const source = root.ownerDocument;
  let count = 0;
  do {
    if (count > 0) await nextTask();
    count += 1;
    if (!isCurrent()) return null;
    const holder = source.createElement('div');
    let length = 0;
    while (root.firstChild && (length < pieceText || !holder.firstChild)) {
      length += root.firstChild.textContent?.length ?? 0;
      holder.append(root.firstChild);
    }
    const fragment = sanitizeBookNodes(holder, purifier);
    if (!fragment) return null;
    whole.append(fragment);
  } while (root.firstChild);
  return whole;
}
