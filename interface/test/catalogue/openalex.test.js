// One work of the works index's JSON answer as a card entry.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openAlexToEntry, rebuildAbstract } from '../../app/catalogue/openalex.js';

// The shape of one element of a real `results` list, trimmed to the fields read.
const WORK = {
  id: 'https://openalex.org/W2741809807',
  doi: 'https://doi.org/10.7717/peerj.4375',
  title: 'The state of OA',
  display_name: 'The state of OA (display)',
  publication_year: 2018,
  primary_location: { pdf_url: null, source: { display_name: 'PeerJ' } },
  open_access: { oa_status: 'gold', oa_url: 'https://peerj.com/articles/4375.pdf' },
  authorships: [1, 2, 3, 4, 5, 6].map((n) => ({ author: { display_name: n === 2 ? '' : `Author ${n}` } })),
  topics: [{ display_name: 'Open access' }, { display_name: 'Citation analysis' }, { display_name: 'Peer review' }, { display_name: 'Fourth' }],
  cited_by_count: 1234,
  abstract_inverted_index: { access: [1], Open: [0], matters: [2, 4], really: [3] },
};

test('a work becomes an entry: addresses, first five authors, three topics, abstract in order', () => {
  assert.deepEqual(openAlexToEntry(WORK), {
    source: 'openalex',
    title: 'The state of OA',
    pdfUrl: 'https://peerj.com/articles/4375.pdf',
    absUrl: 'https://openalex.org/works/W2741809807',
    doiUrl: 'https://doi.org/10.7717/peerj.4375',
    authors: ['Author 1', 'Author 3', 'Author 4', 'Author 5'],
    year: 2018,
    venue: 'PeerJ',
    oaStatus: 'gold',
    cited: 1234,
    topics: ['Open access', 'Citation analysis', 'Peer review'],
    abstract: 'Open access matters really matters',
  });
});

test('missing fields take their defaults; a work without a title is skipped', () => {
  assert.deepEqual(openAlexToEntry({ display_name: 'Only a name', id: 'W1', doi: '10.1/x' }), {
    source: 'openalex',
    title: 'Only a name',
    pdfUrl: '',
    absUrl: 'W1',
    doiUrl: 'https://doi.org/10.1/x',
    authors: [],
    year: '',
    venue: '',
    oaStatus: 'unknown',
    cited: 0,
    topics: [],
    abstract: '',
  });
  assert.equal(openAlexToEntry({ id: 'W2' }), null);
  assert.equal(openAlexToEntry({ title: '', display_name: '' }), null);
});

test('an inverted index that is missing or malformed gives no abstract', () => {
  assert.equal(rebuildAbstract({ second: [1], first: [0] }), 'first second');
  for (const bad of [null, undefined, 'text', [], { a: 'x' }, { a: [-1] }, { a: [0.5] }]) assert.equal(rebuildAbstract(bad), '');
});
