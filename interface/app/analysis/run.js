// The analysis run: turns the open book's text into `state.nlp` and the two word maps, step by
// step, giving the script thread back between steps so the page stays responsive while a book
// opens. The state object is passed in rather than imported, so the run is testable on its own.

import { extractEntitiesInSlices } from './entities.js';
import { formsOf, lemmatize } from './lemmatize.js';
import { buildWordFrequencies, chapterStats, readabilitySummary, toWordMaps } from './metrics.js';
import { extractNounPhrases } from './phrases.js';
import { getPOS } from './pos.js';
import { createYielder, sleep, yieldToEventLoop } from './scheduler.js';
import { polarityScore, whiteSpaceChunks } from './sentiment.js';
import { createWordCounter } from './word-counter.js';
import { NEGATIVE_WORDS, POSITIVE_WORDS } from './word-tables.js';
import { extractTemporalMarkers } from './temporal.js';
import { extractFocusAreas, extractThemes } from './themes.js';
import { tokenize } from './tokenize.js';
import { recordSince, timed } from './step-timing.js';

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
  // The lemmas and parts of speech are taken in slices: on a cold engine the whole pass holds the
  // thread for far longer than a frame.
  const text = fullText.slice(0, NLP_TEXT_CAP);
  const tokensStart = performance.now();
  const tokens = tokenize(text);
  const lemmas = new Array(tokens.length);
  const posTags = new Array(tokens.length);
  for (let i = 0; i < tokens.length; i += 1) {
    lemmas[i] = lemmatize(tokens[i]);
    posTags[i] = getPOS(tokens[i]);
    if ((i & 255) === 255) {
      await yieldIfDue();
      if (!stillCurrent()) return null;
    }
  }
  recordSince('analysis:tokens', tokensStart);
  if (!(await endStep())) return null;

  // 2. Word frequencies; the maps are published before the rest of the result.
  const { ranking, wordFreqMap, wordRankMap } = timed('analysis:frequencies', () => {
    const { ranking } = buildWordFrequencies(tokens, lemmas, posTags);
    return { ranking, ...toWordMaps(ranking) };
  });
  if (!stillCurrent()) return null;
  state.wordFreqMap = wordFreqMap;
  if (!stillCurrent()) return null;
  state.wordRankMap = wordRankMap;
  if (!(await endStep())) return null;

  // 3. Counts and readability.
  const summary = timed('analysis:readability', () =>
    readabilitySummary(
      { text, tokens, lemmas, posTags, ranking },
      { ttrWindow: TEXT_TTR_WINDOW, syllableSample: SYLLABLE_SAMPLE },
    ),
  );
  if (!(await endStep())) return null;

  // 4. Statistics of the first chapters that have text (the chapter list is read now).
  const chaptersStart = performance.now();
  const chapterNLP = [];
  for (const chapter of chaptersWithText(state.chapterTexts).slice(0, CHAPTER_MAX)) {
    chapterNLP.push(chapterStats(chapter, { textCap: CHAPTER_TEXT_CAP, ttrWindow: CHAPTER_TTR_WINDOW }));
    await yieldIfDue();
    if (!stillCurrent()) return null;
  }
  recordSince('analysis:chapters', chaptersStart);
  if (!(await endStep())) return null;

  // 5. Named entities.
  const entitiesStart = performance.now();
  const entities = await extractEntitiesInSlices(fullText.slice(0, ENTITY_CAP), yieldIfDue);
  recordSince('analysis:entities', entitiesStart);
  if (!stillCurrent()) return null;
  if (!(await endStep())) return null;

  // 6. Themes and focus areas.
  const { themes, focusAreas } = timed('analysis:themes', () => ({
    themes: extractThemes(tokens, lemmas),
    focusAreas: extractFocusAreas(tokens),
  }));
  if (!(await endStep())) return null;

  // 7. Whole chapters (the one uncapped pass), walked once each: the sentiment arc, and for the
  // keyword sparklines each top word's count per chapter. Then noun phrases, temporal markers.
  const arcStart = performance.now();
  const topWords = ranking.slice(0, TOP_WORDS);
  const arcList = arcChapters(state.chapterTexts, fullText);
  const seriesChapters = state.chapterTexts;
  const seriesList = chaptersWithText(seriesChapters).slice(0, CHAPTER_MAX);
  const counter = chapterWordCounter(topWords.map(([lemma]) => lemma));
  const countsOf = new Map();
  for (const chapter of new Set([...arcList, ...seriesList])) {
    const counts = counter.newCounts();
    const chapterText = typeof chapter?.text === 'string' ? chapter.text : '';
    for (const piece of whiteSpaceChunks(chapterText, SENTIMENT_CHUNK_CHARS)) {
      counter.count(piece, counts);
      await yieldIfDue();
      if (!stillCurrent()) return null;
    }
    countsOf.set(chapter, counts);
  }
  const sentimentArc = arcList.map((chapter) => ({
    title: chapter?.title ?? '',
    score: polarityScore(counter.polarity(countsOf.get(chapter))),
  }));
  const series = new Map(
    topWords.map(([lemma], index) => [lemma, seriesList.map((chapter) => counter.lemmaCount(countsOf.get(chapter), index))]),
  );
  recordSince('analysis:sentiment', arcStart);
  const nounPhrases = timed('analysis:phrases', () => extractNounPhrases(tokens, lemmas, MAX_NOUN_PHRASES));
  const temporalMarkers = timed('analysis:temporal', () => extractTemporalMarkers(fullText.slice(0, TEMPORAL_CAP)));
  if (!(await endStep())) return null;

  // 8. The result, fields in their documented order.
  const result = {
    ...summary,
    topWords,
    chapterNLP,
    entities,
    themes,
    focusAreas,
    sentimentArc,
    nounPhrases,
    temporalMarkers,
  };
  keywordSeries.set(result, { chapters: seriesChapters, limit: CHAPTER_MAX, series });
  if (!stillCurrent()) return null;
  state.nlp = result;
  timed('analysis:publish', () => announcePublished(result, state));
  return result;
}

// Each result's keyword sparkline counts, for the panel that draws them (see chapterWordSeries).
const keywordSeries = new WeakMap();

/**
 * The per-chapter counts of each top word of `result` (a map from lemma to one count per chapter
 * with text, the first `limit` of `chapters`) as the run computed them, or null when the run did
 * not count those chapters: another chapter list, another limit, or a result from elsewhere.
 */
export function chapterWordSeries(result, chapters, limit) {
  const entry = result && typeof result === 'object' ? keywordSeries.get(result) : undefined;
  if (!entry || entry.chapters !== chapters || entry.limit !== limit) return null;
  return entry.series;
}

/**
 * One counter for the whole-chapter walk: the sentiment words, and every spelling of the top
 * lemmas (a chapter's count of a lemma is the count of its tokens that lemmatize to it).
 */
function chapterWordCounter(lemmas) {
  const index = new Map();
  const slot = (word) => {
    if (!index.has(word)) index.set(word, index.size);
    return index.get(word);
  };
  const positive = [...POSITIVE_WORDS].map(slot);
  const negative = [...NEGATIVE_WORDS].map(slot);
  const formSlots = lemmas.map((lemma) => formsOf(lemma).map(slot));
  const counter = createWordCounter([...index.keys()]);
  const sum = (counts, slots) => slots.reduce((total, at) => total + counts[at], 0);
  return {
    newCounts: () => new Float64Array(index.size),
    count: counter.count,
    polarity: (counts) => ({ positive: sum(counts, positive), negative: sum(counts, negative) }),
    lemmaCount: (counts, lemmaIndex) => sum(counts, formSlots[lemmaIndex]),
  };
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
