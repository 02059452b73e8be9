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
 * Lower-case tokens of a text: pieces of at least two characters that are not plain numbers.
 * Anything other than a non-empty string gives an empty list.
 * @param {unknown} text
 * @returns {string[]}
 */
export function tokenize(text) {
  if (typeof text !== 'string' || text === '') return [];
  const lower = text.toLowerCase();
  const tokens = [];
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
      if (i - start > 1 && hasNonDigit) {
        const token = lower.slice(start, i);
        tokens.push(hasCurlyQuote ? token.replace(CURLY_SINGLE_QUOTES, "'") : token);
      }
      start = -1;
      hasNonDigit = false;
      hasCurlyQuote = false;
    }
  }
  return tokens;
}
