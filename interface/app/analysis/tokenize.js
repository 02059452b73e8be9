// The tokenizer every analysis step shares. English-only by design: a token is made of a to z,
// digits, apostrophes and hyphens, so letters outside that range split words or vanish.
//
// The rule is: lower-case the text, turn curly single quotes into apostrophes, turn every other
// character into a space, split on white space and keep pieces of two or more characters that are
// not plain numbers. It is carried out as one scan over character codes instead of a chain of
// regular-expression passes: the result is the same, but the scan makes no intermediate copies of
// the text and costs little even the first time it runs, which matters for the first book opened.

const APOSTROPHE = 0x27;
const HYPHEN = 0x2d;
const LEFT_SINGLE_QUOTE = 0x2018;
const RIGHT_SINGLE_QUOTE = 0x2019;
const CURLY_SINGLE_QUOTES = /[\u2018\u2019]/g;

const isDigit = (code) => code >= 0x30 && code <= 0x39;
const isLetter = (code) => code >= 0x61 && code <= 0x7a;

/**
 * The one scan every token function shares. `visit(lower, start, end, hasCurlyQuote)` is called for
 * each token, in order, with the lower-cased text and the token's bounds in it; the caller decides
 * whether to cut the token out (counting needs no copy). Returns the lower-cased text.
 * @param {string} text a non-empty string
 * @param {(lower: string, start: number, end: number, hasCurlyQuote: boolean) => void} visit
 */
function scanTokens(text, visit) {
  const lower = text.toLowerCase();
  const end = lower.length;
  let start = -1;
  let hasNonDigit = false;
  let hasCurlyQuote = false;
  for (let i = 0; i <= end; i++) {
    const code = i < end ? lower.charCodeAt(i) : 0x20;
    if (isLetter(code) || code === APOSTROPHE || code === HYPHEN) {
      if (start < 0) start = i;
      hasNonDigit = true;
    } else if (isDigit(code)) {
      if (start < 0) start = i;
    } else if (code === LEFT_SINGLE_QUOTE || code === RIGHT_SINGLE_QUOTE) {
      if (start < 0) start = i;
      hasNonDigit = true;
      hasCurlyQuote = true;
    } else if (start >= 0) {
      // Any other character separates tokens, exactly as a space would.
      if (i - start > 1 && hasNonDigit) visit(lower, start, i, hasCurlyQuote);
      start = -1;
      hasNonDigit = false;
      hasCurlyQuote = false;
    }
  }
  return lower;
}

const tokenAt = (lower, start, end, hasCurlyQuote) => {
  const token = lower.slice(start, end);
  return hasCurlyQuote ? token.replace(CURLY_SINGLE_QUOTES, "'") : token;
};

/**
 * Lower-case tokens of a text: pieces of at least two characters that are not plain numbers.
 * Anything other than a non-empty string gives an empty list.
 * @param {unknown} text
 * @returns {string[]}
 */
export function tokenize(text) {
  if (typeof text !== 'string' || text === '') return [];
  const tokens = [];
  scanTokens(text, (lower, start, end, curly) => tokens.push(tokenAt(lower, start, end, curly)));
  return tokens;
}

/** How many tokens `tokenize(text)` would give, without making them. */
export function countTokens(text) {
  if (typeof text !== 'string' || text === '') return 0;
  // The scan of scanTokens, kept apart so that counting a whole book calls nothing per token.
  const lower = text.toLowerCase();
  const end = lower.length;
  let count = 0;
  let length = 0;
  let hasNonDigit = false;
  for (let i = 0; i <= end; i++) {
    const code = i < end ? lower.charCodeAt(i) : 0x20;
    if (isLetter(code) || code === APOSTROPHE || code === HYPHEN || code === LEFT_SINGLE_QUOTE || code === RIGHT_SINGLE_QUOTE) {
      length++;
      hasNonDigit = true;
    } else if (isDigit(code)) {
      length++;
    } else if (length > 0) {
      if (length > 1 && hasNonDigit) count++;
      length = 0;
      hasNonDigit = false;
    }
  }
  return count;
}

/**
 * How often each token of the text occurs, added into `counts` (a new map by default), in the
 * order of first appearance: the counts of `tokenize(text)`, without the token list.
 * @param {unknown} text
 * @param {Map<string, number>} [counts]
 */
export function tokenCounts(text, counts = new Map()) {
  if (typeof text !== 'string' || text === '') return counts;
  scanTokens(text, (lower, start, end, curly) => {
    const token = tokenAt(lower, start, end, curly);
    counts.set(token, (counts.get(token) ?? 0) + 1);
  });
  return counts;
}
