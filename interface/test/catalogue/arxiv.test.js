// The Atom answer of the preprint service read into entries, and the back-off on status 429.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Window } from 'happy-dom';
import { parseArxivXML, parseArxivTotal, fetchWithBackoff, backoffDelayMs, backoffStatusText } from '../../app/catalogue/arxiv.js';

const window = new Window();
const XmlParser = window.DOMParser;

// The shape of a real answer: default Atom namespace, prefixed opensearch and arxiv elements.
const FEED = `<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/" xmlns:arxiv="http://arxiv.org/schemas/atom">
  <title type="html">ArXiv Query: search_query=all</title>
  <opensearch:totalResults>1234</opensearch:totalResults>
  <opensearch:startIndex>0</opensearch:startIndex>
  <entry>
    <id>http://arxiv.org/abs/2401.01234v2</id>
    <published>2024-01-03T18:59:59Z</published>
    <title>
      Error-correcting codes &amp; quantum memories
    </title>
    <summary>  We study
      codes.  </summary>
    <author><name> Ada Lovelace </name></author>
    <author><name>Alan Turing</name><arxiv:affiliation>Bletchley</arxiv:affiliation></author>
    <link href="http://arxiv.org/abs/2401.01234v2" rel="alternate" type="text/html"/>
    <link title="pdf" href="http://arxiv.org/pdf/2401.01234v2" rel="related" type="application/pdf"/>
    <arxiv:primary_category term="quant-ph" scheme="http://arxiv.org/schemas/atom"/>
    <category term="cs.IT" scheme="http://arxiv.org/schemas/atom"/>
  </entry>
  <entry>
    <id>https://arxiv.org/abs/math/0101001v1</id>
    <published>2001-01-01T00:00:00Z</published>
    <title>Old style identifier</title>
    <summary></summary>
    <category term="math.AG"/>
  </entry>
  <entry>
    <id>http://arxiv.org/api/errors#incorrect_id_format_for_x</id>
    <title>Error</title>
    <summary>incorrect id format for x</summary>
  </entry>
  <entry>
    <id>http://arxiv.org/abs/2402.00001v1</id>
    <title>   </title>
  </entry>
</feed>`;

test('entries keep document order, strip the abstract-page prefix and fall back for links and category', () => {
  const entries = parseArxivXML(FEED, XmlParser);
  assert.equal(entries.length, 2);
  assert.deepEqual(entries[0], {
    source: 'arxiv',
    id: '2401.01234v2',
    title: 'Error-correcting codes & quantum memories',
    summary: 'We study\n      codes.',
    published: '2024-01-03',
    authors: ['Ada Lovelace', 'Alan Turing'],
    pdfLink: 'http://arxiv.org/pdf/2401.01234v2',
    absLink: 'https://arxiv.org/abs/2401.01234v2',
    category: 'quant-ph',
  });
  assert.equal(entries[1].id, 'math/0101001v1');
  assert.equal(entries[1].pdfLink, 'https://arxiv.org/pdf/math/0101001v1');
  assert.equal(entries[1].category, 'math.AG');
  assert.deepEqual(entries[1].authors, []);
});

test('only the service error entry is skipped, not papers about errors', () => {
  const titles = parseArxivXML(FEED, XmlParser).map((e) => e.title);
  assert.ok(titles.includes('Error-correcting codes & quantum memories'));
  assert.ok(!titles.includes('Error'));
});

test('the total, and answers that are no feed', () => {
  assert.equal(parseArxivTotal(FEED), 1234);
  assert.equal(parseArxivTotal('<feed></feed>'), 0);
  assert.deepEqual(parseArxivXML('<feed><entry>', XmlParser), []);
  assert.deepEqual(parseArxivXML('', XmlParser), []);
  // An answer declaring entities of its own never reaches the parser.
  const laughs = ['<!ENTITY l0 "ha">'].concat(Array.from({ length: 9 }, (_, i) => `<!ENTITY l${i + 1} "${`&l${i};`.repeat(10)}">`)).join('');
  let parsed = 0;
  class Counting extends XmlParser {
    parseFromString(text, type) {
      parsed += 1;
      return super.parseFromString(text, type);
    }
  }
  assert.deepEqual(parseArxivXML(`<?xml version="1.0"?><!DOCTYPE feed [${laughs}]>${FEED.replace(/^<\?xml[^>]*>/, '').replace('We study', '&l9;')}`, Counting), []);
  assert.equal(parsed, 0);
});

function answers(...statuses) {
  const calls = [];
  const fetch = async (url) => {
    calls.push(url);
    const next = statuses.shift();
    if (next instanceof Error) throw next;
    const [status, retryAfter] = Array.isArray(next) ? next : [next];
    return { status, headers: { get: (name) => (name === 'retry-after' ? (retryAfter ?? null) : null) } };
  };
  return { calls, fetch };
}

test('Retry-After sets the wait (at most 10 s); without it the wait doubles with jitter', () => {
  assert.equal(backoffDelayMs('120', 0), 10000);
  assert.equal(backoffDelayMs('3', 1), 3000);
  for (const header of [null, '0', 'Wed, 21 Oct 2015 07:28:00 GMT']) {
    assert.equal(backoffDelayMs(header, 0, 800, () => 0), 800);
    assert.equal(backoffDelayMs(header, 0, 800, () => 0.999), 1200);
    assert.equal(backoffDelayMs(header, 1, 800, () => 0), 1600);
    assert.equal(backoffDelayMs(header, 1, 800, () => 0.999), 2000);
  }
  assert.equal(backoffStatusText(1200), 'arXiv rate-limited — retrying in 2s…');
  assert.equal(backoffStatusText(10000), 'arXiv rate-limited — retrying in 10s…');
});

test('a third 429 is returned after three requests; a success ends the retries', async () => {
  const waits = [];
  const limited = answers([429, '120'], 429, 429);
  const response = await fetchWithBackoff('u', {}, 2, 800, { fetch: limited.fetch, sleep: async (ms) => waits.push(ms), random: () => 0 });
  assert.equal(response.status, 429);
  assert.equal(limited.calls.length, 3);
  assert.deepEqual(waits, [10000, 1600]);

  const recovering = answers(429, 200);
  const ok = await fetchWithBackoff('u', {}, 2, 800, { fetch: recovering.fetch, sleep: async () => {}, random: () => 0 });
  assert.equal(ok.status, 200);
  assert.equal(recovering.calls.length, 2);
});

test('a request that fails without an answer is not retried', async () => {
  const failing = answers(new TypeError('Could not connect'));
  await assert.rejects(fetchWithBackoff('u', {}, 2, 800, { fetch: failing.fetch, sleep: async () => {} }), /Could not connect/);
  assert.equal(failing.calls.length, 1);
});
