// A Markdown book may open with a block of metadata in YAML (the form static-site generators and
// document converters read): a line of three hyphens at the very start, the metadata, and a line of
// three hyphens or three dots. It is the book's metadata, not its text.

// The opening line is followed by a line that is not blank (three hyphens and a blank line are a
// rule in the text); the block ends at the first closing line.
const FRONT_MATTER = /^---[ \t]*\r?\n(?![ \t]*\r?\n)((?:[^\n]*\n)*?)(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;
// A metadata line: a plain key (one word: letters, digits, "_", "-", ".") and its value, if any.
// "Chapter One: The Storm" between two rules is a rule and a heading, not a key of two words.
const KEY_LINE = /^[A-Za-z0-9_][A-Za-z0-9_.-]*:(?:[ \t].*)?\r?$/;
const COMMENT_LINE = /^#.*$/;
const INDENTED_LINE = /^[ \t]+\S/;

// YAML metadata is a mapping: it opens with a key, and every later line at the left margin is a key
// or a comment (indented lines continue the value above). A rule, a paragraph, a heading's
// underline and an empty block are text and stay.
function isMapping(block) {
  const lines = block.split('\n').map((line) => line.replace(/\r$/, ''));
  if (!KEY_LINE.test(lines[0] ?? '')) return false;
  return lines.every((line) => !line.trim() || INDENTED_LINE.test(line) || KEY_LINE.test(line) || COMMENT_LINE.test(line));
}

/** `text` without a leading front-matter block (unchanged when it has none). */
export function withoutFrontMatter(text) {
  const source = String(text ?? '');
  if (!source.startsWith('---')) return source;
  const match = FRONT_MATTER.exec(source);
  return match && isMapping(match[1]) ? source.slice(match[0].length) : source;
}
