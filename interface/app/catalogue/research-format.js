// Texts of a research card and of the paging bar, and the card's reading-list item. No DOM here.
export const RESEARCH_DISPLAY_CAP = 10000;
const TOPIC_LIMIT = 22;
const TOPIC_CUT = 20;

export function entryYear(entry) {
  if (entry?.year !== undefined && entry.year !== null && entry.year !== '') return String(entry.year);
  return typeof entry?.published === 'string' ? entry.published.slice(0, 4) : '';
}

/** "A, B, C et al. (2021) · venue" with empty parts left out. */
export function researchMetaLine(entry) {
  const authors = Array.isArray(entry?.authors) ? entry.authors : [];
  const parts = [];
  if (authors.length) parts.push(authors.slice(0, 3).join(', ') + (authors.length > 3 ? ' et al.' : ''));
  const year = entryYear(entry);
  if (year) parts.push(`(${year})`);
  const place = entry?.venue || entry?.category;
  if (place) parts.push(`· ${place}`);
  return parts.join(' ');
}

export function abstractText(entry) {
  return String(entry?.summary || entry?.abstract || '')
    .replace(/\s+/g, ' ')
    .trim();
}

const OA_CLASSES = { gold: 'oa-gold', green: 'oa-green', bronze: 'oa-bronze' };

/** The open-access badge: its class and text. */
export function oaBadge(entry, source) {
  if (source === 'arxiv') return { className: 'oa-green', text: 'arXiv OA' };
  const status = String(entry?.oaStatus || 'unknown');
  return {
    className: OA_CLASSES[status] ?? 'oa-other',
    text: `${status.charAt(0).toUpperCase()}${status.slice(1)} OA`,
  };
}

export function topicChipText(name) {
  const chars = Array.from(String(name ?? ''));
  return chars.length > TOPIC_LIMIT ? `${chars.slice(0, TOPIC_CUT).join('')}…` : chars.join('');
}

export function citationText(count) {
  return `${Number(count).toLocaleString()} citations`;
}

export function pdfAddress(entry) {
  return entry?.pdfUrl || entry?.pdfLink || '';
}

export function landingAddress(entry) {
  return entry?.absUrl || entry?.absLink || entry?.doiUrl || '';
}

/** "12,345 papers", "10,000+ papers" at the cap, '' for none. */
export function researchCountText(total) {
  const n = Number(total) || 0;
  if (n <= 0) return '';
  return `${Math.min(n, RESEARCH_DISPLAY_CAP).toLocaleString()}${n >= RESEARCH_DISPLAY_CAP ? '+' : ''} papers`;
}

/** The offsets the paging bar offers: previous (or null) and next (or null). */
export function researchPageOffsets(total, offset, pageSize = 20) {
  const reachable = Math.min(Number(total) || 0, RESEARCH_DISPLAY_CAP);
  return {
    prev: offset > 0 ? Math.max(0, offset - pageSize) : null,
    next: offset + pageSize < reachable ? offset + pageSize : null,
  };
}

export function researchReadingListItem(entry, source) {
  const pdf = pdfAddress(entry);
  const landing = landingAddress(entry);
  return {
    source,
    id: entry?.id || landing || pdf || entry?.doiUrl || undefined,
    title: entry?.title ?? '',
    authors: Array.isArray(entry?.authors) ? [...entry.authors] : [],
    year: entryYear(entry),
    venue: entry?.venue || '',
    pdfUrl: pdf,
    absUrl: landing,
    cover: undefined,
  };
}
