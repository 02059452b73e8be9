// Markdown converted into a list of HTML pieces, each a run of whole top-level blocks, so that the
// page can sanitise and insert a long book a piece at a time. Joined, the pieces are exactly what
// `marked.parse` gives for the text (the link definitions of the whole text serve every piece).
import { markdownLexer } from './markdown-rules.js';

export const MARKDOWN_OPTIONS = Object.freeze({ async: false, gfm: true });
// About this much Markdown source goes into one piece.
export const PIECE_SOURCE_LENGTH = 4096;
// A piece starts only with a block whose HTML starts with its own element: the sanitiser parses
// each piece as a document of its own, where leading raw HTML (a comment, a style) would not land
// in the body as it does in the whole.
const PIECE_STARTS = new Set(['paragraph', 'heading', 'list', 'code', 'blockquote', 'table', 'hr']);

/**
 * Calls `beat()` each time the lexer finishes a passage: a top-level block, or the inline text of
 * one block. A conversion that stops beating is stuck in one passage.
 */
function beatAtPassages(lexer, beat) {
  let blockDepth = 0;
  let inlineDepth = 0;
  const blockTokens = lexer.blockTokens.bind(lexer);
  const inlineTokens = lexer.inlineTokens.bind(lexer);
  lexer.blockTokens = (...args) => {
    blockDepth += 1;
    try {
      return blockTokens(...args);
    } finally {
      blockDepth -= 1;
    }
  };
  lexer.inlineTokens = (...args) => {
    inlineDepth += 1;
    try {
      return inlineTokens(...args);
    } finally {
      inlineDepth -= 1;
      if (inlineDepth === 0 && blockDepth === 0) beat();
    }
  };
  const tokenizer = lexer.tokenizer;
  const proto = Object.getPrototypeOf(tokenizer);
  for (const name of Object.getOwnPropertyNames(proto)) {
    if (name === 'constructor' || typeof proto[name] !== 'function') continue;
    const rule = proto[name];
    tokenizer[name] = function passageRule(...args) {
      const token = rule.apply(this, args);
      if (blockDepth === 1 && inlineDepth === 0) beat();
      return token;
    };
  }
}

/**
 * Notes, for each passage the block pass queues for its inline pass, the top-level token it belongs
 * to: the count of top-level tokens when it is queued (a top-level token is added after its own
 * passages are queued, and a passage merged into the one before it is taken off the queue).
 */
function notePassageOwners(lexer) {
  const owners = [];
  const queue = lexer.inline.bind(lexer);
  lexer.inline = (src, tokens) => {
    const queued = queue(src, tokens);
    owners[lexer.inlineQueue.length - 1] = lexer.tokens.length;
    return queued;
  };
  return owners;
}

/**
 * The HTML of `text` as pieces of whole top-level blocks, each given as soon as it is converted:
 * `{ html, through }`, where `through` is the share of the text converted so far (0 to 1). The block
 * pass reads the whole text first (every link definition then serves every piece); the inline pass
 * then runs in marked's own order, stopping after the passages of each piece to write that piece.
 * `beat()` is called as each passage of the text is done.
 */
export function* eachMarkdownPiece(text, marked, { pieceLength = PIECE_SOURCE_LENGTH, beat = null } = {}) {
  const options = { ...MARKDOWN_OPTIONS };
  const lexer = markdownLexer(marked, options);
  if (beat) beatAtPassages(lexer, beat);
  const owners = notePassageOwners(lexer);
  // What marked's own lex does: line ends made line feeds, the block pass, then every queued passage.
  const source = String(text ?? '').replace(lexer.tokenizer.rules.other?.carriageReturn ?? /\r\n|\r/g, '\n');
  const tokens = lexer.tokens;
  lexer.blockTokens(source, tokens);
  const queue = lexer.inlineQueue;
  let passage = 0;
  const lexPassagesBefore = (end) => {
    for (; passage < queue.length && owners[passage] < end; passage += 1) {
      lexer.state.inRawBlock = false;
      lexer.inlineTokens(queue[passage].src, queue[passage].tokens);
    }
  };
  const total = Math.max(1, source.length);
  let done = 0;
  let group = [];
  let length = 0;
  function* flush(end) {
    if (group.length === 0) return;
    lexPassagesBefore(end);
    group.links = tokens.links;
    const html = marked.parser(group, options);
    beat?.();
    done += length;
    group = [];
    length = 0;
    yield { html, through: Math.min(1, done / total) };
  }
  for (let i = 0; i < tokens.length; i += 1) {
    const token = tokens[i];
    if (length >= pieceLength && PIECE_STARTS.has(token.type)) yield* flush(i);
    group.push(token);
    length += token.raw?.length ?? 0;
  }
  yield* flush(tokens.length);
  lexPassagesBefore(Infinity);
  lexer.inlineQueue = [];
}

/**
 * The HTML of `text` as pieces of whole top-level blocks ([] for an empty text); `beat()` is called
 * as each passage of the text is done.
 */
export function markdownPieces(text, marked, options = {}) {
  return Array.from(eachMarkdownPiece(text, marked, options), (piece) => piece.html);
}
