// Sentence and syllable counts and the two Flesch readability formulas built on them.

const SENTENCE_MARK_RUN = /[.!?]+/g;
const VOWEL_RUN = /[aeiouy]+/g;

/** Number of runs of . ! ? in the text; a text without any still counts as one sentence. */
export function countSentences(text) {
  const marks = typeof text === 'string' ? text.match(SENTENCE_MARK_RUN) : null;
  return Math.max(1, marks ? marks.length : 0);
}

/** Vowel groups of the word after dropping one silent final e; at least 1. */
export function countSyllables(word) {
  const lower = String(word).toLowerCase();
  const stem = lower.endsWith('e') ? lower.slice(0, -1) : lower;
  const groups = stem.match(VOWEL_RUN);
  return Math.max(1, groups ? groups.length : 0);
}

/**
 * Syllables of a token list, counted on at most `sampleSize` tokens and scaled up to the whole list.
 * @param {string[]} tokens
 * @param {number} sampleSize
 */
export function estimateSyllables(tokens, sampleSize) {
  const sampled = Math.min(sampleSize, tokens.length);
  let sum = 0;
  for (let i = 0; i < sampled; i++) sum += countSyllables(tokens[i]);
  if (sampled === tokens.length) return sum;
  return Math.round((sum * tokens.length) / sampled);
}

/**
 * Flesch-Kincaid grade and Flesch reading ease, unrounded.
 * @returns {{ grade: number, ease: number }}
 */
export function fleschScores(tokenCount, sentenceCount, syllableCount) {
  const wordsPerSentence = tokenCount / Math.max(1, sentenceCount);
  const syllablesPerWord = syllableCount / Math.max(1, tokenCount);
  return {
    grade: 0.39 * wordsPerSentence + 11.8 * syllablesPerWord - 15.59,
    ease: 206.835 - 1.015 * wordsPerSentence - 84.6 * syllablesPerWord,
  };
}
