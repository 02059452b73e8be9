import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildSentimentArc,
  extractFocusAreas,
  extractNounPhrases,
  extractTemporalMarkers,
  extractThemes,
  lemmatize,
  scoreSentiment,
  THEME_SEEDS,
  tokenize,
} from '../../app/analysis/index.js';
import { whiteSpaceChunks } from '../../app/analysis/sentiment.js';

const themesOf = (text) => {
  const tokens = tokenize(text);
  return extractThemes(tokens, tokens.map(lemmatize));
};
const summary = (themes) => themes.map((t) => [t.theme, t.score]);

describe('extractThemes', () => {
  it('counts seeds by lemma', () => {
    // "hearts" shares the lemma of "heart"; "loves" becomes "lof" and does not count for "love".
    assert.deepEqual(summary(themesOf('heart hearts loves')), [['Love & Desire', 2]]);
  });

  it('counts an inflected seed by its token when its lemma never occurs', () => {
    const [time] = themesOf('years and years');
    assert.equal(time.theme, 'Time & Memory');
    assert.deepEqual(time.words, [{ word: 'years', count: 2 }]);
  });

  it('drops themes that score below 2', () => {
    assert.deepEqual(themesOf('one war only'), []);
  });

  it('counts a shared seed for each of its themes, ties in table order', () => {
    assert.deepEqual(summary(themesOf('blood blood')), [
      ['War & Conflict', 2],
      ['Family & Kinship', 2],
    ]);
  });

  it('keeps the best 8 of 14 scoring themes, equal scores in table order', () => {
    const allSeeds = Object.values(THEME_SEEDS).flat();
    const ownSeed = (seeds) => seeds.find((seed) => allSeeds.indexOf(seed) === allSeeds.lastIndexOf(seed));
    const text = Object.values(THEME_SEEDS)
      .map((seeds) => `${ownSeed(seeds)} ${ownSeed(seeds)}`)
      .join(' ');
    const themes = themesOf(text);
    assert.equal(themes.length, 8);
    assert.deepEqual(
      themes.map((t) => t.theme),
      Object.keys(THEME_SEEDS).slice(0, 8),
    );
  });

  it('orders by score and gives strength relative to the best', () => {
    const themes = themesOf('king king king love love');
    assert.deepEqual(
      themes.map(({ theme, score, strength }) => [theme, score, strength]),
      [
        ['Power & Authority', 3, 1],
        ['Love & Desire', 2, 2 / 3],
      ],
    );
  });

  it('lists at most 6 matched words, most frequent first, ties in seed order', () => {
    const [family] = themesOf('sister sister sister father mother son daughter brother child');
    assert.equal(family.score, 9);
    assert.deepEqual(
      family.words.map((w) => [w.word, w.count]),
      [
        ['sister', 3],
        ['father', 1],
        ['mother', 1],
        ['son', 1],
        ['daughter', 1],
        ['brother', 1],
      ],
    );
  });

  it('gives nothing for no words', () => {
    assert.deepEqual(extractThemes([], []), []);
  });
});

describe('extractFocusAreas', () => {
  it('is empty when no domain word occurs', () => {
    assert.deepEqual(extractFocusAreas(tokenize('quantum chromodynamics')), []);
  });

  it('counts a word of two domains in both, ties in table order', () => {
    assert.deepEqual(extractFocusAreas(['said']), [
      { domain: 'characters', count: 1, pct: 50, color: 'var(--rose)' },
      { domain: 'dialogue', count: 1, pct: 50, color: 'var(--blue)' },
    ]);
  });

  it('sorts by count with rounded percentages and drops empty domains', () => {
    assert.deepEqual(extractFocusAreas(tokenize('house house then')), [
      { domain: 'setting', count: 2, pct: 67, color: 'var(--teal)' },
      { domain: 'time', count: 1, pct: 33, color: 'var(--ink3)' },
    ]);
  });
});

describe('scoreSentiment and buildSentimentArc', () => {
  const cases = [
    ['balance of positive and negative words', ['good', 'bad', 'bad'], -1 / 3],
    ['only the exact listed forms count', ['loves', 'hated', 'goodness'], 0],
    ['no sentiment word scores 0', ['table', 'chair'], 0],
    ['only positive words score 1', ['glad', 'kind'], 1],
    ['no tokens score 0', [], 0],
  ];
  for (const [label, tokens, expected] of cases) {
    it(label, () => assert.ok(Math.abs(scoreSentiment(tokens) - expected) < 1e-12));
  }

  it('scores each chapter over its whole text, 0 without text', () => {
    const long = `${'word '.repeat(20000)}good`;
    assert.deepEqual(
      buildSentimentArc([
        { title: 'A', text: 'good good' },
        { title: 'B' },
        { text: 'bad' },
        { title: 'D', text: long },
      ]),
      [
        { title: 'A', score: 1 },
        { title: 'B', score: 0 },
        { title: '', score: -1 },
        { title: 'D', score: 1 },
      ],
    );
  });
});

describe('whiteSpaceChunks', () => {
  const text = 'It was the best of times,\nit was the worst of times; \u2018tis hope and despair. '.repeat(
    500,
  );

  it('cuts only at white space, so the pieces join back into the text', () => {
    const pieces = [...whiteSpaceChunks(text, 1000)];
    assert.ok(pieces.length > 10);
    assert.equal(pieces.join(''), text);
    for (const piece of pieces.slice(1)) assert.match(piece, /^\s/);
  });

  it('gives the same tokens piece by piece as for the whole text', () => {
    const pieces = [...whiteSpaceChunks(text, 777)];
    assert.deepEqual(
      pieces.flatMap((piece) => tokenize(piece)),
      tokenize(text),
    );
  });

  it('keeps a text without white space whole', () => {
    assert.deepEqual([...whiteSpaceChunks('x'.repeat(50), 10)], ['x'.repeat(50)]);
  });
});

describe('extractNounPhrases', () => {
  const phrasesOf = (text, topN) => extractNounPhrases(tokenize(text), ['ignored'], topN);

  it('counts adjective-or-noun + noun pairs seen at least twice', () => {
    assert.deepEqual(phrasesOf('the young man saw the young man'), [{ phrase: 'young man', count: 2 }]);
    assert.deepEqual(phrasesOf('a famous house and a famous house'), [{ phrase: 'famous house', count: 2 }]);
  });

  it('needs both words of a pair longer than 2 characters', () => {
    assert.deepEqual(phrasesOf('an ox cart and an ox cart'), []);
  });

  it('counts noun of noun without a length condition', () => {
    assert.deepEqual(phrasesOf('the law of ox and the law of ox'), [{ phrase: 'law of ox', count: 2 }]);
  });

  it('needs nouns on both sides of "of"', () => {
    assert.deepEqual(phrasesOf('famous of house famous of house'), []);
  });

  it('orders by count, ties in order of first appearance, at most topN', () => {
    const text =
      'ripe apple and ripe apple and green field and green field and green field and blue water and blue water';
    assert.deepEqual(phrasesOf(text), [
      { phrase: 'green field', count: 3 },
      { phrase: 'ripe apple', count: 2 },
      { phrase: 'blue water', count: 2 },
    ]);
    assert.deepEqual(phrasesOf(text, 2), [
      { phrase: 'green field', count: 3 },
      { phrase: 'ripe apple', count: 2 },
    ]);
  });

  it('caps the default list at 30', () => {
    const words = Array.from({ length: 40 }, (_, i) => `noun${String.fromCharCode(97 + (i % 26))}${i}x`);
    const text = words.map((w) => `${w} tree ${w} tree`).join(' . ');
    assert.equal(extractNounPhrases(tokenize(text)).length, 30);
  });
});

describe('extractTemporalMarkers', () => {
  const values = (text) => extractTemporalMarkers(text).map((m) => [m.type, m.value]);

  it('keeps a value once, with count 1', () => {
    assert.deepEqual(extractTemporalMarkers('in 1848 and 1848'), [{ type: 'year', value: '1848', count: 1 }]);
  });

  it('finds years inside longer numbers, in the 1000–2029 range', () => {
    assert.deepEqual(values('123456'), [['year', '1234']]);
    assert.deepEqual(values('999 2029 2030 1000'), [
      ['year', '2029'],
      ['year', '1000'],
    ]);
  });

  it('tries alternatives in order at each position and matches inside words', () => {
    assert.deepEqual(values('midnight'), [['time', 'midnight']]);
    assert.deepEqual(values('fallen page today'), [
      ['season', 'fall'],
      ['period', 'age'],
      ['period', 'day'],
    ]);
  });

  it('lists years, decades, eras, seasons, times and periods in that order, lower-cased', () => {
    assert.deepEqual(values('Spring of 1920, in The 1920s, a MODERN day after the Cold War'), [
      ['year', '1920'],
      ['decade', 'the 1920s'],
      ['era', 'modern'],
      ['era', 'cold war'],
      ['season', 'spring'],
      ['period', 'day'],
    ]);
  });

  it('stops at 20 values', () => {
    const years = Array.from({ length: 30 }, (_, i) => 1800 + i).join(' ');
    const markers = extractTemporalMarkers(`${years} winter evening`);
    assert.equal(markers.length, 20);
    assert.equal(markers[19].value, '1819');
  });

  it('gives nothing for text without markers or for non-text', () => {
    assert.deepEqual(extractTemporalMarkers('plain words'), []);
    assert.deepEqual(extractTemporalMarkers(null), []);
  });
});
