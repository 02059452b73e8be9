// A small analysis result shaped like the engine's, with a hostile entity name among the people.
export const HOSTILE_NAME = '<img src=x onerror="window.__pwned=1">Darcy';

export function fakeResult(overrides = {}) {
  return {
    totalTokens: 12345,
    uniqueWords: 2345,
    sentences: 678,
    avgSentLen: 18,
    ttr: 0.4,
    ld: 0.5234,
    fkGrade: 8,
    fleschEase: 62.3,
    hapax: 1001,
    posCounts: { NOUN: 50, VERB: 25, ADJ: 10, ADV: 5, FUNC: 10 },
    topWords: [
      ['elizabeth', { count: 90, pos: 'NOUN' }],
      ['walking', { count: 40, pos: 'VERB' }],
      ['sing', { count: 30, pos: 'NOUN' }],
      ['happy', { count: 20, pos: 'ADJ' }],
      ['bring', { count: 10, pos: 'VERB' }],
    ],
    chapterNLP: [
      { title: 'One', ttr: 0.5, ld: 0.4, words: 100 },
      { title: 'Two', ttr: 0.6, ld: 0.5, words: 120 },
    ],
    entities: [
      { name: 'London', type: 'PLACE', count: 50 },
      { name: 'Elizabeth', type: 'PERSON', count: 10 },
      { name: HOSTILE_NAME, type: 'PERSON', count: 20 },
      { name: 'Army', type: 'ORG', count: 3 },
      { name: 'Thing', type: 'WEIRD', count: 99 },
    ],
    themes: [
      { theme: 'Love & <b>Romance</b>', score: 10, strength: 1, words: [{ word: 'love', count: 7 }, { word: 'heart', count: 3 }] },
      { theme: 'Family', score: 5, strength: 0.456, words: [{ word: 'sister', count: 5 }] },
    ],
    focusAreas: [{ domain: 'social', count: 4, pct: 67, color: 'var(--teal)' }],
    sentimentArc: [
      { title: '<i>Dark</i> start', score: -0.5 },
      { title: 'Bright middle', score: 0.8 },
      { title: 'End', score: 0.8 },
    ],
    nounPhrases: [{ phrase: 'young lady', count: 12 }],
    temporalMarkers: [{ type: 'season', value: 'winter', count: 3 }],
    ...overrides,
  };
}
