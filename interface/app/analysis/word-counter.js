// Counts how often chosen words occur as tokens of a text, without cutting any token out of it.
// The long passes of the analysis (the sentiment of whole chapters, the keyword sparklines) ask
// about a few hundred words only, so the text is walked once through a letter tree of those words
// instead of being split into hundreds of thousands of token strings first. The counts are the
// ones `tokenize` would give: the same characters make and separate tokens, curly single quotes
// read as apostrophes, and one-character or all-digit tokens never count.

const APOSTROPHE = 0x27;
const HYPHEN = 0x2d;
const LEFT_SINGLE_QUOTE = 0x2018;
const RIGHT_SINGLE_QUOTE = 0x2019;
const SYMBOLS = 38; // a–z, 0–9, apostrophe, hyphen
const NO_SYMBOL = -1;

// The tree symbol of each ASCII character code (NO_SYMBOL for a character that ends a token).
const ASCII_SYMBOLS = Int8Array.from({ length: 0x80 }, (_, code) => {
  if (code >= 0x61 && code <= 0x7a) return code - 0x61;
  if (code >= 0x30 && code <= 0x39) return 26 + code - 0x30;
  if (code === APOSTROPHE) return 36;
  if (code === HYPHEN) return 37;
  return NO_SYMBOL;
});
const FIRST_DIGIT = 26;
const LAST_DIGIT = 35;

/** The tree symbol of a lower-case character code: curly single quotes read as apostrophes. */
function symbolOf(code) {
  if (code < 0x80) return ASCII_SYMBOLS[code];
  return code === LEFT_SINGLE_QUOTE || code === RIGHT_SINGLE_QUOTE ? 36 : NO_SYMBOL;
}

/**
 * A counter for `words` (distinct). `count(text, into)` adds each word's occurrences in `text` to
 * `into[index of the word]`; words that could never be a token are never counted.
 * @param {string[]} words
 */
export function createWordCounter(words) {
  const list = [...words];
  // The child of each node for each symbol (-1: none); grown as words are added, then packed.
  const next = [];
  const wordAt = []; // node number → index of the word ending there, or -1
  // Nodes are named by the offset of their first child slot, so a step is one addition.
  const addNode = () => {
    const offset = next.length;
    for (let i = 0; i < SYMBOLS; i++) next.push(-1);
    wordAt.push(-1);
    return offset;
  };
  addNode();
  list.forEach((word, index) => {
    let node = 0;
    for (let i = 0; i < word.length; i++) {
      const symbol = symbolOf(word.charCodeAt(i));
      // A word with a character tokens never hold, or a curly quote, is no token's spelling.
      if (symbol === NO_SYMBOL || word.charCodeAt(i) > 0x7f) return;
      let child = next[node + symbol];
      if (child < 0) {
        child = addNode();
        next[node + symbol] = child;
      }
      node = child;
    }
    if (wordAt[node / SYMBOLS] < 0) wordAt[node / SYMBOLS] = index;
  });
  const tree = Int32Array.from(next);
  // By node offset: the index of the word ending there, or -1.
  const ends = new Int32Array(tree.length).fill(-1);
  wordAt.forEach((word, node) => {
    ends[node * SYMBOLS] = word;
  });

  /**
   * @param {string} text
   * @param {Float64Array|number[]} into one slot per word
   */
  function count(text, into) {
    if (typeof text !== 'string' || text === '') return into;
    const lower = text.toLowerCase();
    const end = lower.length;
    let node = 0; // -1 once the token being read has left the tree
    let length = 0;
    let hasNonDigit = false;
    for (let i = 0; i <= end; i++) {
      const symbol = i < end ? symbolOf(lower.charCodeAt(i)) : NO_SYMBOL;
      if (symbol !== NO_SYMBOL) {
        if (node >= 0) node = tree[node + symbol];
        length++;
        if (symbol < FIRST_DIGIT || symbol > LAST_DIGIT) hasNonDigit = true;
      } else if (length > 0) {
        if (node > 0 && length > 1 && hasNonDigit && ends[node] >= 0) into[ends[node]]++;
        node = 0;
        length = 0;
        hasNonDigit = false;
      }
    }
    return into;
  }

  return { words: list, count };
}
