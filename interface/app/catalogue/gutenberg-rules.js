// The catalogue's answers turned into what the cards and the library show: request addresses,
// subject labels, author lines, download counts, format addresses, the metadata a downloaded
// book carries into its record and the reading-list item of a card. No DOM here.
import { GUTENDEX_BASE, isWebAddress } from './addresses.js';

export const GB_TOPIC_PILLS = Object.freeze([
  ['Fiction', 'fiction'],
  ['Philosophy', 'philosophy'],
  ['History', 'history'],
  ['Science', 'science'],
  ['Economics', 'economics'],
  ['Poetry', 'poetry'],
  ['Psychology', 'psychology'],
]);

export function gbPopularUrl(base = GUTENDEX_BASE) {
  return `${base}?sort=popular&languages=en`;
}

export function gbTopicUrl(topic, base = GUTENDEX_BASE) {
  return `${base}?topic=${encodeURIComponent(topic)}&languages=en&sort=popular`;
}

export function gbSearchUrl(query, base = GUTENDEX_BASE) {
  return `${base}?search=${encodeURIComponent(query)}&languages=en`;
}

/** Heading phrases (matched case-insensitively inside one heading) and the label they give. */
export const GB_SUBJECT_RULES = Object.freeze([
  [['detective', 'mystery', 'crime fiction'], 'Crime & Mystery'],
  [['science fiction'], 'Science Fiction'],
  [['love stories', 'romance'], 'Romance'],
  [['historical fiction'], 'Historical Fiction'],
  [['adventure'], 'Adventure'],
  [['philosophy'], 'Philosophy 101'],
  [['economics', 'political economy'], 'Economics 101'],
  [['psychology', 'psychiatry'], 'Psychology 101'],
  [['history'], 'Modern History'],
  [['biology', 'natural history'], 'Biology 101'],
  [['physics', 'astronomy'], 'Physics 101'],
  [['mathematics'], 'Mathematics'],
  [['ethics', 'moral'], 'Ethics & Morality'],
  [['political science', 'politics'], 'Political Science'],
  [['sociology'], 'Sociology'],
  [['poetry'], 'Poetry & Verse'],
  [['religion', 'christianity', 'bible'], 'Religious Studies'],
  [['travel'], 'Geography'],
  [['children', 'juvenile'], "Children's"],
  [['war'], 'War & Conflict'],
  [['satire'], 'Literature & Fiction'],
]);

const FALLBACK_LABEL_LIMIT = 30;

const NATURAL_HISTORY = 'natural history';
const HISTORY_LABEL = 'Modern History';
const BIOLOGY_LABEL = 'Biology 101';

function labelOf(heading) {
  const lower = heading.toLowerCase();
  for (const [phrases, label] of GB_SUBJECT_RULES) {
    // "Natural history" is biology, not history: the biology rule takes it just before the history
    // rule is tried, while every earlier rule ("Philosophy of natural history") still comes first.
    if (label === HISTORY_LABEL && lower.includes(NATURAL_HISTORY)) return BIOLOGY_LABEL;
    if (phrases.some((phrase) => lower.includes(phrase))) return label;
  }
  return null;
}

/** Short labels for the catalogue's subject headings: each once, in order of first appearance. */
export function parseGbSubjects(rawSubjects) {
  const headings = Array.isArray(rawSubjects) ? rawSubjects.filter((h) => typeof h === 'string') : [];
  const labels = [];
  for (const heading of headings) {
    const label = labelOf(heading);
    if (label && !labels.includes(label)) labels.push(label);
  }
  if (labels.length === 0 && headings.length > 0) {
    const first = headings[0].split(' -- ')[0].trim();
    if (first && first.length < FALLBACK_LABEL_LIMIT) labels.push(first);
  }
  return labels;
}

/** "Austen, Jane" → "Jane Austen"; a name that does not split into exactly two parts stays. */
export function givenNameFirst(name) {
  const text = typeof name === 'string' ? name : '';
  const parts = text.split(', ');
  return parts.length === 2 ? `${parts[1]} ${parts[0]}` : text;
}

function authorList(book) {
  return Array.isArray(book?.authors) ? book.authors.filter((a) => a && typeof a === 'object') : [];
}

/** The authors' names, given name first, joined by ", " (no life dates). */
export function gbAuthorNames(book) {
  return authorList(book)
    .map((a) => givenNameFirst(a.name))
    .filter(Boolean)
    .join(', ');
}

/** The card's author line: the names, then the first author's life dates when a birth year is known. */
export function gbAuthorLine(book) {
  const names = gbAuthorNames(book);
  const first = authorList(book)[0];
  if (first && first.birth_year !== undefined && first.birth_year !== null && first.birth_year !== '') {
    const death = first.death_year === undefined || first.death_year === null ? '' : first.death_year;
    return `${names} (${first.birth_year}–${death})`;
  }
  return names;
}

/** "84k" above 1,000 downloads, else the count itself; '' for none. */
export function formatDownloadCount(count) {
  const n = Number(count) || 0;
  if (n === 0) return '';
  return n > 1000 ? `${Math.round(n / 1000)}k` : String(n);
}

function formatEntry(book, type) {
  const value = book?.formats && typeof book.formats === 'object' ? book.formats[type] : undefined;
  return isWebAddress(value) ? value : '';
}

export function gbEpubUrl(book) {
  return formatEntry(book, 'application/epub+zip');
}

/** UTF-8 text, else US-ASCII text, else the first other plain-text entry in the answer's order. */
export function gbTextUrl(book) {
  const direct = formatEntry(book, 'text/plain; charset=utf-8') || formatEntry(book, 'text/plain; charset=us-ascii');
  if (direct) return direct;
  const formats = book?.formats && typeof book.formats === 'object' ? book.formats : {};
  const type = Object.keys(formats).find((key) => key.startsWith('text/plain') && isWebAddress(formats[key]));
  return type ? formats[type] : '';
}

export function gbCoverUrl(book) {
  return formatEntry(book, 'image/jpeg') || formatEntry(book, 'image/png');
}

function catalogueNumber(book) {
  return Number.isInteger(book?.id) ? book.id : 0;
}

/** What a downloaded catalogue book carries into its library record (`CatalogueMeta`). */
export function catalogueMeta(book) {
  return {
    title: typeof book?.title === 'string' ? book.title : '',
    author: gbAuthorNames(book),
    gutId: catalogueNumber(book),
    subjects: parseGbSubjects(book?.subjects).slice(0, 5),
    cover: formatEntry(book, 'image/jpeg'),
  };
}

/** The card's reading-list item. */
export function gbReadingListItem(book) {
  const id = catalogueNumber(book);
  const first = authorList(book)[0];
  const epubUrl = gbEpubUrl(book);
  return {
    source: 'gutenberg',
    id: id ? `gb-${id}` : undefined,
    title: typeof book?.title === 'string' ? book.title : '',
    authors: authorList(book).map((a) => (typeof a.name === 'string' ? a.name : '')).filter(Boolean),
    year: first?.birth_year ?? '',
    venue: '',
    url: epubUrl || gbTextUrl(book),
    epubUrl,
    cover: gbCoverUrl(book),
  };
}
