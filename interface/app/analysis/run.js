// The analysis run: turns the open book's text into `state.nlp` and the two word maps, step by
// step, giving the script thread back between steps so the page stays responsive while a book
// opens. The state object is passed in rather than imported, so the run is testable on its own.

import { extractEntitiesHeuristic } from './entities.js';
import { lemmatize } from './lemmatize.js';
import { buildWordFrequencies, chapterStats, readabilitySummary, toWordMaps } from './metrics.js';
import { extractNounPhrases } from './phrases.js';
import { getPOS } from './pos.js';
import { createYielder, sleep, yieldToEventLoop } from './scheduler.js';
import { countPolarity, polarityScore, whiteSpaceChunks } from './sentiment.js';
import { extractTemporalMarkers } from './temporal.js';
import { extractFocusAreas, extractThemes } from './themes.js';
import { tokenize } from './tokenize.js';

/** Wait before any work, so a freshly opened book shows before the analysis competes with it. */
export const NLP_START_DELAY_MS = 700;
/** Characters of the book analysed for tokens, counts, readability, themes, focus and phrases. */
export const NLP_TEXT_CAP = 40000;
export const ENTITY_CAP = 30000;
export const TEMPORAL_CAP = 30000;
/** Tokens whose syllables are counted; the total is extrapolated from them. */
export const SYLLABLE_SAMPLE = 3000;
export const CHAPTER_MAX = 30;
export const CHAPTER_TEXT_CAP = 8000;
/** Texts shorter than this (after trimming) are not analysed at all. */
export const MIN_ANALYSED_LENGTH = 50;

const TOP_WORDS = 60;
const TEXT_TTR_WINDOW = 2000;
const CHAPTER_TTR_WINDOW = 1000;
const MAX_NOUN_PHRASES = 30;
/** Longest stretch of work inside a step before it yields again. */
const WORK_SLICE_MS = 8;
/** Size of the pieces a long chapter is scored in, so no single piece holds the thread for long. */
const SENTIMENT_CHUNK_CHARS = 64 * 1024;

const defaultNow = () => performance.now();

// Whoever shows the result (the analysis panel) listens here, so every caller of the run — each
// loader and the re-run button — refreshes the display without knowing about it.
const publishedListeners = new Set();

/** Calls `listener(result, state)` after every run that publishes; returns a function that stops it. */
export function onAnalysisPublished(listener) {
  publishedListeners.add(listener);
  return () => publishedListeners.delete(listener);
}

function announcePublished(result, state) {
  for (const listener of publishedListeners) {
    // A failing display must not turn a finished analysis into a failed one.
    try {
      listener(result, state);
    } catch (err) {
      console.error('analysis listener failed:', err);
    }
  }
}

/**
 * Analyses `state.fullText` (and `state.chapterTexts`) and publishes `state.wordFreqMap`,
 * `state.wordRankMap` (after the word counts) and `state.nlp` (at the end).
 *
 * A run only writes to `state` while `isCurrent()` is true and the book's text is still the text
 * the run read at its call; a run superseded by a newer open stops at its next yield and
 * publishes nothing.
 *
 * @param {object} state the reader state
 * @param {object} [options]
 * @param {() => boolean} [options.isCurrent] false once the open that started the run is superseded
 * @param {number} [options.delay] wait before any work, in milliseconds
 * @param {() => Promise<void>} [options.yieldFn] gives the thread back between pieces of work
 * @param {() => number} [options.now] clock used to slice the work
 * @returns {Promise<object|null>} the published result, or null when skipped or superseded
 */
export async function runNLP(
  state,
  { isCurrent = () => true, delay = NLP_START_DELAY_MS, yieldFn = yieldToEventLoop, now = defaultNow } = {},
) {
  const fullText = state.fullText;
  if (typeof fullText !== 'string' || fullText.trim().length < MIN_ANALYSED_LENGTH) return null;
  const stillCurrent = () => isCurrent() && state.fullText === fullText;

  await sleep(delay);
  if (!stillCurrent()) return null;
  const { yieldNow, yieldIfDue } = createYielder(yieldFn, WORK_SLICE_MS, now);
  // Every step ends here; a superseded run stops instead of doing (or publishing) more work.
  const endStep = async () => {
    await yieldNow();
    return stillCurrent();
  };

  // 1. Tokens and lemmas of the analysed text.
  const text = fullText.slice(0, NLP_TEXT_CAP);
  const tokens = tokenize(text);
  const lemmas = tokens.map(lemmatize);
  const posTags = tokens.map(getPOS);
  if (!(await endStep())) return null;

  // 2. Word frequencies; the maps are published before the rest of the result.
  const { ranking } = buildWordFrequencies(tokens, lemmas, posTags);
  const { wordFreqMap, wordRankMap } = toWordMaps(ranking);
  if (!stillCurrent()) return null;
  state.wordFreqMap = wordFreqMap;
  if (!stillCurrent()) return null;
  state.wordRankMap = wordRankMap;
  if (!(await endStep())) return null;

  // 3. Counts and readability.
  const summary = readabilitySummary(
    { text, tokens, lemmas, posTags, ranking },
    { ttrWindow: TEXT_TTR_WINDOW, syllableSample: SYLLABLE_SAMPLE },
  );
  if (!(await endStep())) return null;

  // 4. Statistics of the first chapters that have text (the chapter list is read now).
  const chapterNLP = [];
  for (const chapter of chaptersWithText(state.chapterTexts).slice(0, CHAPTER_MAX)) {
    chapterNLP.push(chapterStats(chapter, { textCap: CHAPTER_TEXT_CAP, ttrWindow: CHAPTER_TTR_WINDOW }));
    await yieldIfDue();
    if (!stillCurrent()) return null;
  }
  if (!(await endStep())) return null;

  // 5. Named entities.
  const entities = extractEntitiesHeuristic(fullText.slice(0, ENTITY_CAP));
  if (!(await endStep())) return null;

  // 6. Themes and focus areas.
  const themes = extractThemes(tokens, lemmas);
  const focusAreas = extractFocusAreas(tokens);
  if (!(await endStep())) return null;

  // 7. Sentiment arc over whole chapters (the one uncapped pass), noun phrases, temporal markers.
  const sentimentArc = [];
  for (const chapter of arcChapters(state.chapterTexts, fullText)) {
    const polarity = { positive: 0, negative: 0 };
    const chapterText = typeof chapter?.text === 'string' ? chapter.text : '';
    for (const piece of whiteSpaceChunks(chapterText, SENTIMENT_CHUNK_CHARS)) {
      const counts = countPolarity(tokenize(piece));
      polarity.positive += counts.positive;
      polarity.negative += counts.negative;
      await yieldIfDue();
      if (!stillCurrent()) return null;
    }
    sentimentArc.push({ title: chapter?.title ?? '', score: polarityScore(polarity) });
  }
  const nounPhrases = extractNounPhrases(tokens, lemmas, MAX_NOUN_PHRASES);
  const temporalMarkers = extractTemporalMarkers(fullText.slice(0, TEMPORAL_CAP));
  if (!(await endStep())) return null;

  // 8. The result, fields in their documented order.
  const result = {
    ...summary,
    topWords: ranking.slice(0, TOP_WORDS),
    chapterNLP,
    entities,
    themes,
    focusAreas,
    sentimentArc,
    nounPhrases,
    temporalMarkers,
  };
  if (!stillCurrent()) return null;
  state.nlp = result;
  announcePublished(result, state);
  return result;
}

/** Chapter records that exist and carry text, in reading order. */
function chaptersWithText(chapters) {
  if (!Array.isArray(chapters)) return [];
  return chapters.filter((chapter) => typeof chapter?.text === 'string' && chapter.text !== '');
}

/** The first chapters, with or without text; a book without chapters is one "Full text" chapter. */
function arcChapters(chapters, fullText) {
  if (Array.isArray(chapters) && chapters.length > 0) return chapters.slice(0, CHAPTER_MAX);
  return [{ title: 'Full text', text: fullText }];
}
