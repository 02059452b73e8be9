// The whole-chapter pass on the sample novels: counting chosen words in one walk over the text
// gives what tokenising every chapter and counting the tokens gives, for the sentiment arc and for
// the keyword sparklines the panel draws.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { runNLP, chapterWordSeries, CHAPTER_MAX } from '../../app/analysis/run.js';
import { tokenize, countTokens, tokenCounts } from '../../app/analysis/tokenize.js';
import { lemmatize, formsOf } from '../../app/analysis/lemmatize.js';
import { createWordCounter } from '../../app/analysis/word-counter.js';
import { countPolarity, polarityScore } from '../../app/analysis/sentiment.js';
import { chapterLemmaCounts } from '../../app/analysis-panel/words.js';
import { txtChapters } from '../../app/documents/txt/txt-structure.js';
import { POSITIVE_WORDS, NEGATIVE_WORDS } from '../../app/analysis/word-tables.js';

const FIXTURES = fileURLToPath(new URL('../../../../shared/fixtures/txt/', import.meta.url));
const NOVELS = ['pride-and-prejudice-pg1342.txt', 'middlemarch-pg145.txt', 'moby-dick-pg2701.txt'];
const skip = NOVELS.every((file) => existsSync(FIXTURES + file)) ? false : `sample novels not found in ${FIXTURES}`;
const read = (file) => new TextDecoder().decode(readFileSync(FIXTURES + file));

describe('the whole-chapter pass', { skip }, () => {
  const books = [];
  before(() => {
    for (const file of NOVELS) books.push({ file, text: read(file) });
    // The 3.2 MB book of the open benchmark: the three novels joined.
    books.push({ file: 'joined', text: books.map((b) => b.text).join('').slice(0, 3.2e6) });
  });

  it('counts the words tokenize gives, curly quotes, hyphens and digits included', () => {
    const odd = 'Don’t 1st 22 a b2 ‘twas well-known WELL-KNOWN İstanbul K-9 x-ray dont';
    for (const text of [odd, ...books.slice(0, 2).map((b) => b.text)]) {
      const tokens = tokenize(text);
      assert.equal(countTokens(text), tokens.length);
      const expected = new Map();
      for (const token of tokens) expected.set(token, (expected.get(token) ?? 0) + 1);
      const counts = tokenCounts(text);
      assert.deepEqual([...counts], [...expected]);
      const words = [...new Set([...expected.keys()].slice(0, 400).concat(['nowhere', 'a', '22', "don't"]))];
      const counter = createWordCounter(words);
      assert.deepEqual([...counter.count(text, new Float64Array(words.length))], words.map((w) => expected.get(w) ?? 0));
    }
  });

  it('finds every spelling of a lemma', () => {
    const text = books[1].text + books[2].text;
    for (const token of new Set(tokenize(text))) assert.ok(formsOf(lemmatize(token)).includes(token), token);
  });

  it('gives the sentiment arc and the sparkline counts of token-by-token counting', async () => {
    for (const { file, text } of books) {
      const chapters = txtChapters(text);
      for (const chapterTexts of [chapters, [{ title: 'empty', text: '' }, null, ...chapters], []]) {
        const state = { fullText: text, chapterTexts };
        const result = await runNLP(state, { delay: 0, yieldFn: () => Promise.resolve() });
        const arc = (chapterTexts.length ? chapterTexts.slice(0, CHAPTER_MAX) : [{ title: 'Full text', text }]).map((c) => ({
          title: c?.title ?? '',
          score: polarityScore(countPolarity(tokenize(typeof c?.text === 'string' ? c.text : ''))),
        }));
        assert.deepEqual(result.sentimentArc, arc, file);
        const lemmas = result.topWords.map(([lemma]) => lemma);
        assert.deepEqual(chapterWordSeries(result, chapterTexts, CHAPTER_MAX), chapterLemmaCounts(chapterTexts, lemmas), file);
        assert.equal(chapterWordSeries(result, [...chapterTexts], CHAPTER_MAX), null, 'another chapter list');
        assert.equal(chapterWordSeries(result, chapterTexts, CHAPTER_MAX - 1), null, 'another limit');
      }
    }
  });

  it('knows the sentiment words as tokens', () => {
    for (const word of [...POSITIVE_WORDS, ...NEGATIVE_WORDS]) assert.deepEqual(tokenize(word), [word]);
  });
});
