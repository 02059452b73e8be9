// The shareable book bundle (`.tvb`): one ZIP holding the book, the sender's annotations of it,
// the analysis results, the book's subject tags, a manifest and a readable summary. This module
// builds the contents of each entry from plain values; it touches neither the page nor storage.

import { bookId } from '../library/identity.js';

export const TVB_FORMAT_VERSION = 1;
export const EXPORTED_BY_ANNOTATIONS = 'Tavro Reader';
export const EXPORTED_BY_MANIFEST = 'Tavro Reader v1';
export const DEFAULT_BOOK_SUFFIX = 'epub';
export const ZIP_MEDIA_TYPE = 'application/zip';
export const DEFLATE_LEVEL = 6;
export const DEFLATE_OPTIONS = Object.freeze({ compression: 'DEFLATE', compressionOptions: Object.freeze({ level: DEFLATE_LEVEL }) });
export const ENTRY_NAMES = Object.freeze({
  annotations: 'annotations.json',
  analysis: 'analysis.json',
  subjects: 'subjects.json',
  manifest: 'manifest.json',
  readme: 'README.md',
});
export const MAX_BUNDLE_SUBJECTS = 5;
export const MAX_TOP_WORDS = 100;
export const README_WORDS_PER_MINUTE = 250;
export const DOWNLOAD_NAME_LENGTH = 40;

// The members of the analysis result a bundle carries, in the order written.
const NLP_MEMBERS = Object.freeze([
  'totalTokens', 'uniqueWords', 'sentences', 'ttr', 'ld', 'fkGrade', 'fleschEase', 'hapax',
  'themes', 'focusAreas', 'entities', 'topWords', 'chapterNLP',
]);

/** The four JSON entries are pretty-printed with two spaces. */
export function jsonText(value) {
  return JSON.stringify(value, null, 2);
}

/** The book entry's name: "book." and the reader's document kind ("epub" when none is set). */
export function bookEntryName(fileType) {
  return `book.${fileType || DEFAULT_BOOK_SUFFIX}`;
}

/**
 * The keys under which this book's annotations may be stored: its current annotation key, its
 * library id, its content fingerprint and its name-and-size id. Empty ones are left out.
 */
export function bookKeysOf({ currentKey, libId, contentHash, fileName, size }) {
  const keys = [currentKey, libId, contentHash, bookId(fileName, size || 0)];
  return [...new Set(keys.filter((key) => typeof key === 'string' && key !== ''))];
}

/** Records without a key travel with every book; the others only under one of the book's keys. */
export function selectBookRecords(records, keys) {
  const wanted = new Set(keys);
  return (Array.isArray(records) ? records : []).filter(
    (record) => record && typeof record === 'object' && (!record.bookKey || wanted.has(record.bookKey)),
  );
}

export function buildAnnotationsEntry({ highlights, bookmarks, hlLabels, hlStyle }, now = new Date()) {
  return {
    version: TVB_FORMAT_VERSION,
    highlights,
    bookmarks,
    hlLabels,
    hlStyle,
    exportedAt: now.toISOString(),
    exportedBy: EXPORTED_BY_ANNOTATIONS,
  };
}

/** The analysis result's members a bundle carries, in order; null without a result. */
export function bundleNlp(nlp) {
  if (!nlp || typeof nlp !== 'object') return null;
  const out = {};
  for (const member of NLP_MEMBERS) {
    const value = nlp[member];
    out[member] = member === 'topWords' && Array.isArray(value) ? value.slice(0, MAX_TOP_WORDS) : value;
  }
  return out;
}

/** One {title, href?} per chapter: the texts themselves stay home. */
export function chapterOutline(chapters) {
  return (Array.isArray(chapters) ? chapters : []).map((chapter) => {
    const entry = { title: chapter?.title ?? '' };
    if (chapter?.href) entry.href = chapter.href;
    return entry;
  });
}

export function buildAnalysisEntry({ nlp, chapters }, now = new Date()) {
  return {
    version: TVB_FORMAT_VERSION,
    nlp: bundleNlp(nlp),
    chapterTexts: chapterOutline(chapters),
    exportedAt: now.toISOString(),
  };
}

/** A record's subject tags as a bundle carries them: text only, at most five. */
export function bundleSubjectsOf(record) {
  const list = Array.isArray(record?.subjects) ? record.subjects : [];
  return list.filter((name) => typeof name === 'string').slice(0, MAX_BUNDLE_SUBJECTS);
}

export function buildManifest(book, counts, now = new Date()) {
  return {
    _tvb: true,
    version: TVB_FORMAT_VERSION,
    title: book.title,
    fileName: book.fileName,
    fileType: book.fileType,
    fileSize: book.fileSize,
    contentHash: book.contentHash ?? null,
    wordCount: book.wordCount || 0,
    totalPages: book.totalPages || 0,
    lastPage: book.lastPage || 1,
    exportedAt: now.toISOString(),
    exportedBy: EXPORTED_BY_MANIFEST,
    highlights: counts.highlights,
    bookmarks: counts.bookmarks,
    subjects: counts.subjects,
  };
}

function highlightLines(highlights, labels) {
  const groups = new Map();
  for (const record of highlights) {
    const color = String(record.color ?? '');
    if (!groups.has(color)) groups.set(color, []);
    groups.get(color).push(record);
  }
  const lines = ['## Highlights', ''];
  for (const [color, records] of groups) {
    const label = Object.hasOwn(labels ?? {}, color) && labels[color] ? labels[color] : color;
    lines.push(`### ${label}`, '');
    for (const record of records) {
      lines.push(`> ${record.text ?? ''}`);
      if (record.note) lines.push('', `*Note: ${record.note}*`);
      lines.push('', `— p.${record.page ?? ''}`, '');
    }
  }
  return lines;
}

/**
 * The README: title, export date, book facts, annotation counts, the highlights by colour (in the
 * order each colour first occurs), the themes and the subjects. `formatDate` and `formatNumber`
 * carry the user's locale.
 */
export function buildReadme({ manifest, highlights, bookmarks, labels, nlp, subjects }, {
  now = new Date(),
  formatDate = (date) => date.toLocaleDateString(),
  formatNumber = (n) => n.toLocaleString(),
} = {}) {
  const words = manifest.wordCount || 0;
  const lines = [`# ${manifest.title}`, '', `**Exported from Tavro Reader** on ${formatDate(now)}`, ''];
  lines.push('## Book info', `- File: ${manifest.fileName}`, `- Words: ${formatNumber(words)}`);
  if (words !== 0) lines.push(`- Reading time: ~${Math.round(words / README_WORDS_PER_MINUTE)} minutes`);
  if (nlp?.fkGrade) lines.push(`- Reading level: Grade ${nlp.fkGrade}`);
  lines.push('', '## Annotations', `- Highlights: ${highlights.length}`, `- Bookmarks: ${bookmarks.length}`, '');
  if (highlights.length) lines.push(...highlightLines(highlights, labels));
  const themes = Array.isArray(nlp?.themes) ? nlp.themes : [];
  if (themes.length) {
    lines.push('## Themes', '');
    for (const theme of themes) lines.push(`- **${theme.theme}** (${Math.round((theme.strength ?? 0) * 100)}%)`);
    lines.push('');
  }
  if (subjects.length) lines.push('## Subjects', '', subjects.join(' · '));
  return lines.join('\n');
}

/** The download's name: one hyphen per character that is not an ASCII letter or digit. */
export function bundleDownloadBase(title) {
  const base = String(title ?? '')
    .replace(/[^A-Za-z0-9]/gu, '-')
    .toLowerCase();
  return Array.from(base).slice(0, DOWNLOAD_NAME_LENGTH).join('') || 'book';
}

/**
 * The archive's entries in their order: [name, content]. The book's bytes go in unchanged; each
 * JSON entry's `exportedAt` is the time its own entry was made.
 */
export function buildBundleEntries(book, { highlights, bookmarks, hlLabels, hlStyle, nlp, chapters, subjects }, clock = () => new Date()) {
  const entries = [[bookEntryName(book.fileType), book.bytes]];
  entries.push([ENTRY_NAMES.annotations, jsonText(buildAnnotationsEntry({ highlights, bookmarks, hlLabels, hlStyle }, clock()))]);
  entries.push([ENTRY_NAMES.analysis, jsonText(buildAnalysisEntry({ nlp, chapters }, clock()))]);
  entries.push([ENTRY_NAMES.subjects, jsonText({ subjects })]);
  const manifest = buildManifest(
    { ...book, fileType: book.fileType || DEFAULT_BOOK_SUFFIX, fileSize: book.bytes.byteLength ?? book.bytes.length, wordCount: nlp?.totalTokens ?? 0 },
    { highlights: highlights.length, bookmarks: bookmarks.length, subjects },
    clock(),
  );
  entries.push([ENTRY_NAMES.manifest, jsonText(manifest)]);
  entries.push([ENTRY_NAMES.readme, buildReadme({ manifest, highlights, bookmarks, labels: hlLabels, nlp, subjects }, { now: clock() })]);
  return { entries, manifest };
}

/** The ZIP of the entries, every one DEFLATE level 6, as `type` ("blob", "uint8array"…). */
export function zipBundle(entries, JSZip, type = 'blob') {
  const zip = new JSZip();
  for (const [name, content] of entries) zip.file(name, content, { ...DEFLATE_OPTIONS, binary: typeof content !== 'string' });
  return zip.generateAsync({ type, mimeType: ZIP_MEDIA_TYPE, ...DEFLATE_OPTIONS });
}
