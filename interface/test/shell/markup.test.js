import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { installPage, removePage } from './support/page.js';

const html = readFileSync(fileURLToPath(new URL('../../index.html', import.meta.url)), 'utf8');
let document;

before(() => ({ document } = installPage({ markup: true })));
after(() => removePage());

// The element ids other subsystems find in the page.
const REGION_IDS = [
  'app', 'reading-bar', 'reading-strip', 'header', 'hamburger-btn', 'open-btn', 'file-input', 'library-btn',
  'reading-mode-btn', 'btn-add-lib', 'book-title', 'menu-btn', 'app-menu', 'toolbar', 'page-input', 'page-total',
  'pdf-view-controls', 'zoom-val', 'spread-btn', 'type-drawer-btn', 'type-drawer', 'fs-slider', 'fs-val', 'lh-slider',
  'lh-val', 'mw-slider', 'mw-val', 'annotation-btns', 'hl-btn-yellow', 'hl-btn-teal', 'hl-btn-rose', 'hl-btn-blue',
  'hl-label-yellow', 'hl-label-teal', 'hl-label-rose', 'hl-label-blue', 'tts-btn', 'statusbar', 'progress-bar',
  'tab-strip', 'main', 'sidebar', 'toc-list', 'sessions-section', 'sessions-chevron', 'session-list',
  'reading-pace-section', 'reading-pace', 'canvas-area', 'drop-zone', 'sample-offer', 'epub-container', 'txt-viewer',
  'panel', 'ptab-overview', 'ptab-themes', 'ptab-words', 'ptab-entities', 'ptab-notes', 'stat-bar', 'stat-pct',
  'stat-words', 'stat-grade', 'mini-bar-section', 'pos-chart', 'chapter-chart', 'loading', 'loading-bar',
  'loading-msg', 'export-modal', 'tavro-backup-modal', 'cloud-sync-section', 'tavro-help-modal', 'resumption-card',
  'save-prompt-backdrop', 'save-prompt', 'concordance-modal', 'entity-page', 'xsearch-modal', 'tag-prompt',
  'library-modal', 'palette-backdrop', 'palette', 'exit-read-btn', 'sel-toolbar', 'word-tooltip', 'notif', 'tts-bar',
  'search-box', 'search-results', 'share-modal',
  // Menu items the menu's state update addresses.
  'menu-theme-label', 'menu-save-lib', 'menu-export', 'menu-export-tvb', 'menu-download', 'menu-print', 'menu-share',
  'book-storage-row', 'book-store-local', 'book-store-locate', 'cover-art-btn', 'cover-real-btn', 'def-store-local',
  'def-store-locate', 'strip-toggle-on', 'strip-toggle-off',
];

const ICONS = ['ico-open', 'ico-sidebar', 'ico-panel', 'ico-zoom-in', 'ico-zoom-out', 'ico-fit', 'ico-prev', 'ico-next',
  'ico-search', 'ico-bookmark', 'ico-type', 'ico-download', 'ico-spread', 'ico-moon', 'ico-sun', 'ico-close', 'ico-reading'];

test('the page holds every region, panel and dialog element exactly once', () => {
  const missing = [...REGION_IDS, ...ICONS].filter((id) => document.querySelectorAll(`[id="${id}"]`).length !== 1);
  assert.deepEqual(missing, []);
});

test('no element id is used twice', () => {
  const ids = [...document.querySelectorAll('[id]')].map((el) => el.id);
  const twice = ids.filter((id, i) => ids.indexOf(id) !== i);
  assert.deepEqual(twice, []);
});

test('the page keeps its three scripts: entry module in the head, application and cloud sync at the end', () => {
  const head = html.slice(0, html.indexOf('</head>'));
  assert.match(head, /<script type="module" src="\/src\/main.js"><\/script>/);
  // The application and cloud-sync scripts are classic deferred scripts, bundled on their own, so they
  // run while the entry module waits for the PDF engine.
  const tail = html.slice(html.lastIndexOf('</div>'));
  assert.match(tail, /<script src="\/app.js" defer><\/script>\s*<script src="\/cloudsync.js" defer><\/script>/);
  assert.match(head, /<link rel="stylesheet" href="\/assets\/tavro.css">/);
});

test('the page starts in the light theme with its initial texts', () => {
  assert.match(html, /<html lang="en" data-theme="">/);
  assert.match(html, /<title>Tavro Reader<\/title>/);
  assert.equal(document.getElementById('book-title').textContent, 'Drop a book to begin');
  assert.equal(document.getElementById('page-total').textContent, '/ —');
  assert.equal(document.getElementById('zoom-val').textContent, '100%');
  assert.equal(document.getElementById('loading-msg').textContent, 'Opening file…');
  assert.equal(document.getElementById('file-input').getAttribute('accept'),
    '.pdf,.epub,.txt,.doc,.docx,.mobi,.azw,.azw3,.fb2,.cbz,.html,.htm,.md');
});

test('the typography sliders have their ranges and defaults', () => {
  const range = (id) => {
    const el = document.getElementById(id);
    return [el.min, el.max, el.step, el.value];
  };
  assert.deepEqual(range('fs-slider'), ['12', '26', '1', '17']);
  assert.deepEqual(range('lh-slider'), ['1.3', '2.2', '0.1', '1.7']);
  assert.deepEqual(range('mw-slider'), ['480', '900', '20', '680']);
  assert.deepEqual([...document.querySelectorAll('.theme-swatch')].map((s) => s.title), ['Light', 'Sepia', 'Dark']);
  assert.deepEqual([...document.querySelectorAll('.font-opt')].map((b) => b.textContent), ['Lora', 'Georgia', 'Plex', 'Mono']);
});

test('the drop zone offers the nine formats and "Open any file"', () => {
  const zone = document.getElementById('drop-zone');
  assert.deepEqual(
    [...zone.querySelectorAll('.format-btn')].map((b) => b.textContent),
    ['PDF', 'EPUB', 'MOBI', 'FB2', 'CBZ', 'TXT', 'DOCX', 'HTML', 'MD'],
  );
  assert.ok([...zone.querySelectorAll('button')].some((b) => b.textContent === 'Open any file'));
  assert.equal(zone.querySelector('.drop-title').textContent, 'Drop a book to read');
});
