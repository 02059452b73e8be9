// The works index: its query address and one work of its JSON answer turned into a card entry.
import { OPENALEX_API, OPENALEX_EMAIL, OPENALEX_SITE, DOI_RESOLVER } from './addresses.js';
import { OPENALEX_TOPICS, RESEARCH_PAGE_SIZE } from './research-categories.js';

const SEARCH_PREFIX = 'search=';

export function openAlexRequestUrl(query = '', category = 'recent', page = 1, base = OPENALEX_API) {
  const params = new URLSearchParams([
    ['filter', 'is_oa:true'],
    ['per_page', String(RESEARCH_PAGE_SIZE)],
    ['page', String(page)],
    ['mailto', OPENALEX_EMAIL],
  ]);
  if (query) {
    params.append('search', query);
    params.append('sort', 'relevance_score:desc');
  } else {
    const topic = OPENALEX_TOPICS[category] ?? '';
    if (topic.startsWith(SEARCH_PREFIX)) params.append('search', topic.slice(SEARCH_PREFIX.length));
    params.append('sort', 'publication_date:desc');
  }
  return `${base}?${params}`;
}

/** The abstract from its inverted index (word → positions), words in position order; '' when malformed. */
export function rebuildAbstract(index) {
  if (!index || typeof index !== 'object' || Array.isArray(index)) return '';
  const pairs = [];
  for (const [word, positions] of Object.entries(index)) {
    if (!Array.isArray(positions)) return '';
    for (const position of positions) {
      if (!Number.isInteger(position) || position < 0) return '';
      pairs.push([position, word]);
    }
  }
  return pairs
    .sort((a, b) => a[0] - b[0])
    .map(([, word]) => word)
    .join(' ');
}

function text(value) {
  return typeof value === 'string' ? value : '';
}

function names(list, limit, pick) {
  return (Array.isArray(list) ? list.slice(0, limit) : []).map((item) => text(pick(item))).filter(Boolean);
}

function landingPage(id) {
  if (!id) return '';
  const prefix = `${OPENALEX_SITE}/`;
  return id.startsWith(prefix) ? `${prefix}works/${id.slice(prefix.length)}` : id;
}

function doiLink(doi) {
  if (!doi) return '';
  return `${DOI_RESOLVER}/${doi.replace(/^https?:\/\/(dx\.)?doi\.org\//i, '')}`;
}

/** One work as a card entry; null for a work without a title. */
export function openAlexToEntry(work) {
  const title = text(work?.title) || text(work?.display_name);
  if (!title) return null;
  const location = work.primary_location && typeof work.primary_location === 'object' ? work.primary_location : {};
  const access = work.open_access && typeof work.open_access === 'object' ? work.open_access : {};
  return {
    source: 'openalex',
    title,
    pdfUrl: text(location.pdf_url) || text(access.oa_url),
    absUrl: landingPage(text(work.id)),
    doiUrl: doiLink(text(work.doi)),
    authors: names(work.authorships, 5, (a) => a?.author?.display_name),
    year: Number.isFinite(work.publication_year) ? work.publication_year : '',
    venue: text(location.source?.display_name),
    oaStatus: text(access.oa_status) || 'unknown',
    cited: Number.isFinite(work.cited_by_count) ? work.cited_by_count : 0,
    topics: names(work.topics, 3, (t) => t?.display_name),
    abstract: rebuildAbstract(work.abstract_inverted_index),
  };
}
