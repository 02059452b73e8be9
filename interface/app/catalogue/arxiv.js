// The preprint service: its query address, the back-off on status 429, and the Atom answer read
// into entries. The XML parser is the web platform's (handed in by tests).
import { ARXIV_API, ARXIV_SITE } from './addresses.js';
import { ARXIV_CATEGORIES, RESEARCH_PAGE_SIZE } from './research-categories.js';
import { parseXmlGuarded } from '../documents/text/xml-entity-guard.js';

export const ARXIV_RATE_LIMITED = 'arXiv is rate-limiting requests. Wait ~30s and try again.';
const MAX_RETRY_AFTER_S = 10;
const JITTER_MS = 400;

/** "all:" and the query; "all" for the recent list; else the archive with all its categories. */
export function arxivSearchExpression(query = '', category = 'recent') {
  if (query) return `all:${query}`;
  if (!category || category === 'recent' || !ARXIV_CATEGORIES[category]) return 'all';
  return `cat:${ARXIV_CATEGORIES[category]}.*`;
}

export function arxivRequestUrl(query = '', category = 'recent', offset = 0, base = ARXIV_API) {
  const params = new URLSearchParams([
    ['search_query', arxivSearchExpression(query, category)],
    ['start', String(offset)],
    ['max_results', String(RESEARCH_PAGE_SIZE)],
    ['sortBy', query ? 'relevance' : 'submittedDate'],
    ['sortOrder', 'descending'],
  ]);
  return `${base}?${params}`;
}

/**
 * The wait before retry number `attempt` + 1: `Retry-After` seconds (at most 10) when it reads as a
 * number above 0, else 800 ms × 2^attempt plus up to 400 ms of jitter.
 */
export function backoffDelayMs(retryAfter, attempt, baseDelay = 800, random = Math.random) {
  const seconds = parseInt(String(retryAfter ?? '').trim(), 10);
  if (seconds > 0) return Math.min(seconds, MAX_RETRY_AFTER_S) * 1000;
  return Math.round(baseDelay * 2 ** attempt + random() * JITTER_MS);
}

/** The answer, sent again after a wait while it is 429, at most `retries` times. */
export async function fetchWithBackoff(url, options, retries = 2, baseDelay = 800, deps = {}) {
  const {
    fetch = (...args) => globalThis.fetch(...args),
    sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
    random = Math.random,
    onWait = () => {},
  } = deps;
  for (let attempt = 0; ; attempt += 1) {
    const response = await fetch(url, options);
    if (response.status !== 429 || attempt >= retries) return response;
    const delay = backoffDelayMs(response.headers?.get?.('retry-after'), attempt, baseDelay, random);
    onWait(delay);
    await sleep(delay);
  }
}

export function backoffStatusText(delayMs) {
  return `arXiv rate-limited — retrying in ${Math.ceil(delayMs / 1000)}s…`;
}

const ABS_PREFIXES = [`${ARXIV_SITE}/abs/`, `${ARXIV_SITE.replace(/^https:/, 'http:')}/abs/`];
// The service reports a bad query as one entry titled "Error" whose id lies under this path.
const ERROR_ID = /^https?:\/\/arxiv\.org\/api\/errors/i;

function children(el, localName) {
  return Array.from(el.getElementsByTagName('*')).filter((node) => node.localName === localName);
}

function firstText(el, localName) {
  const node = children(el, localName)[0];
  return node ? node.textContent.trim() : '';
}

function stripAbsPrefix(id) {
  const prefix = ABS_PREFIXES.find((p) => id.startsWith(p));
  return prefix ? id.slice(prefix.length) : id;
}

function entryCategory(entry) {
  const primary = children(entry, 'primary_category')[0];
  if (primary?.getAttribute('term')) return primary.getAttribute('term');
  const withTerm = Array.from(entry.getElementsByTagName('*')).find((node) => node.hasAttribute('term'));
  return withTerm ? withTerm.getAttribute('term') : '';
}

function readEntry(entry) {
  const rawId = firstText(entry, 'id');
  const id = stripAbsPrefix(rawId);
  const pdf = children(entry, 'link').find((link) => link.getAttribute('title') === 'pdf');
  return {
    source: 'arxiv',
    rawId,
    id,
    title: firstText(entry, 'title'),
    summary: firstText(entry, 'summary'),
    published: firstText(entry, 'published').slice(0, 10),
    authors: children(entry, 'author')
      .flatMap((author) => children(author, 'name'))
      .map((name) => name.textContent.trim()),
    pdfLink: pdf?.getAttribute('href') || `${ARXIV_SITE}/pdf/${id}`,
    absLink: `${ARXIV_SITE}/abs/${id}`,
    category: entryCategory(entry),
  };
}

function isServiceError(entry) {
  return entry.title === 'Error' || ERROR_ID.test(entry.rawId);
}

/** The answer's entries in document order, without untitled ones and the service's error entry. */
export function parseArxivXML(text, DOMParserClass = globalThis.DOMParser) {
  const source = String(text ?? '');
  let doc;
  try {
    // An answer that declares entities of its own is no feed of the service's, and is never parsed.
    doc = parseXmlGuarded(source, 'application/xml', { DOMParserClass });
  } catch {
    return [];
  }
  if (!doc || doc.getElementsByTagName('parsererror').length > 0) return [];
  return children(doc, 'entry')
    .map(readEntry)
    .filter((entry) => entry.title && !isServiceError(entry))
    .map(({ rawId, ...entry }) => entry);
}

/** The number in the first `opensearch:totalResults` element of the raw answer, else 0. */
export function parseArxivTotal(text) {
  const match = /<opensearch:totalResults[^>]*>\s*(\d+)\s*</.exec(String(text ?? ''));
  return match ? Number(match[1]) : 0;
}
