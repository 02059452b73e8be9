import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, memoryStorage, resetRecord } from './support/page.js';
import { state, displaySettings, createInitialState, createDisplaySettings } from '../../app/shell/state.js';
import { provide, withdraw, PROVIDED_OPERATIONS } from '../../app/shell/providers.js';
import { toggleSidebar, togglePanel, openPanel, toggleReadingMode, switchPTab, refreshAnalysis } from '../../app/shell/layout.js';
import {
  setFont,
  setFontSize,
  setLineHeight,
  setTheme,
  toggleTypeDrawer,
  initTypeDrawer,
  syncTypographyControls,
} from '../../app/shell/appearance.js';
import { loadPersisted } from '../../app/shell/persisted.js';

let document;
let storage;
const $ = (id) => document.getElementById(id);

function setup(width = 1280) {
  ({ document } = installPage({ markup: true, width }));
  storage = memoryStorage();
  globalThis.localStorage = storage;
}

beforeEach(() => {
  setup();
  resetRecord(state, createInitialState());
  resetRecord(displaySettings, createDisplaySettings());
  mock.timers.enable({ apis: ['setTimeout'] });
});

afterEach(() => {
  mock.timers.reset();
  for (const name of Object.keys(PROVIDED_OPERATIONS)) withdraw(name);
  removePage();
});

test('setFont with a PDF open shows the notice and changes nothing', () => {
  state.fileName = 'paper.pdf';
  state.fileType = 'pdf';
  setFont('Georgia');
  assert.equal($('notif').textContent, 'Font family applies to EPUB / DOCX / TXT only — PDF text is part of the page image');
  assert.equal(state.fontFamily, 'Lora');
  assert.equal(storage.map.has('tavro_font_family'), false);
  setFontSize('21');
  assert.equal(storage.map.get('tavro_font_size'), '21', 'the sliders still store their values');
});

test('setFont stores the family, marks its choice and redraws a text-paged document', () => {
  const redraws = [];
  provide('renderTxtPage', (n) => redraws.push(n));
  Object.assign(state, { fileName: 'book.mobi', fileType: 'mobi', txtPages: [{}, {}], currentPage: 2 });
  const georgia = document.querySelector('.font-opt[data-font="Georgia"]');
  setFont('Georgia', georgia);
  assert.equal(storage.map.get('tavro_font_family'), 'Georgia');
  assert.ok(georgia.classList.contains('active'));
  assert.equal(document.querySelectorAll('.font-opt.active').length, 1);
  setLineHeight('1.9');
  assert.equal($('lh-val').textContent, '1.9');
  assert.deepEqual(redraws, [2, 2]);
});

test('setTheme sets data-theme (empty for light), stores it and marks the swatch', () => {
  setTheme('sepia', document.querySelector('.swatch-sepia'));
  assert.equal(document.documentElement.getAttribute('data-theme'), 'sepia');
  assert.equal(storage.map.get('tavro_theme'), 'sepia');
  assert.deepEqual([...document.querySelectorAll('.theme-swatch.active')].map((s) => s.title), ['Sepia']);
  setTheme('light');
  assert.equal(document.documentElement.getAttribute('data-theme'), '');
  assert.deepEqual([...document.querySelectorAll('.theme-swatch.active')].map((s) => s.title), ['Light']);
});

test('setTheme redraws the chapter chart 50 ms later when an analysis is present', () => {
  let charts = 0;
  provide('renderChapterChart', () => charts++);
  state.nlp = {};
  setTheme('dark');
  mock.timers.tick(49);
  assert.equal(charts, 0);
  mock.timers.tick(1);
  assert.equal(charts, 1);
});

test('restored settings show on the drawer controls after start-up', () => {
  loadPersisted({ storage: memoryStorage({ tavro_font_size: '20', tavro_theme: 'dark', tavro_font_family: 'monospace' }) });
  syncTypographyControls();
  assert.equal($('fs-slider').value, '20');
  assert.equal($('fs-val').textContent, '20px');
  assert.equal($('lh-val').textContent, '1.7');
  assert.equal($('mw-val').textContent, '680px');
  assert.deepEqual([...document.querySelectorAll('.font-opt.active')].map((b) => b.dataset.font), ['monospace']);
  assert.deepEqual([...document.querySelectorAll('.theme-swatch.active')].map((s) => s.title), ['Dark']);
});

test('the typography drawer closes on a click outside it and outside the toolbar buttons', () => {
  initTypeDrawer();
  toggleTypeDrawer();
  assert.ok($('type-drawer').classList.contains('open'));
  $('fs-slider').click();
  assert.ok($('type-drawer').classList.contains('open'), 'a click inside keeps it open');
  document.querySelector('#toolbar .tbtn').click();
  assert.ok($('type-drawer').classList.contains('open'), 'a toolbar button keeps it open');
  $('canvas-area').click();
  assert.ok(!$('type-drawer').classList.contains('open'));
});

test('toggleSidebar collapses the sidebar and marks the contents button', () => {
  toggleSidebar();
  assert.equal(state.sidebarOpen, false);
  assert.ok($('sidebar').classList.contains('collapsed'));
  assert.equal($('hamburger-btn').getAttribute('aria-pressed'), 'false');
  toggleSidebar();
  assert.ok(!$('sidebar').classList.contains('collapsed'));
  assert.equal($('hamburger-btn').getAttribute('aria-pressed'), 'true');
});

test('togglePanel: at 900 px it toggles the overlay, at 901 px it collapses the panel', () => {
  globalThis.innerWidth = 900;
  togglePanel();
  assert.ok($('panel').classList.contains('panel-mobile-open'));
  assert.equal(state.panelOpen, true, 'the wide-window setting is untouched');
  globalThis.innerWidth = 901;
  togglePanel();
  assert.equal(state.panelOpen, false);
  assert.ok($('panel').classList.contains('collapsed'));
  openPanel();
  assert.equal(state.panelOpen, true);
  assert.ok(!$('panel').classList.contains('collapsed'));
});

test('reading mode with the strip setting off hides the bars and shows the exit button', () => {
  const strip = [];
  provide('buildReadingStrip', () => strip.push('build'));
  provide('clearReadingStrip', () => strip.push('clear'));
  displaySettings.readingStrip = false;
  toggleReadingMode();
  assert.ok(document.body.classList.contains('reading-mode'));
  assert.ok($('reading-bar').classList.contains('hidden'));
  assert.ok($('sidebar').classList.contains('collapsed') && $('panel').classList.contains('collapsed'));
  assert.ok($('reading-mode-btn').classList.contains('active'));
  toggleReadingMode();
  assert.ok(!document.body.classList.contains('reading-mode'));
  assert.ok(!$('sidebar').classList.contains('collapsed'), 'an open sidebar comes back');
  displaySettings.readingStrip = true;
  toggleReadingMode();
  assert.ok(!$('reading-bar').classList.contains('hidden'));
  assert.deepEqual(strip, ['clear', 'build']);
});

test('switchPTab shows one body; an unknown name hides all five', () => {
  let notes = 0;
  provide('renderNotesPanel', () => notes++);
  const headers = [...document.querySelectorAll('.ptab')];
  switchPTab('notes', headers[4]);
  const shown = () => ['overview', 'themes', 'words', 'entities', 'notes'].filter((t) => $(`ptab-${t}`).style.display !== 'none');
  assert.deepEqual(shown(), ['notes']);
  assert.deepEqual(headers.map((h) => h.classList.contains('active')), [false, false, false, false, true]);
  assert.equal(notes, 1);
  switchPTab('glossary');
  assert.deepEqual(shown(), []);
});

test('refreshAnalysis without text asks for a book; with text it runs the analysis once', async () => {
  await refreshAnalysis();
  assert.equal($('notif').textContent, 'Open a book first');
  let runs = 0;
  provide('runNLP', async () => runs++);
  state.fullText = 'Call me Ishmael.';
  const first = refreshAnalysis();
  const second = refreshAnalysis();
  assert.ok($('rerun-btn').classList.contains('spinning'));
  mock.timers.tick(50);
  await Promise.all([first, second]);
  assert.equal(runs, 1, 'clicks while it runs are ignored');
  assert.ok(!$('rerun-btn').classList.contains('spinning'));
  assert.equal($('notif').textContent, 'Analysis complete');
});
