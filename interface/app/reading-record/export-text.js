// The annotation export's texts: the highlights, notes and bookmarks of the open book as Markdown,
// plain text or CSV. Pure: the caller hands in the records, the labels, the title and the analysis
// result, so the same rules serve the dialog and the tests.
import { cleanFileName } from '../shell/text.js';
import { HIGHLIGHT_COLORS, inOpenScope } from '../annotations/records.js';

export const EXPORT_FORMATS = Object.freeze(['md', 'txt', 'csv']);
export const EXPORT_EXTENSIONS = Object.freeze({ md: 'md', txt: 'txt', csv: 'csv' });
export const CSV_HEADER = 'Type,Category,Page,Text,Note,Tags,Date';

/**
 * The records the export of the open book holds: those without a book key, those of the open book's
 * key, and every record when no key is known. List order is kept.
 */
export function exportSet(highlights, bookmarks, key) {
  const inScope = (record) => inOpenScope(record, key);
  return {
    highlights: (Array.isArray(highlights) ? highlights : []).filter(inScope),
    bookmarks: (Array.isArray(bookmarks) ? bookmarks : []).filter(inScope),
  };
}

/** The book title of the export text. */
export function exportTitle(s) {
  return s.bookTitle || cleanFileName(s.fileName || 'Unknown');
}

/** The date part of an ISO time in the locale's short form; nothing for a missing or bad time. */
export function exportDate(ts, locale) {
  if (!ts) return '';
  const date = new Date(ts);
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleDateString(locale);
}

const grouped = (n, locale) => Number(n ?? 0).toLocaleString(locale);
const percent = (fraction) => `${(Number(fraction ?? 0) * 100).toFixed(1)}%`;
const tagList = (record) => (Array.isArray(record.tags) ? record.tags.filter((t) => typeof t === 'string' && t) : []);
const textOf = (value) => (value === null || value === undefined ? '' : String(value));
const lines = (text) => textOf(text).replace(/\r\n?/g, '\n').split('\n');

/**
 * User text made safe for Markdown: what a Markdown renderer would read as markup is escaped with a
 * backslash, so it shows as the characters typed and makes no link, picture, emphasis, code, table
 * or struck text — brackets, emphasis and code marks, pipes and tildes, the start of an HTML tag,
 * comment or declaration, a character reference, the marks of a bare web or mail address, and at
 * the start of a line a heading, quote, list or rule mark. Everything else stays as written, to keep
 * the export readable.
 */
export function markdownText(value) {
  return textOf(value)
    .replace(/[\\`*_[\]|~]/g, '\\$&')
    .replace(/<(?=[A-Za-z/!?])/g, '\\<')
    .replace(/&(?=#?[A-Za-z0-9]+;)/g, '\\&')
    .replace(/^([ \t]*)([#>+=-])/gm, '$1\\$2')
    .replace(/^([ \t]*\d+)([.)])/gm, '$1\\$2')
    // Bare addresses, which Markdown renderers turn into links of their own.
    .replace(/:(?=\/\/)/g, '\\:')
    .replace(/\b(www)\./gi, '$1\\.')
    .replace(/@/g, '\\@');
}

/** Text as quoted lines: every line of it starts with the quote mark, so a line break stays inside. */
function quoted(first, text) {
  const [head, ...rest] = lines(markdownText(text));
  return [`> ${first}${head}`, ...rest.map((line) => `> ${line}`)];
}

// A spreadsheet reads a cell that starts with one of these as a formula (which can fetch addresses
// or run commands); a leading apostrophe makes it plain text, as the usual CSV-injection advice says.
const FORMULA_START = /^[=+\-@\t\r]/;

/**
 * One CSV field: enclosed in double quotes, each double quote inside doubled, and a text that a
 * spreadsheet would take for a formula led by an apostrophe.
 */
export function csvField(value) {
  const text = textOf(value);
  const safe = FORMULA_START.test(text) ? `'${text}` : text;
  return `"${safe.replace(/"/g, '""')}"`;
}

/** A page as it stands when it is a whole number; anything else (from a backup) as a safe field. */
function csvPage(page) {
  const text = textOf(page);
  return /^\d{1,9}$/.test(text) ? text : csvField(text);
}

function byColour(highlights) {
  const groups = new Map(HIGHLIGHT_COLORS.map((color) => [color, []]));
  for (const record of highlights) groups.get(record.color)?.push(record);
  return [...groups].filter(([, records]) => records.length > 0);
}

function markdownStatistics(nlp, locale) {
  const rows = [
    ['Words', grouped(nlp.totalTokens, locale)],
    ['Unique words', grouped(nlp.uniqueWords, locale)],
    ['Lexical density', percent(nlp.ld)],
    ['Type-token ratio', textOf(nlp.ttr)],
    ['Grade level', textOf(nlp.fkGrade)],
  ];
  return ['## Reading statistics', '| Metric | Value |', '|---|---|', ...rows.map(([label, value]) => `| ${label} | ${value} |`), ''];
}

function buildMarkdown({ title, highlights, bookmarks, labels, nlp, locale }) {
  const out = [`# ${markdownText(title)} — Annotations`, ''];
  if (nlp) out.push(...markdownStatistics(nlp, locale));
  if (highlights.length) {
    out.push('## Highlights & Notes', '');
    for (const [color, records] of byColour(highlights)) {
      out.push(`### ${markdownText(labels[color] || color)}`, '');
      for (const record of records) {
        const tags = tagList(record);
        const tagPart = tags.length ? ` · ${markdownText(tags.join(', '))}` : '';
        out.push(...quoted('', record.text), '> ', `> *p.${textOf(record.page)} · ${exportDate(record.ts, locale)}${tagPart}*`);
        if (textOf(record.note)) out.push('> ', ...quoted('📝 ', record.note));
        out.push('');
      }
    }
  }
  if (bookmarks.length) {
    out.push('## Bookmarks', '');
    for (const record of bookmarks) out.push(`- **p.${textOf(record.page)}** — ${markdownText(lines(record.label).join(' '))}`);
  }
  return out;
}

function buildPlainText({ title, highlights, bookmarks, labels, nlp, locale }) {
  const out = [`${title} — Annotations`, '='.repeat(Array.from(title).length + 15), ''];
  if (nlp) {
    out.push(
      'READING STATISTICS',
      `  Words: ${grouped(nlp.totalTokens, locale)}  |  Unique: ${grouped(nlp.uniqueWords, locale)}`,
      `  Grade level: ${textOf(nlp.fkGrade)}  |  Lexical density: ${percent(nlp.ld)}`,
      '',
    );
  }
  if (highlights.length) {
    out.push('HIGHLIGHTS & NOTES', '');
    for (const [color, records] of byColour(highlights)) {
      const label = labels[color] || color;
      out.push(`— ${label.toUpperCase()} —`, '');
      for (const record of records) {
        const tags = tagList(record);
        out.push(`"${textOf(record.text)}"`, `  p.${textOf(record.page)} · ${label} · ${exportDate(record.ts, locale)}${tags.length ? ` · ${tags.join(', ')}` : ''}`);
        if (textOf(record.note)) out.push(`  Note: ${textOf(record.note)}`);
        out.push('');
      }
    }
  }
  if (bookmarks.length) {
    out.push('BOOKMARKS', '');
    for (const record of bookmarks) out.push(`  p.${textOf(record.page)} — ${textOf(record.label)}`);
  }
  return out;
}

function buildCsv({ highlights, bookmarks, labels, locale }) {
  const out = [CSV_HEADER];
  for (const record of highlights) {
    const fields = [
      csvField(labels[record.color] || record.color),
      csvPage(record.page),
      csvField(record.text),
      csvField(record.note),
      csvField(tagList(record).join('; ')),
      csvField(exportDate(record.ts, locale)),
    ];
    out.push(['Highlight', ...fields].join(','));
  }
  for (const record of bookmarks) {
    out.push(['Bookmark', csvField(''), csvPage(record.page), csvField(record.label), csvField(''), csvField(''), csvField('')].join(','));
  }
  return out;
}

const BUILDERS = { md: buildMarkdown, txt: buildPlainText, csv: buildCsv };

/**
 * The export text in `fmt` ("md", "txt" or "csv"). `input`: { title, highlights, bookmarks (the
 * export set), labels (colour → label), nlp (the analysis result or null), locale }.
 */
export function exportText(fmt, input) {
  const build = BUILDERS[fmt] ?? BUILDERS.md;
  const lines = build({ labels: {}, nlp: null, highlights: [], bookmarks: [], ...input, title: textOf(input.title) });
  return lines.map((line) => `${line}\n`).join('');
}

/** The download's file name: the title's letters and digits, every other character a "-". */
export function exportFileName(s, fmt) {
  const title = s.bookTitle || cleanFileName(s.fileName || 'annotations') || 'annotations';
  return `${title.replace(/[^A-Za-z0-9]/g, '-').toLowerCase()}-annotations.${EXPORT_EXTENSIONS[fmt] ?? 'md'}`;
}

/** The dialog's title: "Export — " and the book title, cut to 33 characters and "…" beyond 35. */
export function exportDialogTitle(s) {
  const title = s.bookTitle || cleanFileName(s.fileName || 'book') || 'book';
  const chars = Array.from(title);
  return `Export — ${chars.length > 35 ? `${chars.slice(0, 33).join('')}…` : title}`;
}
