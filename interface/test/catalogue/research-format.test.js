// Texts of the research cards and the paging bar.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { researchMetaLine, oaBadge, topicChipText, researchCountText, researchPageOffsets, abstractText, researchReadingListItem } from '../../app/catalogue/research-format.js';

test('the meta line: three authors and et al., year, venue or category', () => {
  assert.equal(researchMetaLine({ authors: ['A', 'B', 'C', 'D'], published: '2024-01-03', category: 'cs.AI' }), 'A, B, C et al. (2024) · cs.AI');
  assert.equal(researchMetaLine({ authors: ['A'], year: 2018, venue: 'PeerJ', category: 'x' }), 'A (2018) · PeerJ');
  assert.equal(researchMetaLine({ authors: [], year: '' }), '');
});

test('badges, topic chips and abstracts', () => {
  assert.deepEqual(oaBadge({}, 'arxiv'), { className: 'oa-green', text: 'arXiv OA' });
  assert.deepEqual(oaBadge({ oaStatus: 'bronze' }, 'openalex'), { className: 'oa-bronze', text: 'Bronze OA' });
  assert.deepEqual(oaBadge({ oaStatus: 'hybrid' }, 'openalex'), { className: 'oa-other', text: 'Hybrid OA' });
  assert.equal(topicChipText('x'.repeat(23)), `${'x'.repeat(20)}…`);
  assert.equal(topicChipText('x'.repeat(22)), 'x'.repeat(22));
  assert.equal(abstractText({ summary: '  a\n\n b\tc ' }), 'a b c');
});

test('the count is capped at 10,000 and no Next is offered past offset 9,980', () => {
  assert.equal(researchCountText(25000), `${(10000).toLocaleString()}+ papers`);
  assert.equal(researchCountText(0), '');
  assert.deepEqual(researchPageOffsets(25000, 9980), { prev: 9960, next: null });
  assert.deepEqual(researchPageOffsets(25000, 0), { prev: null, next: 20 });
  assert.deepEqual(researchPageOffsets(30, 20), { prev: 0, next: null });
  assert.deepEqual(researchPageOffsets(10, 10), { prev: 0, next: null });
});

test('the reading-list item of a work without an id takes its landing address', () => {
  const item = researchReadingListItem({ title: 'T', authors: ['A'], year: 2020, absUrl: 'https://openalex.org/works/W1', pdfUrl: 'https://x/p.pdf' }, 'openalex');
  assert.deepEqual(item, { source: 'openalex', id: 'https://openalex.org/works/W1', title: 'T', authors: ['A'], year: '2020', venue: '', pdfUrl: 'https://x/p.pdf', absUrl: 'https://openalex.org/works/W1', cover: undefined });
});
