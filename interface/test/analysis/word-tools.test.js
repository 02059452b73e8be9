import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  FOCUS_DOMAINS,
  getPOS,
  IRREGULAR_FORMS,
  isContentWord,
  lemmatize,
  NEGATIVE_WORDS,
  NER_ABBREVIATIONS,
  NER_COMMON_WORDS,
  NER_KNOWN_PLACES,
  NER_ORG_SIGNALS,
  NER_PERSON_TITLES,
  NER_PLACE_SIGNALS,
  POSITIVE_WORDS,
  STOPWORDS,
  THEME_SEEDS,
  tokenize,
} from '../../app/analysis/index.js';

describe('tokenize', () => {
  const cases = [
    ['lower-cases and splits on white space', 'The  Cat\tsat\nDOWN', ['the', 'cat', 'sat', 'down']],
    ['keeps apostrophes inside words', "Don't stop", ["don't", 'stop']],
    ['turns curly single quotes into apostrophes', 'Don\u2019t \u2018tis', ["don't", "'tis"]],
    [
      'keeps hyphens, even a double hyphen alone',
      'a well-known man -- here',
      ['well-known', 'man', '--', 'here'],
    ],
    ['keeps edge apostrophes', "'tis the dogs' bone", ["'tis", 'the', "dogs'", 'bone']],
    ['splits at punctuation', 'Hello,world!Yes;no', ['hello', 'world', 'yes', 'no']],
    ['accented letters split or vanish', 'café naïve', ['caf', 'na', 've']],
    ['non-Latin scripts give no tokens', 'Привет мир 你好', []],
    ['drops one-character pieces', 'I am a x b2', ['am', 'b2']],
    ['drops digit-only pieces but keeps mixed ones', '1999 3rd 1,000 42nd', ['3rd', '42nd']],
    ['a dash between words separates them', 'yes\u2014no', ['yes', 'no']],
    ['keeps rock’n’roll whole', 'rock\u2019n\u2019roll', ["rock'n'roll"]],
    ['empty string', '', []],
  ];
  for (const [label, input, expected] of cases) {
    it(label, () => assert.deepEqual(tokenize(input), expected));
  }

  it('gives an empty list for anything that is not a string', () => {
    for (const value of [null, undefined, 42, {}, ['a b']]) assert.deepEqual(tokenize(value), []);
  });

  it('agrees with the replace-and-split rule for every character of the basic plane', () => {
    // The reference is the rule written as regular-expression passes; the engine uses a scan.
    const reference = (text) =>
      text
        .toLowerCase()
        .replace(/[\u2018\u2019]/g, "'")
        .replace(/[^a-z0-9'\-\s]/g, ' ')
        .split(/\s+/)
        .filter((piece) => piece.length > 1 && !/^\d+$/.test(piece));
    const mismatches = [];
    for (let code = 0; code < 0x10000; code++) {
      if (code >= 0xd800 && code <= 0xdfff) continue;
      const c = String.fromCharCode(code);
      const sample = `ab${c}cd ${c}${c} 9${c}9 x${c}`;
      if (JSON.stringify(tokenize(sample)) !== JSON.stringify(reference(sample)))
        mismatches.push(code.toString(16));
    }
    assert.deepEqual(mismatches, []);
  });
});

describe('lemmatize', () => {
  const cases = [
    // irregular forms
    ['was', 'be'],
    ['were', 'be'],
    ['went', 'go'],
    ['thought', 'think'],
    ['drove', 'drive'],
    ['met', 'meet'],
    // ies to y, only above 4 letters
    ['flies', 'fly'],
    ['ties', 'tie'],
    ['dies', 'die'],
    // ves to f
    ['wolves', 'wolf'],
    ['gives', 'gif'],
    // sibilant plurals lose "es"
    ['boxes', 'box'],
    ['glasses', 'glass'],
    ['churches', 'church'],
    ['wishes', 'wish'],
    ['buzzes', 'buzz'],
    // final s, not after ss, above 3 letters
    ['cats', 'cat'],
    ['this', 'thi'],
    ['class', 'class'],
    ['bus', 'bus'],
    // ied to y
    ['tried', 'try'],
    // ed, with a doubled consonant undone
    ['stopped', 'stop'],
    ['walked', 'walk'],
    ['agreed', 'agre'],
    ['bled', 'bled'],
    // ing, with a doubled consonant undone, above 5 letters
    ['running', 'run'],
    ['walking', 'walk'],
    ['seeing', 'se'],
    ['thing', 'thing'],
    // otherwise unchanged
    ['house', 'house'],
  ];
  for (const [word, lemma] of cases) {
    it(`${word} → ${lemma}`, () => assert.equal(lemmatize(word), lemma));
  }
});

describe('getPOS and isContentWord', () => {
  const cases = [
    ['quickly', 'ADV'],
    ['fly', 'ADV'], // the suffix test knows no exceptions
    ['beautiful', 'ADJ'],
    ['national', 'ADJ'],
    ['table', 'ADJ'],
    ['famous', 'ADJ'],
    ['handsome', 'ADJ'],
    ['created', 'VERB'],
    ['running', 'VERB'],
    ['realize', 'VERB'],
    ['modify', 'VERB'],
    ['house', 'NOUN'],
    ['walk', 'NOUN'],
    ['the', 'FUNC'],
    ['run', 'FUNC'],
    ['couldnt', 'FUNC'],
  ];
  for (const [word, pos] of cases) {
    it(`${word} is ${pos}`, () => {
      assert.equal(getPOS(word), pos);
      assert.equal(isContentWord(word), pos !== 'FUNC');
    });
  }
});

describe('word tables', () => {
  it('have the sizes of their definitions', () => {
    const sizes = {
      STOPWORDS: [STOPWORDS.size, 167],
      IRREGULAR_FORMS: [IRREGULAR_FORMS.size, 32],
      THEME_SEEDS: [Object.values(THEME_SEEDS).flat().length, 207],
      themes: [Object.keys(THEME_SEEDS).length, 14],
      focus: [Object.keys(FOCUS_DOMAINS).length, 7],
      POSITIVE_WORDS: [POSITIVE_WORDS.size, 33],
      NEGATIVE_WORDS: [NEGATIVE_WORDS.size, 30],
      NER_PERSON_TITLES: [NER_PERSON_TITLES.size, 41],
      NER_ORG_SIGNALS: [NER_ORG_SIGNALS.size, 38],
      NER_PLACE_SIGNALS: [NER_PLACE_SIGNALS.size, 25],
      NER_KNOWN_PLACES: [NER_KNOWN_PLACES.size, 41],
      NER_COMMON_WORDS: [NER_COMMON_WORDS.size, 106],
      NER_ABBREVIATIONS: [NER_ABBREVIATIONS.size, 34],
    };
    for (const [name, [actual, expected]] of Object.entries(sizes)) assert.equal(actual, expected, name);
  });

  it('keep the theme order that decides ties', () => {
    const names = Object.keys(THEME_SEEDS);
    assert.equal(names[0], 'Power & Authority');
    assert.equal(names[13], 'Fear & Anxiety');
  });

  it('share the seeds the definition names between themes', () => {
    const themesOf = (seed) => Object.entries(THEME_SEEDS).filter(([, seeds]) => seeds.includes(seed)).length;
    for (const seed of ['past', 'soul', 'spirit', 'blood', 'home', 'escape', 'future', 'science', 'memory']) {
      assert.equal(themesOf(seed), 2, seed);
    }
  });

  it('keep sentiment words out of each other', () => {
    for (const word of POSITIVE_WORDS) assert.ok(!NEGATIVE_WORDS.has(word), word);
  });
});
