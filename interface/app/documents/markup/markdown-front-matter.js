// A Markdown book may open with a block of metadata in YAML (the form static-site generators and
// document converters read): a line of three hyphens at the very start, the metadata, and a line of
// three hyphens or three dots. It is the book's metadata, not its text.

// The opening line is followed by a line that is not blank (three hyphens and a blank line are a
// rule in the text); the block ends at the first closing line.
const FRONT_MATTER = /^---[ \t]*\r?\n(?![ \t]*\r?\n)((?:[^\n]*\n)*?)(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;
// A line of the block that is not indented: a mapping key ("title:", "'a b': …") or a comment.
const TOP_LEVEL_LINE = /^(?:#.*|[^\s#:-][^:]*:(?:[ \t].*)?|"[^"]*"[ \t]*:.*|'[^']*'[ \t]*:.*)\r?$/;

// YAML metadata is a mapping: every line at the left margin names a key. A rule, a paragraph and
// the underline of a heading (which can look like a block) are text and stay.
function isMapping(block) {
  return block.split('\n').every((line) => !line.trim() || /^[ \t]/.test(line) || TOP_LEVEL_LINE.test(line));
}

/** `text` without a leading front-matter block (unchanged when it has none). */
export function withoutFrontMatter(text) {
  const source = String(text ?? '');
  if (!source.startsWith('---')) return source;
  const match = FRONT_MATTER.exec(source);
  return match && isMapping(match[1]) ? source.slice(match[0].length) : source;
}
