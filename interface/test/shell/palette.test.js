import { test, describe, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage, memoryStorage, resetRecord } from './support/page.js';
import { publishReaderOperations } from './support/reader-operations.js';
import { state, createInitialState } from '../../app/shell/state.js';
import {
  getPaletteCommands,
  filterPaletteCommands,
  renderPaletteResults,
  runPaletteCmd,
  setPaletteSel,
  paletteState,
  openPalette,
  closePalette,
  isPaletteOpen,
  initPalette,
  highlightMatch,
  getPaletteIcon,
  wrapPaletteCommands,
  NO_MATCH_TEXT,
} from '../../app/shell/palette.js';
import { registerPageDrawer } from '../../app/reader/page-drawers.js';

let document;
// Pages the reader was asked to show; the text viewer itself is not under test here.
let drawnPages = [];
const $ = (id) => document.getElementById(id);

function openDocument(fields = {}) {
  Object.assign(state, { fileName: 'book.pdf', fileType: 'pdf', totalPages: 300, ...fields });
}

// What the list shows, top to bottom: headings as "# Group", entries by label.
function shownLines() {
  return [...$('palette-results').children].map((el) =>
    el.classList.contains('palette-group') ? `# ${el.textContent}` : el.querySelector('.palette-label')?.textContent ?? el.textContent,
  );
}

function key(target, name) {
  const event = new document.defaultView.KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true });
  target.dispatchEvent(event);
  return event;
}

beforeEach(() => {
  let window;
  ({ window, document } = installPage({ markup: true }));
  publishReaderOperations(window);
  globalThis.localStorage = memoryStorage();
  resetRecord(state, createInitialState());
  drawnPages = [];
  registerPageDrawer('txt', (n) => drawnPages.push(n));
  initPalette(document);
});

afterEach(() => {
  closePalette();
  removePage();
});

describe('the command table', () => {
  test('with no document only the always-offered commands remain', () => {
    const shown = getPaletteCommands().filter((c) => c.show);
    assert.ok(shown.every((c) => !['Previous page', 'Print', 'Download file', 'Share a highlight'].includes(c.label)));
    assert.ok(shown.some((c) => c.label === 'Open file'));
  });

  test('show conditions follow the state', () => {
    const shownLabels = () => getPaletteCommands().filter((c) => c.show).map((c) => c.label);
    openDocument({ fileType: 'txt' });
    assert.ok(!shownLabels().includes('Fit to width'), 'fit to width is for PDFs only');
    assert.ok(!shownLabels().includes('Download file'), 'download needs a library record');
    assert.ok(!shownLabels().includes('Overview'), 'analysis needs text');
    assert.ok(!shownLabels().includes('Share a highlight'));
    Object.assign(state, { fileType: 'pdf', _libId: 'id1', fullText: 'words', highlights: [{ id: 'h' }] });
    for (const label of ['Fit to width', 'Download file', 'Overview', 'Share a highlight']) assert.ok(shownLabels().includes(label), label);
  });

  test('highlight commands carry the current colour labels', () => {
    localStorage.setItem('tavro_hl_labels', JSON.stringify({ yellow: 'Thesis', teal: 'Evidence', rose: 'Question', blue: 'Vocab' }));
    const labels = getPaletteCommands()
      .filter((c) => c.icon.startsWith('hl-'))
      .map((c) => c.label);
    assert.deepEqual(labels, ['Thesis', 'Evidence', 'Question', 'Vocab']);
  });

  test('a wrapper appends its commands after the Share group, and can be removed', () => {
    const remove = wrapPaletteCommands((commands) => [
      ...commands,
      { group: 'File', icon: 'search', label: 'Search all library books', sub: 'Find text across your entire library', shortcut: '', action: () => {}, show: true },
    ]);
    try {
      const labels = getPaletteCommands().map((c) => c.label);
      assert.equal(labels.at(-1), 'Search all library books');
      assert.equal(labels.at(-2), 'Open full share options');
    } finally {
      remove();
    }
    assert.notEqual(getPaletteCommands().at(-1).label, 'Search all library books');
  });

  test('a failing wrapper leaves the table as it was', () => {
    const remove = wrapPaletteCommands(() => {
      throw new Error('broken');
    });
    const warn = mock.method(console, 'warn', () => {});
    try {
      assert.equal(getPaletteCommands().length, 45);
    } finally {
      remove();
      warn.mock.restore();
    }
  });
});

describe('searching', () => {
  test('empty query with no document: the headed default list', () => {
    renderPaletteResults('');
    assert.deepEqual(shownLines(), [
      '# View',
      'Reading mode',
      'Toggle sidebar',
      'Toggle analysis',
      'Library',
      '# Appearance',
      'Theme: Light',
      'Theme: Sepia',
      'Theme: Dark',
      'Font: Lora',
      '# Highlight',
      'Rename highlight colours',
      '# Share',
      'Share Tavro Reader (app)',
    ]);
  });

  const pageCases = [
    { query: '12', label: 'Go to page 12', sub: 'of 300', total: 300 },
    { query: '007', label: 'Go to page 7', sub: 'of 300', total: 300 },
    { query: '5', label: 'Go to page 5', sub: '', total: 0 },
  ];
  for (const { query, label, sub, total } of pageCases) {
    test(`the query ${query} offers "${label}" first`, () => {
      const [first] = filterPaletteCommands(getPaletteCommands(), query, total);
      assert.equal(first.label, label);
      assert.equal(first.sub, sub);
    });
  }

  test('digits also match labels holding them, but never the prompt command', () => {
    openDocument();
    const list = filterPaletteCommands(
      [
        { group: 'Navigate', label: 'Go to page…', sub: '', action: 'promptPage', show: true },
        { group: 'File', label: 'Chapter 12', sub: '', action: () => {}, show: true },
        { group: 'File', label: 'Hidden 12', sub: '', action: () => {}, show: false },
      ],
      '12',
      300,
    );
    assert.deepEqual(
      list.map((c) => c.label),
      ['Go to page 12', 'Chapter 12'],
    );
  });

  test('Enter on "Go to page 12" turns to page 12', () => {
    openDocument({ fileType: 'txt', totalPages: 300, txtPages: Array.from({ length: 300 }, () => 'x') });
    openPalette('12');
    key($('palette-input'), 'Enter');
    assert.deepEqual(drawnPages, [12]);
    assert.ok(!isPaletteOpen());
  });

  test('share with a document open: one Share heading and the word marked in each label', () => {
    openDocument();
    renderPaletteResults('share');
    const lines = shownLines();
    assert.equal(lines.filter((l) => l.startsWith('# ')).length, 1);
    assert.equal(lines[0], '# Share');
    assert.equal(lines.length, 1 + 5);
    const marks = [...$('palette-results').querySelectorAll('.palette-label mark')].map((m) => m.textContent.toLowerCase());
    assert.deepEqual(marks, ['share', 'share', 'share', 'share', 'share']);
  });

  test('theme with no document: the three themes and no heading', () => {
    renderPaletteResults('theme');
    assert.deepEqual(shownLines(), ['Theme: Light', 'Theme: Sepia', 'Theme: Dark']);
  });

  test('a query that matches nothing shows one line and Enter does nothing', () => {
    openPalette('zzzzqx');
    assert.deepEqual(shownLines(), [NO_MATCH_TEXT]);
    key($('palette-input'), 'Enter');
    assert.ok(isPaletteOpen());
  });
});

describe('markup helpers', () => {
  test('highlightMatch marks only the first occurrence, without case, and escapes text', () => {
    assert.equal(highlightMatch('Theme <b> theme', 'THEME'), '<mark class="palette-match">Theme</mark> &lt;b&gt; theme');
    assert.equal(highlightMatch('a & b', ''), 'a &amp; b');
  });

  test('an unknown icon key shows the note icon; colour keys are filled dots', () => {
    assert.equal(getPaletteIcon('no-such-icon'), getPaletteIcon('note'));
    assert.match(getPaletteIcon('hl-teal'), /fill="#7ecdc0"/);
  });
});

describe('keys and running', () => {
  test('arrow keys move the selection and stop at both ends', () => {
    openPalette('');
    const input = $('palette-input');
    const last = paletteState().list.length - 1;
    assert.ok(key(input, 'ArrowDown').defaultPrevented, 'the caret does not move');
    assert.equal(paletteState().selected, 1);
    key(input, 'ArrowUp');
    key(input, 'ArrowUp');
    assert.equal(paletteState().selected, 0);
    setPaletteSel(last);
    key(input, 'ArrowDown');
    assert.equal(paletteState().selected, last);
    assert.equal($('palette-results').querySelectorAll('.palette-item.sel').length, 1);
  });

  test('Enter runs the selected entry after closing the palette', () => {
    const ran = mock.fn(() => assert.ok(!isPaletteOpen(), 'closed before the action runs'));
    const remove = wrapPaletteCommands((commands) => [
      { group: 'File', icon: 'open', label: 'Zebra test', sub: '', shortcut: '', action: ran, show: true },
      ...commands,
    ]);
    try {
      openPalette('zebra');
      key($('palette-input'), 'Enter');
      assert.equal(ran.mock.callCount(), 1);
    } finally {
      remove();
    }
  });

  test('typing filters the list', () => {
    openPalette('');
    const input = $('palette-input');
    input.value = 'sepia';
    input.dispatchEvent(new document.defaultView.Event('input', { bubbles: true }));
    assert.deepEqual(shownLines(), ['Theme: Sepia']);
  });

  test('Escape closes the palette and goes no further', () => {
    openPalette('');
    const reached = mock.fn();
    document.addEventListener('keydown', reached);
    key($('palette-input'), 'Escape');
    assert.ok(!isPaletteOpen());
    assert.equal(reached.mock.callCount(), 0);
  });

  test('Escape with a colour armed disarms it and the palette stays open', () => {
    state._pendingHighlightColor = 'rose';
    state._pendingNoteMode = true;
    openPalette('');
    key($('palette-input'), 'Escape');
    assert.ok(isPaletteOpen());
    assert.equal(state._pendingHighlightColor, null);
    assert.equal(state._pendingNoteMode, false);
  });

  test('an index that no longer exists does nothing', () => {
    openPalette('theme');
    runPaletteCmd(99);
    assert.ok(isPaletteOpen());
  });

  test('the theme command applies the theme and marks its swatch', () => {
    openPalette('theme: dark');
    key($('palette-input'), 'Enter');
    assert.equal(document.documentElement.getAttribute('data-theme'), 'dark');
    assert.ok(document.querySelector('.swatch-dark').classList.contains('active'));
  });

  describe('Go to page…', () => {
    beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
    afterEach(() => mock.timers.reset());

    const answers = [
      { answer: '42 please', page: 42 },
      { answer: 'abc', page: null },
      { answer: '0', page: null },
    ];
    for (const { answer, page } of answers) {
      test(`the answer "${answer}" ${page ? `leads to page ${page}` : 'is ignored'}`, () => {
        openDocument({ fileType: 'txt', totalPages: 100, currentPage: 3, txtPages: Array.from({ length: 100 }, () => 'x') });
        openPalette('go to page');
        key($('palette-input'), 'Enter');
        const dialog = document.getElementById('inline-input-dialog');
        assert.match(dialog.textContent, /Go to page \(1–100\):/);
        const field = dialog.querySelector('input');
        assert.equal(field.value, '3');
        field.value = answer;
        key(field, 'Enter');
        assert.deepEqual(drawnPages, page === null ? [] : [page]);
      });
    }
  });
});
