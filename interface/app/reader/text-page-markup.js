// The markup of one text page, as strings: the plain page body (escaped, paragraphs and line
// breaks), the page's scoped style sheet and the page container's inline style. Kept free of the
// page's elements so the drawing rules can be tested on their own.

import { readingFontStack } from '../shell/font-stack.js';

const TEXT_ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;' };

/** Book text made inert: only the three characters that could start markup are replaced. */
export function escapePageText(text) {
  return String(text ?? '').replace(/[&<>]/g, (ch) => TEXT_ENTITIES[ch]);
}

/**
 * A plain page as paragraphs: runs of two or more line feeds separate paragraphs, a single line
 * feed is a line break. Text with CR LF line ends therefore keeps every line in one paragraph,
 * and a page that starts at a paragraph break begins with an empty paragraph.
 */
export function plainPageBody(text) {
  return escapePageText(text)
    .split(/\n{2,}/)
    .map((paragraph) => `<p>${paragraph.replace(/\n/g, '<br>')}</p>`)
    .join('');
}

/** The theme colours a page is drawn with; they are fixed into the page when it is drawn. */
export const PAGE_COLOUR_PROPERTIES = Object.freeze(['--ink', '--paper', '--ink2', '--ink4', '--paper3', '--paper2', '--gold']);

/** Reads the colours from a computed style (anything with getPropertyValue). */
export function readPageColours(computedStyle) {
  const colours = {};
  for (const name of PAGE_COLOUR_PROPERTIES) {
    colours[name.slice(2)] = String(computedStyle?.getPropertyValue?.(name) ?? '').trim();
  }
  return colours;
}

/** The page's own style rules, every one limited to the text viewer. */
export function pageStyleSheet(c) {
  const v = '#txt-viewer';
  return [
    `${v} p{margin:0 0 0.9em;color:${c.ink}}`,
    `${v} h1,${v} h2,${v} h3{font-style:italic;margin:1.4em 0 0.5em;color:${c.ink};font-family:Lora,Georgia,serif}`,
    `${v} h1{font-size:1.5em}${v} h2{font-size:1.25em}${v} h3{font-size:1.1em}`,
    `${v} strong,${v} b{font-weight:600}`,
    `${v} em,${v} i{font-style:italic}`,
    `${v} table{border-collapse:collapse;width:100%;margin:1em 0;font-size:0.9em}`,
    `${v} td,${v} th{border:1px solid ${c.paper3};padding:6px 10px;text-align:left}`,
    `${v} th{background:${c.paper2};font-weight:500}`,
    `${v} ul,${v} ol{padding-left:1.5em;margin:0 0 0.9em}${v} li{margin-bottom:0.3em}`,
    `${v} blockquote{border-left:3px solid ${c.gold};padding-left:1em;margin:1em 0;color:${c.ink2};font-style:italic}`,
    `${v} img{max-width:100%;height:auto;margin:1em 0}`,
    `${v} a{color:inherit;text-decoration:underline;text-decoration-color:${c.ink4}}`,
    `${v} .txt-pg-nav{display:flex;justify-content:center;align-items:center;gap:16px;padding:20px 0 8px;margin-top:24px;border-top:1px solid ${c.paper3};font-size:12px;color:${c.ink4}}`,
    `${v} .txt-pg-btn{padding:5px 14px;border:1px solid ${c.paper3};border-radius:5px;background:none;color:${c.ink2};font:inherit;font-size:12px;cursor:pointer}`,
    `${v} .txt-pg-btn:hover{background:${c.paper2}}`,
    `${v} .txt-pg-btn:disabled{opacity:0.4;cursor:default}`,
  ].join('\n');
}

/** The page container's inline style from the typography settings and the theme colours. */
export function pageContainerStyle({ maxWidth, fontFamily, fontSize, lineHeight }, c) {
  return [
    `max-width:${Number(maxWidth) || 680}px`,
    'margin:0 auto',
    'padding:40px 40px 80px',
    'box-sizing:border-box',
    `font-family:${readingFontStack(fontFamily)}`,
    `font-size:${Number(fontSize) || 17}px`,
    `line-height:${Number(lineHeight) || 1.7}`,
    `color:${c.ink}`,
    `background:${c.paper}`,
    'min-height:100%',
  ].join(';');
}

/** The footer's parts for page n of `total`: the label and which buttons are disabled. */
export function pageFooterState(n, total) {
  return { label: `Page ${n} of ${total}`, previousDisabled: n <= 1, nextDisabled: n >= total };
}
