// Markdown converted into a list of HTML pieces, each a run of whole top-level blocks, so that the
// page can sanitise and insert a long book a piece at a time. Joined, the pieces are exactly what
// `marked.parse` gives for the text (the link definitions of the whole text serve every piece).
import { markdownLexer } from './markdown-rules.js';

export const MARKDOWN_OPTIONS = Object.freeze({ async: false, gfm: true });
// About this much Markdown source goes into one piece.
export const PIECE_SOURCE_LENGTH = 8192;
// A piece starts only with a block whose HTML starts with its own element: the sanitiser parses
// each piece as a document of its own, where leading raw HTML (a comment, a style) would not land
// in the body as it does in the whole.
const PIECE_STARTS = new Set(['paragraph', 'heading', 'list', 'code', 'blockquote', 'table', 'hr']);

// The tokenizer's block rules, the only ones that can end a top-level block. The inline rules are
// left unwrapped: they run a hundred times as often, and a wrapper around each call doubled the
// conversion of a link-heavy book in the web view's engine, while they never end a passage.
const BLOCK_RULES = ['space', 'code', 'fences', 'heading', 'hr', 'blockquote', 'list', 'html', 'def', 'table', 'lheading', 'paragraph', 'text'];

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
  for (const name of BLOCK_RULES) {
    if (typeof proto[name] !== 'function') continue;
    const rule = proto[name];
    tokenizer[name] = function passageRule(...args) {
      const token = rule.apply(this, args);
      if (blockDepth === 1 && inlineDepth === 0) beat();
      return token;
    };
  }
}

/**
 * The HTML of `text` as pieces of whole top-level blocks ([] for an empty text); `beat()` is called
 * as each passage of the text is done.
 */
export function markdownPieces(text, marked, { pieceLength = PIECE_SOURCE_LENGTH, beat = null } = {}) {
  const options = { ...MARKDOWN_OPTIONS };
  const lexer = markdownLexer(marked, options);
  if (beat) beatAtPassages(lexer, beat);
  const tokens = lexer.lex(String(text ?? ''));
  const pieces = [];
  let group = [];
  let length = 0;
  const flush = () => {
    if (group.length === 0) return;
    group.links = tokens.links;
    pieces.push(marked.parser(group, options));
    beat?.();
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
