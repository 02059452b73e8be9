import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { NLP_START_DELAY_MS, runNLP } from '../../app/analysis/index.js';

const RESULT_FIELDS = [
  'totalTokens',
  'uniqueWords',
  'sentences',
  'avgSentLen',
  'ttr',
  'ld',
  'fkGrade',
  'fleschEase',
  'hapax',
  'posCounts',
  'topWords',
  'chapterNLP',
  'entities',
  'themes',
  'focusAreas',
  'sentimentArc',
  'nounPhrases',
  'temporalMarkers',
];

const SAMPLE = `It is a truth universally acknowledged, that a single man in possession of a good fortune,
must be in want of a wife. However little known the feelings or views of such a man may be on his
first entering a neighbourhood, this truth is so well fixed in the minds of the surrounding families!
Is he married or single? Oh, single, my dear, to be sure. A single man of large fortune.`;

const freshState = (fullText, chapterTexts = []) => ({
  fullText,
  chapterTexts,
  nlp: null,
  wordFreqMap: {},
  wordRankMap: {},
});

/** Runs without the start wait and with immediate yields, so tests stay fast. */
const quickRun = (state, options = {}) =>
  runNLP(state, { delay: 0, yieldFn: () => Promise.resolve(), ...options });

describe('runNLP: which texts are analysed', () => {
  it('skips a text of 49 characters after trimming and changes nothing', async () => {
    const state = freshState(`  \n${'x'.repeat(49)}\t \n`);
    const before = { ...state };
    assert.equal(await quickRun(state), null);
    assert.deepEqual(state, before);
    assert.equal(state.wordFreqMap, before.wordFreqMap);
  });

  it('skips an empty or missing text', async () => {
    for (const fullText of ['', '   ', undefined, null]) {
      const state = freshState(fullText);
      assert.equal(await quickRun(state), null);
      assert.equal(state.nlp, null);
    }
  });

  it('analyses a text of 50 characters even without a single token', async () => {
    const state = freshState('é'.repeat(50));
    const result = await quickRun(state);
    assert.equal(state.nlp, result);
    assert.deepEqual(result, {
      totalTokens: 0,
      uniqueWords: 0,
      sentences: 1,
      avgSentLen: 0,
      ttr: 0,
      ld: 0,
      fkGrade: 0,
      fleschEase: 100,
      hapax: 0,
      posCounts: { NOUN: 0, VERB: 0, ADJ: 0, ADV: 0, FUNC: 0 },
      topWords: [],
      chapterNLP: [],
      entities: [],
      themes: [],
      focusAreas: [],
      sentimentArc: [{ title: 'Full text', score: 0 }],
      nounPhrases: [],
      temporalMarkers: [],
    });
    assert.equal(Object.keys(state.wordFreqMap).length, 0);
    assert.equal(Object.keys(state.wordRankMap).length, 0);
  });

  it('treats a text in another script like a text without tokens', async () => {
    const result = await quickRun(
      freshState(
        'Все счастливые семьи похожи друг на друга, каждая несчастливая семья несчастлива по-своему.',
      ),
    );
    assert.equal(result.totalTokens, 0);
    assert.equal(result.fkGrade, 0);
    assert.equal(result.fleschEase, 100);
    assert.deepEqual(result.themes, []);
  });
});

describe('runNLP: the result', () => {
  it('has every field, in order', async () => {
    const result = await quickRun(freshState(SAMPLE));
    assert.deepEqual(Object.keys(result), RESULT_FIELDS);
    assert.deepEqual(Object.keys(result.posCounts), ['NOUN', 'VERB', 'ADJ', 'ADV', 'FUNC']);
  });

  it('counts tokens, sentences and stop words as defined', async () => {
    const result = await quickRun(freshState(SAMPLE));
    // Counted by hand: 13 + 20 + 16 + 17 words of two letters or more, one per line of the sample.
    assert.equal(result.totalTokens, 66);
    assert.equal(result.sentences, 5); // "," never ends a sentence; "!" and "?" do
    assert.equal(result.avgSentLen, 13);
    const posTotal = Object.values(result.posCounts).reduce((a, b) => a + b, 0);
    assert.equal(posTotal, result.totalTokens);
    assert.equal(
      result.ld,
      Math.round(((result.totalTokens - result.posCounts.FUNC) / result.totalTokens) * 1000) / 1000,
    );
  });

  it('gives a text without . ! or ? one sentence, its average length all its tokens', async () => {
    const result = await quickRun(freshState('word '.repeat(30)));
    assert.equal(result.sentences, 1);
    assert.equal(result.totalTokens, 30);
    assert.equal(result.avgSentLen, 30);
  });

  it('stores a negative grade as 0 and clamps the ease to 0..100', async () => {
    const easy = await quickRun(freshState('Go. '.repeat(20)));
    assert.equal(easy.fkGrade, 0);
    assert.equal(easy.fleschEase, 100);
    const hard = await quickRun(freshState('internationalization '.repeat(20)));
    assert.equal(hard.fleschEase, 0);
    // W = 20 words per sentence, S = 8 syllables per word
    assert.equal(hard.fkGrade, Math.round((0.39 * 20 + 11.8 * 8 - 15.59) * 10) / 10);
  });

  it('rounds the ratios to 3 decimals and keeps them numbers', async () => {
    const result = await quickRun(freshState(SAMPLE));
    for (const field of ['ttr', 'ld']) {
      assert.equal(typeof result[field], 'number');
      assert.equal(result[field], Math.round(result[field] * 1000) / 1000);
    }
    assert.equal(result.fkGrade, Math.round(result.fkGrade * 10) / 10);
  });

  it('counts distinct lemmas with stop words, but gives stop words no frequency entry', async () => {
    const state = freshState(
      'the cat and the cats sat on the mat with the hat while the cat sat. Then a bat came.',
    );
    const result = await quickRun(state);
    assert.equal(state.wordFreqMap.the, undefined);
    assert.deepEqual(state.wordFreqMap.cat, { count: 3, pos: 'NOUN' });
    assert.ok(result.uniqueWords > Object.keys(state.wordFreqMap).length);
    assert.equal(result.hapax, Object.values(state.wordFreqMap).filter((s) => s.count === 1).length);
  });

  it('keeps for a lemma the part of speech of its first token', async () => {
    const walkingFirst = freshState(
      'walking through the hills, a long walk, another walk, and more walks to come here.',
    );
    await quickRun(walkingFirst);
    assert.deepEqual(walkingFirst.wordFreqMap.walk, { count: 4, pos: 'VERB' });
    const walkFirst = freshState(
      'a long walk, then walking through the hills, another walk, and more walks to come.',
    );
    await quickRun(walkFirst);
    assert.equal(walkFirst.wordFreqMap.walk.pos, 'NOUN');
  });

  it('never counts the stop word "run", while "running" counts for the lemma run', async () => {
    const state = freshState(
      'We run and run and run, but running is what we like; running every day, run run run.',
    );
    await quickRun(state);
    assert.deepEqual(state.wordFreqMap.run, { count: 2, pos: 'VERB' });
  });

  it('ranks lemmas by count, ties in order of first appearance', async () => {
    const state = freshState(
      'pear apple apple plum plum pear quince fig fig fig, the end of the list is here now',
    );
    const result = await quickRun(state);
    assert.deepEqual(
      result.topWords.slice(0, 5).map(([lemma, stat]) => [lemma, stat.count]),
      [
        ['fig', 3],
        ['pear', 2],
        ['apple', 2],
        ['plum', 2],
        ['quince', 1],
      ],
    );
    assert.deepEqual([state.wordRankMap.fig, state.wordRankMap.pear, state.wordRankMap.apple], [1, 2, 3]);
    assert.equal(state.wordFreqMap.fig, result.topWords[0][1]);
  });

  it('publishes maps in which words like "constructor" are looked up as plain words', async () => {
    const state = freshState('a plain sentence about nothing in particular, long enough to be analysed');
    await quickRun(state);
    assert.equal(state.wordFreqMap.constructor, undefined);
    assert.equal(state.wordRankMap.toString, undefined);
  });

  it('keeps at most 60 top words', async () => {
    const words = Array.from({ length: 80 }, (_, i) => `w${String.fromCharCode(97 + (i % 26))}${i}`);
    const result = await quickRun(freshState(words.join(' ')));
    assert.equal(result.topWords.length, 60);
  });
});

describe('runNLP: caps', () => {
  it('analyses only the first 40,000 characters for tokens and counts', async () => {
    const result = await quickRun(freshState('word '.repeat(10000)));
    assert.equal(result.totalTokens, 8000);
  });

  it('gives entities and temporal markers only the first 30,000 characters', async () => {
    const filler = 'plain '.repeat(5000); // exactly 30,000 characters
    const early = await quickRun(freshState(`NASA launched in 1848. NASA landed. ${filler}`));
    assert.deepEqual(
      early.entities.map((e) => e.name),
      ['NASA'],
    );
    assert.ok(early.temporalMarkers.some((m) => m.value === '1848'));
    const late = await quickRun(freshState(`${filler}NASA launched in 1848. NASA landed.`));
    assert.deepEqual(late.entities, []);
    assert.deepEqual(late.temporalMarkers, []);
  });

  it('takes chapter statistics from the first 8,000 characters and 1,000 lemmas of a chapter', async () => {
    const chapter = { title: 'Long', text: 'word '.repeat(2000) };
    const result = await quickRun(freshState(SAMPLE, [chapter]));
    assert.deepEqual(result.chapterNLP, [{ title: 'Long', ttr: 1 / 1000, ld: 1, words: 1600 }]);
  });

  it('scores the sentiment of whole chapters, uncapped', async () => {
    const chapter = { title: 'Long', text: `${'word '.repeat(20000)} good` };
    const result = await quickRun(freshState(SAMPLE, [chapter]));
    assert.deepEqual(result.sentimentArc, [{ title: 'Long', score: 1 }]);
  });
});

describe('runNLP: chapters', () => {
  const chapters = (count) =>
    Array.from({ length: count }, (_, i) => ({
      title: `Chapter ${i + 1}`,
      text: i === 0 ? '' : `A sad and bad beginning, then a good and happy end for chapter ${i + 1}.`,
    }));

  it('skips chapters without text for the statistics but not for the sentiment arc', async () => {
    const result = await quickRun(freshState(SAMPLE, chapters(32)));
    assert.equal(result.chapterNLP.length, 30);
    assert.equal(result.chapterNLP[0].title, 'Chapter 2');
    assert.equal(result.chapterNLP[29].title, 'Chapter 31');
    assert.equal(result.sentimentArc.length, 30);
    assert.deepEqual(result.sentimentArc[0], { title: 'Chapter 1', score: 0 });
    assert.equal(result.sentimentArc[29].title, 'Chapter 30');
  });

  it('gives a book without chapters no statistics and one "Full text" point', async () => {
    const result = await quickRun(freshState(`${SAMPLE} A happy, happy end.`));
    assert.deepEqual(result.chapterNLP, []);
    assert.deepEqual(result.sentimentArc, [{ title: 'Full text', score: 1 }]);
  });

  it('gives a chapter without a title an empty title', async () => {
    const result = await quickRun(freshState(SAMPLE, [{ text: 'Some words in a chapter with no name.' }]));
    assert.equal(result.chapterNLP[0].title, '');
    assert.equal(result.sentimentArc[0].title, '');
  });

  it('reads the chapter list when it gets to the chapters, not at the call', async () => {
    const state = freshState(SAMPLE, []);
    const run = runNLP(state, { delay: 5 });
    state.chapterTexts = chapters(3);
    const result = await run;
    assert.equal(result.chapterNLP.length, 2);
    assert.equal(result.sentimentArc.length, 3);
  });
});

describe('runNLP: cooperation and superseded runs', () => {
  it('yields after every step and publishes the word maps before the result', async () => {
    const state = freshState(SAMPLE);
    const seen = [];
    await quickRun(state, {
      yieldFn: async () =>
        seen.push({ maps: Object.keys(state.wordFreqMap).length > 0, nlp: state.nlp !== null }),
    });
    assert.ok(seen.length >= 7, `only ${seen.length} yields`);
    assert.ok(
      seen.some((s) => s.maps && !s.nlp),
      'maps were visible before the result',
    );
    assert.ok(state.nlp !== null);
  });

  it('lets timers run between its steps with the default yield', async () => {
    // The default yield is a timer at least once a frame and a message in between; the tests before
    // this one yielded a moment ago, so let a frame's time pass first: a run that ends within the
    // frame of another's timer yield may rightly leave timers for later.
    await new Promise((resolve) => setTimeout(resolve, 20));
    const state = freshState(SAMPLE, [{ title: 'One', text: SAMPLE }]);
    let timerRanDuringRun = false;
    setTimeout(() => {
      timerRanDuringRun = state.nlp === null;
    }, 0);
    await runNLP(state, { delay: 0 });
    assert.ok(timerRanDuringRun);
  });

  it('waits 700 ms before any work by default', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const state = freshState(SAMPLE);
    let finished = false;
    const run = runNLP(state, { yieldFn: () => Promise.resolve() }).then(() => (finished = true));
    assert.equal(NLP_START_DELAY_MS, 700);
    t.mock.timers.tick(699);
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(finished, false);
    assert.equal(state.nlp, null);
    t.mock.timers.tick(1);
    await run;
    assert.ok(state.nlp !== null);
  });

  it('never publishes once superseded, at whatever yield that happens', async () => {
    // First count the yields of a full run, then supersede a run at each of them in turn. A
    // stopped clock keeps the number of yields the same from run to run.
    const now = () => 0;
    let yields = 0;
    await quickRun(freshState(SAMPLE, [{ title: 'One', text: SAMPLE }]), {
      now,
      yieldFn: async () => void yields++,
    });
    for (let at = 0; at < yields; at++) {
      const state = freshState(SAMPLE, [{ title: 'One', text: SAMPLE }]);
      let current = true;
      let count = 0;
      const newerOpen = { nlp: null, wordFreqMap: {}, wordRankMap: {} };
      const result = await quickRun(state, {
        now,
        isCurrent: () => current,
        yieldFn: async () => {
          if (count++ === at) {
            // What a newer open does: the reset and, later, its own analysis.
            current = false;
            Object.assign(state, newerOpen);
          }
        },
      });
      assert.equal(result, null, `superseded at yield ${at}`);
      assert.equal(state.nlp, newerOpen.nlp, `nlp written after yield ${at}`);
      assert.equal(state.wordFreqMap, newerOpen.wordFreqMap, `word map written after yield ${at}`);
      assert.equal(state.wordRankMap, newerOpen.wordRankMap, `rank map written after yield ${at}`);
    }
    assert.ok(yields >= 7);
  });

  it('does no work when superseded during the start wait', async () => {
    const state = freshState(SAMPLE);
    let current = true;
    let yields = 0;
    const run = runNLP(state, { delay: 20, isCurrent: () => current, yieldFn: async () => void yields++ });
    setTimeout(() => (current = false), 5);
    assert.equal(await run, null);
    assert.equal(yields, 0);
    assert.equal(state.nlp, null);
    assert.equal(Object.keys(state.wordFreqMap).length, 0);
  });

  it('does not publish for a text that is no longer the book text', async () => {
    const state = freshState(SAMPLE);
    const run = runNLP(state, { delay: 10 });
    state.fullText = 'Another book entirely, opened while the first run was still waiting to begin.';
    assert.equal(await run, null);
    assert.equal(state.nlp, null);
    assert.equal(Object.keys(state.wordFreqMap).length, 0);
  });

  it('leaves the newer book’s result in place when an older run ends last', async () => {
    const state = freshState(SAMPLE);
    let openCounter = 1;
    const openOf = () => {
      const mine = openCounter;
      return () => openCounter === mine;
    };
    const older = runNLP(state, { delay: 30, isCurrent: openOf() });
    openCounter++;
    state.fullText = `${SAMPLE} The second book has a happy, kind and gentle ending.`;
    const newer = runNLP(state, { delay: 0, isCurrent: openOf() });
    const newerResult = await newer;
    assert.equal(await older, null);
    assert.equal(state.nlp, newerResult);
    assert.ok(newerResult.totalTokens > 66);
  });

  it('lets a failure reach the caller and keeps what was published before it', async () => {
    const state = freshState(SAMPLE);
    Object.defineProperty(state, 'chapterTexts', {
      get() {
        throw new Error('chapters unavailable');
      },
    });
    await assert.rejects(quickRun(state), /chapters unavailable/);
    assert.ok(state.wordFreqMap.truth);
    assert.equal(state.nlp, null);
  });
});
