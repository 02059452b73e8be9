// The engine on real novels: properties a correct engine shows and a shallow one would miss.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { extractEntitiesHeuristic, runNLP, tokenize } from '../../app/analysis/index.js';
import { splitChapters } from './novel-chapters.js';

const FIXTURES = fileURLToPath(new URL('../../../../shared/fixtures/txt/', import.meta.url));
const NOVELS = {
  pride: 'pride-and-prejudice-pg1342.txt',
  middlemarch: 'middlemarch-pg145.txt',
  moby: 'moby-dick-pg2701.txt',
};
const missing = Object.values(NOVELS).find((file) => !existsSync(FIXTURES + file));
const skip = missing ? `sample novel ${missing} not found in ${FIXTURES}` : false;

/** The file as the page reads it: UTF-8, byte-order mark dropped, line ends kept. */
const readNovel = (file) => new TextDecoder().decode(readFileSync(FIXTURES + file));

const analyse = (text, chapterTexts) =>
  runNLP({ fullText: text, chapterTexts, nlp: null }, { delay: 0, yieldFn: () => Promise.resolve() });

const persons = (entities) => entities.filter((e) => e.type === 'PERSON').map((e) => e.name);
const typeOf = (entities, name) => entities.find((e) => e.name === name)?.type;
const topLemmas = (result, n) => result.topWords.slice(0, n).map(([lemma]) => lemma);

describe('analysis of real novels', { skip }, () => {
  const books = {};

  before(async () => {
    for (const [key, file] of Object.entries(NOVELS)) {
      const text = readNovel(file);
      const chapters = splitChapters(text);
      books[key] = { text, chapters, result: await analyse(text, chapters) };
    }
  });

  it('finds the chapters the books have', () => {
    assert.equal(books.pride.chapters.length, 61);
    assert.equal(books.middlemarch.chapters.length, 86);
    assert.equal(books.moby.chapters.length, 135);
    assert.equal(books.moby.chapters[0].title, 'CHAPTER 1. Loomings.');
  });

  it('analyses only the opening of each book', () => {
    for (const { text, result } of Object.values(books)) {
      assert.ok(result.totalTokens > 5000 && result.totalTokens < 9000, String(result.totalTokens));
      assert.ok(tokenize(text).length > 15 * result.totalTokens);
    }
  });

  it('gives readability in a plausible band, Middlemarch harder than Pride and Prejudice', () => {
    for (const [key, { result }] of Object.entries(books)) {
      assert.ok(result.fkGrade >= 4 && result.fkGrade <= 12, `${key} grade ${result.fkGrade}`);
      assert.ok(result.fleschEase >= 50 && result.fleschEase <= 85, `${key} ease ${result.fleschEase}`);
      assert.ok(
        result.avgSentLen >= 8 && result.avgSentLen <= 25,
        `${key} sentence length ${result.avgSentLen}`,
      );
    }
    assert.ok(books.middlemarch.result.fkGrade > books.pride.result.fkGrade);
    assert.ok(books.middlemarch.result.fleschEase < books.pride.result.fleschEase);
  });

  it('has one sentiment point per chapter up to 30, in chapter order', () => {
    for (const { chapters, result } of Object.values(books)) {
      assert.deepEqual(
        result.sentimentArc.map((p) => p.title),
        chapters.slice(0, 30).map((c) => c.title),
      );
      for (const { score } of result.sentimentArc) assert.ok(score >= -1 && score <= 1);
    }
  });

  it('has one sentiment point per chapter for a book of fewer than 30 chapters', async () => {
    const { text, chapters } = books.pride;
    const result = await analyse(text, chapters.slice(0, 12));
    assert.equal(result.sentimentArc.length, 12);
    assert.equal(result.chapterNLP.length, 12);
  });

  it('keeps chapter statistics within their caps', () => {
    for (const { result } of Object.values(books)) {
      assert.equal(result.chapterNLP.length, 30);
      for (const { ttr, ld, words } of result.chapterNLP) {
        assert.ok(words > 0 && words <= 1700, String(words));
        assert.ok(ttr > 0 && ttr <= 1);
        assert.ok(ld > 0 && ld < 1);
      }
    }
  });

  it('lets the names of the people lead the word frequencies', () => {
    const pride = topLemmas(books.pride.result, 10);
    for (const name of ['bingley', 'bennet', 'darcy', 'jane']) assert.ok(pride.includes(name), name);
    const middlemarch = topLemmas(books.middlemarch.result, 5);
    for (const name of ['dorothea', 'celia']) assert.ok(middlemarch.includes(name), name);
    assert.ok(topLemmas(books.moby.result, 3).includes('whale'));
  });

  it('finds the theme each book is about', () => {
    assert.equal(books.pride.result.themes[0].theme, 'Family & Kinship');
    assert.equal(books.middlemarch.result.themes[0].theme, 'Knowledge & Truth');
    const [mobyTheme] = books.moby.result.themes;
    assert.equal(mobyTheme.theme, 'Nature & Environment');
    assert.ok(mobyTheme.words.some((w) => w.word === 'sea'));
  });

  it('types the people of Pride and Prejudice as persons', () => {
    const { entities } = books.pride.result;
    const people = persons(entities);
    for (const name of ['Elizabeth', 'Darcy', 'Miss Bingley', 'Miss Bennet']) {
      assert.ok(people.slice(0, 10).includes(name), `${name} among ${people.join(', ')}`);
    }
    for (const place of ['London', 'Longbourn', 'Meryton'])
      assert.equal(typeOf(entities, place), 'PLACE', place);
  });

  it('lets a well-attested longer name absorb the short one it contains', () => {
    // "bingley" is among the most frequent words, yet every bare Bingley is absorbed by the
    // person "Miss Bingley"; Jane is absorbed by "Jane Austen" from the book's title lines.
    const { entities } = books.pride.result;
    assert.ok(topLemmas(books.pride.result, 3).includes('bingley'));
    assert.equal(typeOf(entities, 'Bingley'), undefined);
    assert.equal(typeOf(entities, 'Miss Bingley'), 'PERSON');
    assert.equal(typeOf(entities, 'Jane'), undefined);
    assert.equal(typeOf(entities, 'Jane Austen'), 'OTHER');
  });

  it('finds the people and places of a whole book when given all of it', () => {
    const pride = extractEntitiesHeuristic(books.pride.text);
    assert.equal(pride[0].name, 'Elizabeth');
    assert.equal(pride[0].type, 'PERSON');
    const people = persons(pride.slice(0, 30));
    for (const name of ['Jane', 'Lydia', 'Wickham', 'Collins', 'Charlotte'])
      assert.ok(people.includes(name), name);
    for (const place of ['Longbourn', 'Meryton', 'London', 'Hertfordshire', 'Pemberley', 'Rosings']) {
      assert.equal(typeOf(pride, place), 'PLACE', place);
    }
    const moby = extractEntitiesHeuristic(books.moby.text);
    for (const name of ['Stubb', 'Starbuck', 'Flask']) assert.equal(typeOf(moby, name), 'PERSON', name);
    assert.equal(typeOf(moby, 'Nantucket'), 'PLACE');
  });

  it('makes Dorothea and Celia the most mentioned people of Middlemarch', () => {
    const [first, second] = books.middlemarch.result.entities;
    assert.deepEqual(
      [first, second].map((e) => [e.name, e.type]),
      [
        ['Dorothea', 'PERSON'],
        ['Celia', 'PERSON'],
      ],
    );
  });

  it('keeps the result lists within their caps', () => {
    for (const { result } of Object.values(books)) {
      assert.ok(result.entities.length <= 60);
      assert.ok(result.themes.length <= 8);
      assert.ok(result.nounPhrases.length <= 30);
      assert.ok(result.temporalMarkers.length <= 20);
      assert.equal(new Set(result.temporalMarkers.map((m) => m.value)).size, result.temporalMarkers.length);
      const pctSum = result.focusAreas.reduce((sum, f) => sum + f.pct, 0);
      assert.ok(Math.abs(pctSum - 100) <= 3, String(pctSum));
    }
  });

  it('gives the same result on a second run', async () => {
    const { text, chapters, result } = books.pride;
    assert.deepEqual(await analyse(text, chapters), result);
  });
});
