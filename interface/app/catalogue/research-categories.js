// The Research tab's eight categories: pill label, the preprint service's archive and the works
// index's query part ("search=" and its words, or the newest-first order for the recent list).
export const RESEARCH_CATEGORIES = Object.freeze([
  { key: 'recent', label: '★ Recent', archive: '', works: 'sort=publication_date:desc' },
  { key: 'cs', label: 'Computer Science', archive: 'cs', works: 'search=computer science artificial intelligence' },
  { key: 'math', label: 'Mathematics', archive: 'math', works: 'search=mathematics algebra geometry' },
  { key: 'physics', label: 'Physics', archive: 'physics', works: 'search=physics quantum mechanics' },
  { key: 'econ', label: 'Economics', archive: 'econ', works: 'search=economics macroeconomics finance' },
  { key: 'q-bio', label: 'Biology', archive: 'q-bio', works: 'search=biology genetics neuroscience' },
  { key: 'stat', label: 'Statistics', archive: 'stat', works: 'search=statistics machine learning data' },
  { key: 'eess', label: 'Engineering', archive: 'eess', works: 'search=electrical engineering signal processing' },
]);

export const ARXIV_CATEGORIES = Object.freeze(Object.fromEntries(RESEARCH_CATEGORIES.map((c) => [c.key, c.archive])));
export const OPENALEX_TOPICS = Object.freeze(Object.fromEntries(RESEARCH_CATEGORIES.map((c) => [c.key, c.works])));

export const RESEARCH_PAGE_SIZE = 20;
