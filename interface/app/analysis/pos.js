// Part of speech from suffixes alone. The guess is made on the token as written, never on its
// lemma, so *walking* is a verb while *walk* is a noun.

import { POS_PATTERNS, STOPWORDS } from './word-tables.js';

/** The five parts of speech, in the order their counts are reported. */
export const PARTS_OF_SPEECH = Object.freeze(['NOUN', 'VERB', 'ADJ', 'ADV', 'FUNC']);

/**
 * @param {string} word a lower-case token
 * @returns {'NOUN'|'VERB'|'ADJ'|'ADV'|'FUNC'}
 */
export function getPOS(word) {
  if (STOPWORDS.has(word)) return 'FUNC';
  for (const { pos, pattern } of POS_PATTERNS) {
    if (pattern.test(word)) return pos;
  }
  return 'NOUN';
}

/** True for every token that is not a stop word. */
export function isContentWord(word) {
  return getPOS(word) !== 'FUNC';
}
