// Theme and typography inside EPUB sections: the colours per page theme, the section stylesheet,
// and styling a section document once without piling up elements on later calls.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../../shell/support/page.js';
import {
  EPUB_THEMES,
  READIUM_CSS_URLS,
  getEpubThemeColors,
  buildEpubCSS,
  styleSectionDocument,
  applyEpubStyles,
  forceEpubSingleColumn,
} from '../../../app/documents/epub/epub-styles.js';

let page;
beforeEach(() => {
  page = installPage();
});
afterEach(() => removePage());

const TYPOGRAPHY = { fontFamily: 'Inter', fontSize: 19, lineHeight: 1.5, maxWidth: 720 };

test('section colours follow the page theme; none or unknown reads as light', () => {
  const root = page.document.documentElement;
  const table = [
    [null, EPUB_THEMES.light],
    ['sepia', EPUB_THEMES.sepia],
    ['dark', { ink: '#f0ede6', ink2: '#ccc8be', paper: '#18160f' }],
    ['neon', EPUB_THEMES.light],
    ['toString', EPUB_THEMES.light],
  ];
  for (const [theme, colours] of table) {
    if (theme === null) root.removeAttribute('data-theme');
    else root.setAttribute('data-theme', theme);
    assert.deepEqual(getEpubThemeColors(root), colours, String(theme));
  }
});

test('the section stylesheet: every declaration important, the reader’s type and colours', () => {
  const css = buildEpubCSS(EPUB_THEMES.dark, TYPOGRAPHY);
  const declarations = css.match(/[\w-]+\s*:[^;{}]+;/g);
  assert.ok(declarations.length > 30);
  for (const declaration of declarations) assert.match(declaration, /!important;$/, declaration);
  assert.match(css, /font-family: "Inter", Georgia, "Times New Roman", serif !important/);
  assert.match(css, /font-size: 19px !important/);
  assert.match(css, /line-height: 1\.5 !important/);
  assert.match(css, /max-width: 720px !important/);
  assert.match(css, /html, body \{ color: #f0ede6 !important; background-color: #18160f !important/);
  assert.match(css, /a \{ color: #ccc8be !important; text-decoration: underline !important; \}/);
  assert.match(buildEpubCSS(EPUB_THEMES.light, { ...TYPOGRAPHY, fontFamily: '' }), /font-family: "Lora"/);
});

test('styling a section adds one theme style and the three reading-system links, once', () => {
  const { document } = page;
  styleSectionDocument(document, EPUB_THEMES.sepia, 'body{}');
  styleSectionDocument(document, EPUB_THEMES.dark, 'p{}');
  const styles = document.querySelectorAll('#tavro-theme');
  assert.equal(styles.length, 1);
  assert.equal(styles[0].textContent, 'p{}');
  const links = [...document.querySelectorAll('link[data-readium]')];
  assert.deepEqual(
    links.map((l) => [l.dataset.readium, l.getAttribute('href').split('/').pop()]),
    [
      ['before', 'ReadiumCSS-before.css'],
      ['default', 'ReadiumCSS-default.css'],
      ['after', 'ReadiumCSS-after.css'],
    ],
  );
  // Before the reader's own styles, which hold where both insist.
  assert.equal(links.every((l) => l.compareDocumentPosition(styles[0]) & 4 /* following */), true);
  // Served by the program itself, never fetched from a public host.
  assert.equal(READIUM_CSS_URLS.every((u) => u.href.startsWith('/readium-css/')), true);
  assert.equal(links.every((l) => !/^https?:/.test(l.getAttribute('href'))), true);
  assert.equal(document.documentElement.style.getPropertyPriority('background-color'), 'important');
});

test('applyEpubStyles restyles every live section and leaves a rendition without themes alone', () => {
  const sections = [new page.window.DOMParser().parseFromString('<p>a</p>', 'text/html'), page.document];
  page.document.documentElement.setAttribute('data-theme', 'dark');
  applyEpubStyles({ themes: {}, getContents: () => sections.map((document) => ({ document })) });
  for (const doc of sections) assert.match(doc.getElementById('tavro-theme').textContent, /#18160f/);
  const untouched = new page.window.DOMParser().parseFromString('<p>b</p>', 'text/html');
  applyEpubStyles({ getContents: () => [{ document: untouched }] });
  applyEpubStyles(null);
  assert.equal(untouched.getElementById('tavro-theme'), null);
});

test('one column is forced on the renderer’s layout elements', () => {
  const { document } = page;
  document.body.innerHTML = '<div id="epub-container"><div class="epub-container"><div class="epub-view"></div></div></div>';
  forceEpubSingleColumn();
  for (const el of document.querySelectorAll('#epub-container, .epub-container, .epub-view')) {
    assert.equal(el.style.getPropertyValue('column-count'), '1');
    assert.equal(el.style.getPropertyPriority('column-count'), 'important');
  }
  document.body.innerHTML = '';
  forceEpubSingleColumn();
});
