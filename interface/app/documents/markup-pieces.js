// A long book's markup sanitised a piece at a time, each piece in a task of its own, so the window
// keeps answering while a book of megabytes is made safe. Every piece is a run of whole top-level
// nodes, so the pieces sanitised one by one give the markup the whole would give.
import { sanitizeBookFragment } from './book-markup.js';

// About this many characters of markup go into one piece.
export const PIECE_MARKUP_LENGTH = 65536;

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/** The markup of `root`'s children as pieces of whole top-level nodes, about `pieceLength` long. */
export function childMarkupPieces(root, pieceLength = PIECE_MARKUP_LENGTH) {
  const pieces = [];
  let piece = '';
  const holder = root.ownerDocument.createElement('div');
  for (const node of Array.from(root?.childNodes ?? [])) {
    if (node.nodeType === 1) piece += node.outerHTML;
    else {
      holder.replaceChildren(node.cloneNode(true));
      piece += holder.innerHTML;
    }
    if (piece.length >= pieceLength) {
      pieces.push(piece);
      piece = '';
    }
  }
  if (piece) pieces.push(piece);
  return pieces;
}

/**
 * One fragment of the sanitised `pieces`, each sanitised in its own task; null when no working
 * sanitiser is there (nothing unsanitised is ever kept) or when `isCurrent()` turns false.
 */
export async function sanitizePieces(pieces, purifier, { isCurrent = () => true, doc = globalThis.document } = {}) {
  const whole = doc.createDocumentFragment();
  for (let i = 0; i < pieces.length; i += 1) {
    if (i > 0) await nextTask();
    if (!isCurrent()) return null;
    const fragment = sanitizeBookFragment(pieces[i], purifier);
    if (!fragment) return null;
    whole.append(fragment);
  }
  if (pieces.length === 0 && !sanitizeBookFragment('', purifier)) return null;
  return whole;
}
