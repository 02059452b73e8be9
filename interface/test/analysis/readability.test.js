import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { countSentences, countSyllables } from '../../app/analysis/index.js';
import { estimateSyllables, fleschScores } from '../../app/analysis/readability.js';

describe('countSentences', () => {
  const cases = [
    ['one full stop', 'It rained.', 1],
    ['runs of marks count once', 'Wait... what?! No!', 3],
    ['each of . ! ? ends one', 'A. B! C?', 3],
    ['no mark at all is still one sentence', 'no marks here at all', 1],
    ['empty text is one sentence', '', 1],
    ['abbreviation full stops count too', 'Mr. Darcy came.', 2],
  ];
  for (const [label, text, expected] of cases) {
    it(label, () => assert.equal(countSentences(text), expected));
  }
});

describe('countSyllables', () => {
  const cases = [
    ['cat', 1],
    ['the', 1], // "th" has no vowel left, but every word has at least one
    ['make', 1],
    ['table', 1], // the silent-e rule is crude: "tabl"
    ['created', 2],
    ['beautiful', 3],
    ['rhythm', 1], // y counts as a vowel
    ['syzygy', 3],
    ['queue', 1],
    ['Apple', 1],
    ['be', 1],
    ['readability', 5],
  ];
  for (const [word, expected] of cases) {
    it(`${word} has ${expected}`, () => assert.equal(countSyllables(word), expected));
  }
});

describe('estimateSyllables', () => {
  it('counts every token when the list fits the sample', () => {
    assert.equal(estimateSyllables(['banana', 'cat'], 3000), 4);
  });

  it('extrapolates from the sample when the list is longer', () => {
    // The sample holds only one-syllable words, so the rest is assumed to be like them.
    const tokens = [...Array(3000).fill('cat'), ...Array(3000).fill('banana')];
    assert.equal(estimateSyllables(tokens, 3000), 6000);
  });

  it('rounds the extrapolated total', () => {
    const tokens = ['banana', 'cat', 'cat', 'dog'];
    // sample of 3 → 5 syllables; 5 × 4 / 3 = 6.67 → 7
    assert.equal(estimateSyllables(tokens, 3), 7);
  });
});

describe('fleschScores', () => {
  it('applies the Flesch-Kincaid grade and Flesch ease formulas', () => {
    // 100 words, 5 sentences, 150 syllables: W = 20, S = 1.5
    const { grade, ease } = fleschScores(100, 5, 150);
    assert.ok(Math.abs(grade - (0.39 * 20 + 11.8 * 1.5 - 15.59)) < 1e-9);
    assert.ok(Math.abs(ease - (206.835 - 1.015 * 20 - 84.6 * 1.5)) < 1e-9);
  });

  it('gives −15.59 and 206.835 for a text without words', () => {
    const { grade, ease } = fleschScores(0, 1, 0);
    assert.ok(Math.abs(grade + 15.59) < 1e-9);
    assert.ok(Math.abs(ease - 206.835) < 1e-9);
  });
});
