// How the sample novels are cut into chapters for the analysis tests and benchmark.

/**
 * Chapters from "Chapter 1" / "CHAPTER IV." heading lines. A heading that occurs again later is a
 * contents-list entry, so only its last occurrence (the one in the body) is kept.
 */
export function splitChapters(text) {
  const headings = [...text.matchAll(/^[ \t]*chapter\s+(?:\d+|[ivxlcdm]+)\b[^\n]*$/gim)];
  const sections = headings.map((match, i) => ({
    title: match[0].trim(),
    text: text.slice(match.index, headings[i + 1]?.index ?? text.length),
  }));
  return sections.filter(
    (section, i) => !sections.slice(i + 1).some((later) => later.title === section.title),
  );
}
