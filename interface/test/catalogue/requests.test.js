// Request addresses of the three services, and the test-only base-address override.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { serviceBaseUrl, SERVICE_BASE_URLS_GLOBAL } from '../../app/shell/service-urls.js';
import { GUTENDEX_BASE, ARXIV_API, OPENALEX_API, isWebAddress } from '../../app/catalogue/addresses.js';
import { gbPopularUrl, gbTopicUrl, gbSearchUrl } from '../../app/catalogue/gutenberg-rules.js';
import { arxivRequestUrl } from '../../app/catalogue/arxiv.js';
import { openAlexRequestUrl } from '../../app/catalogue/openalex.js';

test('release runs use the real https addresses', () => {
  assert.equal(GUTENDEX_BASE, 'https://gutendex.com/books/');
  assert.equal(ARXIV_API, 'https://export.arxiv.org/api/query');
  assert.equal(OPENALEX_API, 'https://api.openalex.org/works');
});

test('the host-given override replaces only well-formed addresses of its own name', () => {
  const host = (map) => ({ [SERVICE_BASE_URLS_GLOBAL]: Object.freeze(map) });
  const release = 'https://gutendex.com';
  const cases = [
    [undefined, release],
    [host({ gutendex: 'http://127.0.0.2:4000' }), 'http://127.0.0.2:4000'],
    [host({ gutendex: 'http://127.0.0.2:4000///' }), 'http://127.0.0.2:4000'],
    [host({ arxiv: 'http://127.0.0.2:4000' }), release],
    [host({ gutendex: 'javascript:alert(1)' }), release],
    [host({ gutendex: 42 }), release],
    [host(Object.create({ gutendex: 'http://inherited' })), release],
  ];
  for (const [target, expected] of cases) assert.equal(serviceBaseUrl('gutendex', release, target), expected);
});

test('catalogue requests: popular, topic and keyword search, blanks as %20', () => {
  assert.equal(gbPopularUrl(), 'https://gutendex.com/books/?sort=popular&languages=en');
  assert.equal(gbTopicUrl('science fiction'), 'https://gutendex.com/books/?topic=science%20fiction&languages=en&sort=popular');
  assert.equal(gbSearchUrl('jane austen & co'), 'https://gutendex.com/books/?search=jane%20austen%20%26%20co&languages=en');
});

test('preprint requests: query, recent list and an archive', () => {
  assert.equal(
    arxivRequestUrl('quantum gravity', '', 0),
    'https://export.arxiv.org/api/query?search_query=all%3Aquantum+gravity&start=0&max_results=20&sortBy=relevance&sortOrder=descending',
  );
  assert.equal(
    arxivRequestUrl('', 'recent', 40),
    'https://export.arxiv.org/api/query?search_query=all&start=40&max_results=20&sortBy=submittedDate&sortOrder=descending',
  );
  assert.equal(
    arxivRequestUrl('', 'q-bio', 0),
    'https://export.arxiv.org/api/query?search_query=cat%3Aq-bio.*&start=0&max_results=20&sortBy=submittedDate&sortOrder=descending',
  );
});

test('works requests: open access only, contact address, topic words or query', () => {
  const params = (url) => [...new URL(url).searchParams];
  assert.deepEqual(params(openAlexRequestUrl('', 'q-bio', 2)), [
    ['filter', 'is_oa:true'],
    ['per_page', '20'],
    ['page', '2'],
    ['mailto', 'tavro-reader@example.org'],
    ['search', 'biology genetics neuroscience'],
    ['sort', 'publication_date:desc'],
  ]);
  assert.deepEqual(params(openAlexRequestUrl('', 'recent', 1)).slice(4), [['sort', 'publication_date:desc']]);
  assert.deepEqual(params(openAlexRequestUrl('deep learning', '', 1)).slice(4), [
    ['search', 'deep learning'],
    ['sort', 'relevance_score:desc'],
  ]);
  assert.ok(openAlexRequestUrl('a b', '', 1).startsWith('https://api.openalex.org/works?filter=is_oa%3Atrue&per_page=20&page=1&mailto='));
});

test('only absolute http and https addresses count as web addresses', () => {
  const cases = [
    ['https://example.org/a.pdf', true],
    ['HTTP://EXAMPLE.ORG/', true],
    ['javascript:alert(1)', false],
    ['data:text/plain,x', false],
    ['file:///etc/passwd', false],
    ['//example.org/x', false],
    ['http://', false],
    [null, false],
  ];
  for (const [value, expected] of cases) assert.equal(isWebAddress(value), expected, String(value));
});
