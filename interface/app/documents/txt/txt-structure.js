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
 * The text cut into runs of 3,000 words, each joined with single spaces and titled "Section n"
 * from 1. With `withPos`, each carries the offset of its first word in the text. Words are the
 * parts between whitespace runs, as a plain split gives them: a text that starts (or ends) with
 * whitespace has an empty word there. The words are walked, never gathered: a long book has
 * millions of them, and a list of them all would hold several times the text.
 */
export function wordSections(text, { withPos = true } = {}) {
  const source = String(text ?? '');
  const gap = /\s+/y;
  const word = /\S+/y;
  const sections = [];
  let sectionStart = 0;
  let sectionEnd = 0;
  let count = 0;
  const addWord = (start, end) => {
    if (count === 0) sectionStart = start;
    sectionEnd = end;
    count += 1;
    if (count === SECTION_WORDS) closeSection();
  };
  // One section's words are split and joined again: a flat string (a replace of every gap builds,
  // in some engines, a string of thousands of pieces that holds far more than its text).
  const closeSection = () => {
    const section = { title: `Section ${sections.length + 1}`, text: source.slice(sectionStart, sectionEnd).split(/\s+/).join(' ') };
    if (withPos) section.pos = sectionStart;
    sections.push(section);
    count = 0;
  };
  let at = 0;
  gap.lastIndex = 0;
  if (gap.test(source)) {
    addWord(0, 0);
    at = gap.lastIndex;
  }
  for (;;) {
    if (at >= source.length) {
      // After a gap that ends the text (or in an empty text): the empty last word.
      if (at > 0 || source.length === 0) addWord(at, at);
      break;
    }
    word.lastIndex = at;
    word.test(source);
    addWord(at, word.lastIndex);
    at = word.lastIndex;
    if (at >= source.length) break;
    gap.lastIndex = at;
    gap.test(source);
    at = gap.lastIndex;
  }
  if (count > 0) closeSection();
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
