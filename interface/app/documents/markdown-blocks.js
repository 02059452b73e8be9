// Markdown converted into a list of HTML pieces, each a run of whole top-level blocks, so that the
// page can sanitise and insert a long book a piece at a time. Joined, the pieces are exactly what
// `marked.parse` gives for the text (the link definitions of the whole text serve every piece).

export const MARKDOWN_OPTIONS = Object.freeze({ async: false, gfm: true });
// About this much Markdown source goes into one piece.
export const PIECE_SOURCE_LENGTH = 32768;
// A piece starts only with a block whose HTML starts with its own element: the sanitiser parses
// each piece as a document of its own, where leading raw HTML (a comment, a style) would not land
// in the body as it does in the whole.
const PIECE_STARTS = new Set(['paragraph', 'heading', 'list', 'code', 'blockquote', 'table', 'hr']);

/** The HTML of `text` as pieces of whole top-level blocks ([] for an empty text). */
export function markdownPieces(text, marked, { pieceLength = PIECE_SOURCE_LENGTH } = {}) {
  const options = { ...MARKDOWN_OPTIONS };
  const tokens = marked.lexer(String(text ?? ''), options);
  const pieces = [];
  let group = [];
  let length = 0;
  const flush = () => {
    if (group.length === 0) return;
    group.links = tokens.links;
    pieces.push(marked.parser(group, options));
    group = [];
    length = 0;
  };
  for (const token of tokens) {
    if (length >= pieceLength && PIECE_STARTS.has(token.type)) flush();
    group.push(token);
    length += token.raw?.length ?? 0;
  }
  flush();
  return pieces;
}
