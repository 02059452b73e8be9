// Markdown read as plain text when the converter is not there: the marks go, the words stay.

const STEPS = [
  [/^#{1,6}\s+/gm, ''],
  [/\*\*(.+?)\*\*/g, '$1'],
  [/\*(.+?)\*/g, '$1'],
  [/`([^`]+)`/g, '$1'],
  [/!?\[([^\]]*)\]\([^)]*\)/g, '$1'],
  [/^[-*+]\s+/gm, ''],
  [/^>\s+/gm, ''],
];

/** The text of a Markdown document without its headings, emphasis, code and link marks. */
export function stripMarkdown(text) {
  return STEPS.reduce((out, [pattern, replacement]) => out.replace(pattern, replacement), String(text ?? ''));
}
