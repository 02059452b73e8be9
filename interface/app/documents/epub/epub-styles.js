// Theme and typography inside the EPUB's section documents. The sections are separate documents in
// frames, so the page's stylesheet does not reach them: each gets its own style element, rebuilt
// from the reader's colours and type settings whenever a section renders or a setting changes.
import { state } from '../../shell/state.js';
import { provide } from '../../shell/providers.js';
import { readingFontStack } from '../../shell/font-stack.js';
import { markSectionLayout, sectionLayoutCSS, setViewSize } from './epub-section-layout.js';

/** Section colours per page theme; no or an unknown theme reads as light. */
export const EPUB_THEMES = Object.freeze({
  light: Object.freeze({ ink: '#1a1814', ink2: '#3d3a34', paper: '#faf8f4' }),
  sepia: Object.freeze({ ink: '#2a2018', ink2: '#3d3020', paper: '#f5edd8' }),
  dark: Object.freeze({ ink: '#f0ede6', ink2: '#ccc8be', paper: '#18160f' }),
});

// The reading-system stylesheets (npm @readium/css) are part of the interface's own files, served
// from the program's scheme: a book page never asks a third party for them, and they work offline.
export const READIUM_CSS_PATH = '/readium-css/';

/** The reading-system stylesheets, linked in this order, each marked with its `readium` role. */
export const READIUM_CSS_URLS = Object.freeze([
  Object.freeze({ role: 'before', href: `${READIUM_CSS_PATH}ReadiumCSS-before.css` }),
  Object.freeze({ role: 'default', href: `${READIUM_CSS_PATH}ReadiumCSS-default.css` }),
  Object.freeze({ role: 'after', href: `${READIUM_CSS_PATH}ReadiumCSS-after.css` }),
]);

// Sections live at blob: addresses, against which a path resolves to nothing: links name the
// page's own origin in full.
function ownAddress(path) {
  const origin = globalThis.location?.origin;
  return origin && origin !== 'null' ? new URL(path, origin).href : path;
}

export const THEME_STYLE_ID = 'tavro-theme';
// Picture pages and vertical sections: rules of their own, after the theme's.
export const LAYOUT_STYLE_ID = 'tavro-layout';

/** The colours of the page theme named by the root element's `data-theme`. */
export function getEpubThemeColors(root = globalThis.document?.documentElement) {
  const theme = root?.getAttribute?.('data-theme');
  return Object.hasOwn(EPUB_THEMES, theme ?? '') ? EPUB_THEMES[theme] : EPUB_THEMES.light;
}

function rule(selector, declarations) {
  const body = declarations.map(([name, value]) => `${name}: ${value} !important;`).join(' ');
  return `${selector} { ${body} }`;
}

/** The section stylesheet: colours from `colours`, font and measures from `typography`. */
export function buildEpubCSS(colours, typography = state) {
  const { ink, ink2, paper } = colours;
  const font = typography.fontFamily || 'Lora';
  const noColumns = [
    ['column-count', '1'],
    ['-webkit-column-count', '1'],
  ];
  return [
    rule('html, body', [
      ['color', ink],
      ['background-color', paper],
      ['background', paper],
      ...noColumns,
      ['column-gap', '0'],
      ['columns', 'auto'],
      ['column-width', 'auto'],
      ['overflow-x', 'hidden'],
    ]),
    rule('body', [
      ['font-family', readingFontStack(font, { quote: '"', serifFallback: 'Georgia, "Times New Roman", serif' })],
      ['font-size', `${typography.fontSize}px`],
      ['line-height', String(typography.lineHeight)],
      ['padding', '24px 32px'],
      ['max-width', `${typography.maxWidth}px`],
      ['margin', '0 auto'],
      ['-webkit-font-smoothing', 'antialiased'],
      ...noColumns,
      ['word-wrap', 'break-word'],
      ['overflow-wrap', 'break-word'],
    ]),
    rule('*', [
      ['color', 'inherit'],
      ['background-color', 'transparent'],
    ]),
    rule('html, body, div, article, section, main, aside, header, footer, nav, p, li, td, th, blockquote, pre, code, span', [
      ['color', ink],
    ]),
    rule('h1, h2, h3, h4, h5, h6', [
      ['color', ink],
      ['font-style', 'italic'],
      ['margin', '1.2em 0 0.4em'],
    ]),
    rule('a', [
      ['color', ink2],
      ['text-decoration', 'underline'],
    ]),
    rule('img', [
      ['max-width', '100%'],
      ['height', 'auto'],
      ['background', 'transparent'],
    ]),
    rule('p', [['margin', '0 0 0.8em']]),
    rule('::selection', [['background', 'rgba(184,134,11,0.3)']]),
  ].join('\n');
}

/** The live section documents of a rendition (none when it cannot say). */
export function sectionDocuments(rendition) {
  try {
    const contents = rendition?.getContents?.() ?? [];
    return [].concat(contents).map((c) => c?.document).filter(Boolean);
  } catch {
    return [];
  }
}

/** Colours, stylesheet and reading-system links for one section document. */
export function styleSectionDocument(doc, colours, css) {
  const head = doc.head;
  if (!head) return;
  const root = doc.documentElement;
  root.style.setProperty('background-color', colours.paper, 'important');
  root.style.setProperty('color', colours.ink, 'important');
  let style = doc.getElementById(THEME_STYLE_ID);
  if (!style) {
    style = doc.createElement('style');
    style.id = THEME_STYLE_ID;
    head.appendChild(style);
  }
  style.textContent = css;
  let layout = doc.getElementById(LAYOUT_STYLE_ID);
  if (!layout) {
    layout = doc.createElement('style');
    layout.id = LAYOUT_STYLE_ID;
    style.after(layout);
    layout.textContent = sectionLayoutCSS();
  }
  markSectionLayout(doc);
  if (!head.querySelector('link[data-readium]')) {
    // The reading-system sheets go before the reader's own styles: where both insist on a
    // declaration (the body's padding and measure), the reader's typography holds.
    for (const { role, href } of READIUM_CSS_URLS) {
      const link = doc.createElement('link');
      link.rel = 'stylesheet';
      link.href = ownAddress(href);
      link.dataset.readium = role;
      style.before(link);
    }
  }
}

const SINGLE_COLUMN = [
  ['column-count', '1'],
  ['-webkit-column-count', '1'],
  ['column-gap', '0'],
  ['column-width', 'auto'],
  ['columns', 'auto'],
  ['overflow-x', 'hidden'],
];

const LAYOUT_SELECTORS =
  'div[class*="epub"], div[class*="view"], div[class*="layout"], div[class*="spread"], div[class*="page"], ' +
  '#epub-container > div, #epub-container > div > div';

function forceOne(element, declarations) {
  try {
    for (const [name, value] of declarations) element.style.setProperty(name, value, 'important');
  } catch {
    // an element that went away meanwhile
  }
}

/** Keeps the renderer in one column at the container's width (it may lay out columns again). */
export function forceEpubSingleColumn(container = globalThis.document?.getElementById('epub-container')) {
  if (!container) return;
  const targets = new Set([container, ...container.children, ...container.querySelectorAll(LAYOUT_SELECTORS)]);
  for (const element of targets) forceOne(element, SINGLE_COLUMN);
  const width = container.clientWidth || container.offsetWidth;
  const height = container.clientHeight || container.offsetHeight;
  if (!(width > 0)) return;
  for (const frame of container.querySelectorAll('iframe')) {
    forceOne(frame, [
      ['width', `${width}px`],
      ['max-width', `${width}px`],
    ]);
    try {
      const root = frame.contentDocument?.documentElement;
      if (root) forceOne(root, SINGLE_COLUMN.filter(([name]) => name.includes('column-count') || name === 'overflow-x'));
      setViewSize(root, width, height);
    } catch {
      // a frame whose document is not reachable
    }
  }
}

/** (Re)applies theme and typography to every live section of the rendition. */
export function applyEpubStyles(rendition) {
  if (!rendition || !rendition.themes) return;
  const colours = getEpubThemeColors();
  const css = buildEpubCSS(colours);
  for (const doc of sectionDocuments(rendition)) {
    try {
      styleSectionDocument(doc, colours, css);
    } catch (err) {
      console.warn('could not style an EPUB section:', err);
    }
  }
  forceEpubSingleColumn();
}

/** Hands the restyling to the shell, which calls it when the theme or typography changes. */
export function initEpubStyles() {
  provide('applyEpubStyles', applyEpubStyles);
}
