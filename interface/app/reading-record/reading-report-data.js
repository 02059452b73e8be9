// The figures of the reading progress report, worked out from the library records, the books'
// stored texts and the stored reading sessions. Pure apart from the analysis engine it is handed.

export const WORDS_PER_MINUTE = 250;
export const THEME_TEXT_LIMIT = 80000;
export const MIN_THEME_TEXT = 200;
export const MIN_THEME_WEIGHT = 0.02;
export const THEMES_SHOWN = 20;
export const THEME_WORDS_SHOWN = 5;
export const SESSION_DAYS_CHARTED = 14;

export const THEME_RGB = Object.freeze({
  'Power & Authority': [130, 60, 60],
  'Love & Desire': [184, 80, 120],
  'Death & Mortality': [80, 80, 80],
  'War & Conflict': [160, 90, 40],
  'Nature & Environment': [50, 130, 80],
  'Knowledge & Truth': [60, 100, 160],
  'Freedom & Oppression': [130, 50, 130],
  'Identity & Self': [90, 70, 150],
  'Society & Class': [100, 80, 40],
  'Time & Memory': [60, 120, 140],
  'Religion & Faith': [140, 100, 40],
  'Technology & Progress': [42, 125, 111],
  'Family & Kinship': [160, 90, 60],
  'Fear & Anxiety': [100, 60, 100],
});
export const OTHER_THEME_RGB = Object.freeze([100, 100, 100]);

export const BLOCK_COLOURS = Object.freeze([
  [26, 58, 92],
  [107, 26, 26],
  [26, 74, 42],
  [74, 58, 26],
  [58, 26, 92],
  [26, 58, 74],
  [92, 58, 26],
  [26, 26, 58],
]);

const num = (value) => (Number.isFinite(Number(value)) ? Number(value) : 0);
const plural = (n, word) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function themeColour(theme) {
  return THEME_RGB[theme] ?? OTHER_THEME_RGB;
}

/** How far a record was read: last page ÷ page count (0 pages count as 1), between 0 and 1. */
export function cappedProgress(record) {
  const total = num(record?.totalPages) || 1;
  return Math.min(1, Math.max(0, num(record?.lastPage) / total));
}

/** "45m" below an hour, else whole hours rounded: 90 minutes are "2h". */
export function readingTimeText(minutes) {
  return minutes >= 60 ? `${Math.round(minutes / 60)}h` : `${minutes}m`;
}

export function librarySubtitle(records) {
  return `${plural(records.length, 'book')} in your library`;
}

/** The four headline figures: books, started, average progress, estimated reading time. */
export function readingFigures(records) {
  const n = records.length;
  const started = records.filter((r) => num(r.lastPage) > 1).length;
  const mean = n ? records.reduce((sum, r) => sum + cappedProgress(r), 0) / n : 0;
  const minutes = Math.round(records.reduce((sum, r) => sum + num(r.wordCount), 0) / WORDS_PER_MINUTE);
  return [
    { label: 'Books in library', value: String(n) },
    { label: 'Started reading', value: String(started) },
    { label: 'Avg progress', value: `${Math.round(mean * 100)}%` },
    { label: 'Est. reading time', value: readingTimeText(minutes) },
  ];
}

/**
 * The reader's themes across the library: each book's themes weighted by how far it was read.
 * `readText(id)` gives a book's stored text; `engine` = { tokenize, lemmatize, extractThemes }.
 * Returns { themes: [{ theme, total, books, words }], analysed }.
 */
export function scoreLibraryThemes(records, readText, engine) {
  const tally = new Map();
  let analysed = 0;
  for (const record of records) {
    try {
      const text = readText(record.id);
      if (typeof text !== 'string' || text.length < MIN_THEME_TEXT) continue;
      const weight = cappedProgress(record);
      if (weight < MIN_THEME_WEIGHT) continue;
      const tokens = engine.tokenize(text.slice(0, THEME_TEXT_LIMIT));
      const lemmas = tokens.map((token) => engine.lemmatize(token));
      for (const found of engine.extractThemes(tokens, lemmas)) {
        const entry = tally.get(found.theme) ?? { theme: found.theme, total: 0, books: 0, words: new Map() };
        tally.set(found.theme, entry);
        entry.total += found.score * weight;
        entry.books += 1;
        for (const { word, count } of found.words ?? []) entry.words.set(word, (entry.words.get(word) ?? 0) + count);
      }
      analysed += 1;
    } catch (err) {
      console.warn('a book was left out of the theme profile:', err);
    }
  }
  const themes = [...tally.values()]
    .sort((a, b) => b.total - a.total)
    .slice(0, THEMES_SHOWN)
    .map((entry) => ({
      ...entry,
      words: [...entry.words]
        .sort((a, b) => b[1] - a[1])
        .slice(0, THEME_WORDS_SHOWN)
        .map(([word]) => word),
    }));
  return { themes, analysed };
}

/** A record's colour block: a hash of its id (else file name) picks one of the eight colours. */
export function blockColour(record) {
  const key = String(record?.id || record?.name || '');
  let h = 0;
  for (let i = 0; i < key.length; i += 1) h = (31 * h + key.charCodeAt(i)) | 0;
  return BLOCK_COLOURS[Math.abs(h) % BLOCK_COLOURS.length];
}

export function shortDate(ms) {
  return new Date(ms).toLocaleDateString('en-AU', { day: 'numeric', month: 'short', year: 'numeric' });
}

/** The detail line of a book row: type, words and when it was last read. */
export function bookDetail(record, locale) {
  const words = num(record.wordCount) > 0 ? `${num(record.wordCount).toLocaleString(locale)} words` : '';
  const last = num(record.lastOpened) ? `Last read ${shortDate(num(record.lastOpened))}` : 'Not opened';
  return `${String(record.fileType ?? '').toUpperCase()}  ·  ${words}  ·  ${last}`;
}

/** The book rows: newest opened first (equal times keep library order). */
export function bookRows(records, locale) {
  return records
    .map((record, index) => ({ record, index }))
    .sort((a, b) => num(b.record.lastOpened) - num(a.record.lastOpened) || a.index - b.index)
    .map(({ record }) => ({
      record,
      title: record.title || record.name || '',
      detail: bookDetail(record, locale),
      progress: cappedProgress(record),
      colour: blockColour(record),
    }));
}

/** A local calendar day as "YYYY-MM-DD". */
export function dayKey(ms) {
  const d = new Date(ms);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

function dayStart(key) {
  const [y, m, d] = key.split('-').map(Number);
  return new Date(y, m - 1, d).getTime();
}

/** "1h 5m" from an hour on, else "N min". */
export function durationText(minutes) {
  return minutes >= 60 ? `${Math.floor(minutes / 60)}h ${minutes % 60}m` : `${minutes} min`;
}

/**
 * The reading sessions summed up: overall, per book (most minutes first, then most sessions, then
 * most recent) and per local day (newest first). A session's book is named by the library record of
 * its key (record id or file name), else by the title it was stored with.
 */
export function sessionTotals(sessions, records = []) {
  const titles = new Map();
  for (const record of records) {
    if (!record) continue;
    const title = record.title || record.name;
    if (record.name && !titles.has(record.name)) titles.set(record.name, title);
    if (record.id) titles.set(record.id, title);
  }
  const books = new Map();
  const days = new Map();
  const overall = { sessions: 0, minutes: 0, pages: 0 };
  const add = (entry, session) => {
    entry.sessions += 1;
    entry.minutes += Math.max(0, num(session.duration));
    entry.pages += Math.max(0, num(session.pages));
  };
  for (const session of sessions ?? []) {
    if (!session || !Number.isFinite(Number(session.date))) continue;
    const key = String(session.bookKey ?? '');
    if (!books.has(key)) {
      books.set(key, { key, title: titles.get(key) || session.bookTitle || key || 'Unknown book', sessions: 0, minutes: 0, pages: 0, last: 0 });
    }
    const book = books.get(key);
    book.last = Math.max(book.last, num(session.date));
    const day = dayKey(num(session.date));
    if (!days.has(day)) days.set(day, { day, date: dayStart(day), sessions: 0, minutes: 0, pages: 0 });
    add(book, session);
    add(days.get(day), session);
    add(overall, session);
  }
  const perBook = [...books.values()].sort((a, b) => b.minutes - a.minutes || b.sessions - a.sessions || b.last - a.last);
  const perDay = [...days.values()].sort((a, b) => b.date - a.date);
  return { ...overall, perBook, perDay };
}

/** The `count` calendar days up to and including the newest reading day, oldest first, zeros filled. */
export function chartDays(perDay, count = SESSION_DAYS_CHARTED) {
  if (!perDay.length) return [];
  const byDay = new Map(perDay.map((entry) => [entry.day, entry]));
  const newest = new Date(perDay[0].date);
  const out = [];
  for (let back = count - 1; back >= 0; back -= 1) {
    const date = new Date(newest.getFullYear(), newest.getMonth(), newest.getDate() - back).getTime();
    const day = dayKey(date);
    out.push(byDay.get(day) ?? { day, date, sessions: 0, minutes: 0, pages: 0 });
  }
  return out;
}

export function sessionSummary(totals) {
  return `${plural(totals.sessions, 'session')}  ·  ${durationText(totals.minutes)} read  ·  ${plural(totals.pages, 'page')} turned`;
}
