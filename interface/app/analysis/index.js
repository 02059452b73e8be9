// The analysis engine's public surface: the run, the reusable text tools and the word tables.

export {
  runNLP,
  NLP_START_DELAY_MS,
  NLP_TEXT_CAP,
  ENTITY_CAP,
  TEMPORAL_CAP,
  SYLLABLE_SAMPLE,
  CHAPTER_MAX,
  CHAPTER_TEXT_CAP,
  MIN_ANALYSED_LENGTH,
} from './run.js';
export { tokenize } from './tokenize.js';
export { lemmatize } from './lemmatize.js';
export { getPOS, isContentWord, PARTS_OF_SPEECH } from './pos.js';
export { countSentences, countSyllables } from './readability.js';
export { extractThemes, extractFocusAreas } from './themes.js';
export { scoreSentiment, buildSentimentArc } from './sentiment.js';
export { extractNounPhrases } from './phrases.js';
export { extractTemporalMarkers } from './temporal.js';
export { extractEntitiesHeuristic } from './entities.js';
export {
  STOPWORDS,
  POS_PATTERNS,
  IRREGULAR_FORMS,
  THEME_SEEDS,
  FOCUS_DOMAINS,
  POSITIVE_WORDS,
  NEGATIVE_WORDS,
} from './word-tables.js';
export {
  NER_PERSON_TITLES,
  NER_ORG_SIGNALS,
  NER_PLACE_SIGNALS,
  NER_KNOWN_PLACES,
  NER_COMMON_WORDS,
  NER_ABBREVIATIONS,
} from './entity-tables.js';
