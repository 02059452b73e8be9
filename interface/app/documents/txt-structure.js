// The structure guessed from a plain text: its title from the first line, its chapters from
// heading lines, or fixed 3,000-word sections when the text has no usable headings. The DOCX
// loader shares the section cut and adds its own heading-based slicing.

const TITLE_MIN_EXCLUSIVE = 2;
const TITLE_MAX_EXCLUSIVE = 100;
const HEADING_TITLE_LIMIT = 60;
const DOCX_HEADING_TITLE_LIMIT = 80;
export const SECTION_WORDS = 3000;

/**
 * The heading lines of a plain text. The pattern is deliberately simple and keeps its known
 * quirks: "chapter", "part" and "section" match only in lower case (so ordinary prose lines such
 * as "part of the house…" count, while "Chapter 1" does not), and the all-capitals alternative
 * takes whitespace, line breaks included, so capital lines separated by blank lines join into one
 * heading.
 */
export const TXT_HEADING_SOURCE = String.raw`^(chapter\s+\w+[^\n]*|part\s+\w+[^\n]*|section\s+\d+[^\n]*|\d+\.\s+[A-Z][^\n]{3,60}|[A-Z][A-Z\s]{4,40}(?:\n|$))`;

/** A fresh global, multi-line, case-sensitive heading pattern (it carries search state). */
export function txtHeadingPattern() {
  return new RegExp(TXT_HEADING_SOURCE, 'gm');
}

/**
 * The book title from the first non-empty line, or null when that line does not look like a
 * title (2 characters or fewer, 100 or more, or ending in a full stop).
 */
export function guessTxtTitle(text) {
  const first = firstNonEmptyLine(String(text ?? ''));
  if (first === undefined) return null;
  if (first.length <= TITLE_MIN_EXCLUSIVE || first.length >= TITLE_MAX_EXCLUSIVE) return null;
  if (first.endsWith('.')) return null;
  return first;
}

/** The first line (lines end at "\n") that is not empty once trimmed, trimmed; read no further. */
function firstNonEmptyLine(text) {
  for (let start = 0; start <= text.length; ) {
    const newline = text.indexOf('\n', start);
    const end = newline < 0 ? text.length : newline;
    const line = text.slice(start, end).trim();
    if (line !== '') return line;
    if (newline < 0) return undefined;
    start = newline + 1;
  }
  return undefined;
}

/** Every heading of the text, in order: { title, pos } with pos the match's start offset. */
export function findTxtHeadings(text) {
  const headings = [];
  // One pass of the pattern; matches never overlap because the search resumes at each end.
  for (const match of String(text ?? '').matchAll(txtHeadingPattern())) {
    headings.push({ title: match[0].trim().slice(0, HEADING_TITLE_LIMIT), pos: match.index });
  }
  return headings;
}

/**
 * The words of the text split at whitespace runs, with the offset where each begins. A text that
 * starts (or ends) with whitespace yields an empty word there, as a plain split does.
 */
function wordsWithOffsets(text) {
  const words = [];
  let start = 0;
  for (const gap of text.matchAll(/\s+/g)) {
    words.push({ word: text.slice(start, gap.index), offset: start });
    start = gap.index + gap[0].length;
  }
  words.push({ word: text.slice(start), offset: start });
  return words;
}

/**
 * The text cut into runs of 3,000 words, each joined with single spaces and titled "Section n"
 * from 1. With `withPos`, each carries the offset of its first word in the text.
 */
export function wordSections(text, { withPos = true } = {}) {
  const words = wordsWithOffsets(String(text ?? ''));
  const sections = [];
  for (let first = 0; first < words.length; first += SECTION_WORDS) {
    const run = words.slice(first, first + SECTION_WORDS);
    const section = { title: `Section ${sections.length + 1}`, text: run.map((w) => w.word).join(' ') };
    if (withPos) section.pos = run[0].offset;
    sections.push(section);
  }
  return sections;
}

/**
 * The chapters of a plain text: one per heading when there are two or more (each running to the
 * next heading, the last to the end), otherwise 3,000-word sections.
 */
export function txtChapters(text) {
  const source = String(text ?? '');
  const headings = findTxtHeadings(source);
  if (headings.length < 2) return wordSections(source);
  return headings.map((heading, i) => ({
    title: heading.title,
    text: source.slice(heading.pos, i + 1 < headings.length ? headings[i + 1].pos : source.length),
    pos: heading.pos,
  }));
}

/**
 * The chapters of a DOCX from the texts of its h1–h3 headings in document order. The markup and
 * the raw text cannot be lined up exactly, so with two or more headings the raw text is cut into
 * equal slices, one per heading (the remainder of the division belongs to no chapter). With
 * fewer, the text gets 3,000-word sections. These chapters carry no position.
 */
export function docxChapters(rawText, headingTexts = []) {
  const source = String(rawText ?? '');
  const count = headingTexts.length;
  if (count < 2) return wordSections(source, { withPos: false });
  const size = Math.floor(source.length / count);
  return headingTexts.map((heading, i) => ({
    title: String(heading ?? '').trim().slice(0, DOCX_HEADING_TITLE_LIMIT),
    text: source.slice(i * size, (i + 1) * size),
  }));
}
