import test from 'node:test';
import assert from 'node:assert/strict';
import { findSearchHits, countText } from '../../app/search/in-book.js';
import { buildConcordance, occurrenceCount } from '../../app/search/concordance.js';
import { entityMentions, entityMeta, coOccurrences, spreadCounts } from '../../app/search/entity-page.js';
import { tooltipPlacement, densityBuckets, wordOffsets } from '../../app/search/word-tooltip.js';
import { statusText, toLibraryHit } from '../../app/search/library-search.js';

test('in-book hit table: no overlaps, at most 100 hits, context bounds and pages', () => {
  assert.deepEqual(findSearchHits('aaaa', 'aa').map((h) => h.pos), [0, 2]);
  const many = findSearchHits('the whale. '.repeat(250), 'Whale');
  assert.equal(many.length, 100);
  assert.equal(countText(many.length), '100 results found');
  assert.equal(countText(1), '1 result found');
  assert.equal(countText(0), 'No results');

  const text = `Near the start\nthere is a word.${' filler'.repeat(40)} target ${' more'.repeat(40)}`;
  const [early] = findSearchHits(text, 'start');
  assert.equal(early.ctx.startsWith('Near the start there'), true, 'line feeds become spaces');
  const [middle] = findSearchHits(text, 'target');
  assert.equal(middle.ctx, text.slice(middle.pos - 60, middle.pos + 6 + 60));
  assert.ok(middle.ctx.length <= 120 + 'target'.length);

  const offsets = [0, 120, 120, 300];
  const pdf = 'x'.repeat(400);
  const page = (pos) => findSearchHits(pdf.slice(0, pos) + 'Q' + pdf.slice(pos + 1), 'q', { pdfPageOffsets: offsets })[0].approxPage;
  assert.equal(page(0), 1);
  assert.equal(page(120), 3);
  assert.equal(page(299), 3);
  assert.equal(page(300), 4);

  const paged = `Q${'y'.repeat(998)}Q`;
  assert.deepEqual(findSearchHits(paged, 'q', { txtPageCount: 10 }).map((h) => h.approxPage), [1, 10]);
  assert.deepEqual(findSearchHits(paged, 'q').map((h) => h.approxPage), [null, null]);
});

test('in-book hits keep their offsets after a character whose lower case is longer', () => {
  const text = 'İİİ then the whale';
  const [hit] = findSearchHits(text, 'whale');
  assert.equal(text.slice(hit.pos, hit.pos + 5), 'whale');
});

test('concordance: word or lemma as whole words, one entry per sentence, counts', () => {
  const text = 'He walked home. They walk and walked on! Sidewalks are long. A walker came by? Walked.';
  const result = buildConcordance(text, 'Walked');
  assert.equal(result.lemma, 'walk');
  assert.deepEqual(result.matches.map((m) => m.sent), ['He walked home.', 'They walk and walked on!']);
  assert.equal(result.matches[1].offset, text.indexOf('They'));
  assert.equal(occurrenceCount(1), '1 occurrence');
  assert.equal(occurrenceCount(150), '150 occurrences');
  const long = Array.from({ length: 150 }, (_, i) => `Number ${i} has a whale.`).join(' ');
  assert.equal(buildConcordance(long, 'whale').matches.length, 150);
  assert.equal(buildConcordance(text, '--'), null);
});

test('entity page: whole-word mentions, meta text, spread and co-occurrences', () => {
  const text = 'Ann met Anna. Ann and Darcy walked to Annapolis. Nobody came. Darcy and Ann left! No end';
  const mentions = entityMentions(text, 'Ann', 10);
  assert.deepEqual(mentions.map((m) => m.sent), ['Ann met Anna.', 'Ann and Darcy walked to Annapolis.', 'Darcy and Ann left!']);
  assert.equal(entityMeta(mentions), `3 mentions · first p.1 · last p.${mentions[2].page}`);
  assert.equal(entityMeta([{ page: 4 }]), '1 mention · first p.4');
  assert.equal(entityMeta([{ page: null }, { page: null }]), '2 mentions');
  assert.deepEqual(spreadCounts(mentions, text.length, 2), [2, 1]);
  const entities = [{ name: 'Ann' }, { name: 'Anna' }, { name: 'Darcy' }, { name: 'Annapolis' }];
  assert.deepEqual(coOccurrences(mentions, entities, 'ann'), [
    ['Darcy', 2],
    ['Anna', 1],
    ['Annapolis', 1],
  ]);
});

test('word tooltip: placement inside the window, density and whole-word offsets', () => {
  assert.deepEqual(tooltipPlacement(1270, 300, 100, 1280), { left: 1010, top: 192 });
  assert.deepEqual(tooltipPlacement(20, 30, 100, 1280), { left: 8, top: 8 });
  assert.deepEqual(densityBuckets([0, 50, 99, 100], 100), [1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2]);
  assert.deepEqual(wordOffsets('Run, running, RUN.', 'run'), [0, 14]);
});

test('library search: status text and hit places', () => {
  assert.equal(statusText(17, 3), '17 results in 3 books');
  assert.equal(statusText(1, 1), '1 result in 1 book');
  assert.deepEqual(toLibraryHit({ sent: 's', offset: 50 }, 100, 10, 'b'), { sent: 's', pg: 5, pct: 0.5, bookId: 'b' });
  assert.equal(toLibraryHit({ sent: 's', offset: 0 }, 100, 10, 'b').pg, 1);
  assert.equal(toLibraryHit({ sent: 's', offset: 50 }, 100, 0, 'b').pg, null);
});
