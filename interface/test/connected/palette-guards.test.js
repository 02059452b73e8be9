// The palette of the whole page (the shell's table and the commands the subsystems add): each
// command's guard decides whether it is offered with no book, a text book, a comic without text
// and a PDF of the library with highlights; each offered command names an operation it can run.
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { removePage, resetRecord } from '../shell/support/page.js';
import { connectWholePage } from './support.js';
import { state, createInitialState } from '../../app/shell/state.js';
import { getPaletteCommands } from '../../app/shell/palette.js';

const NAMED_ACTIONS = ['promptPage', 'openSearch', 'openTOC', 'editHlLabels'];

// When each command is offered: always, with a book open, with text, for a PDF, with highlights,
// or for a book in the library.
const GUARDS = {
  always: ['Reading mode', 'Toggle sidebar', 'Toggle analysis', 'Library', 'Theme: Light', 'Theme: Sepia', 'Theme: Dark',
    'Font: Lora', 'Font: Georgia', 'Font: IBM Plex', 'Rename highlight colours', 'Open file', 'Backup & restore (.tavro)',
    'Help & format guide', 'Share Tavro Reader (app)', 'Search all library books'],
  open: ['Previous page', 'Next page', 'Go to page…', 'Add bookmark', 'Search in book', 'Table of contents', 'Read aloud',
    'Zoom in', 'Zoom out', 'Key idea', 'Evidence', 'Question', 'Vocab', 'Add note', 'Save to library', 'Export annotations',
    'Print', 'Share reading progress', 'Share current page quote', 'Share book stats', 'Open full share options'],
  text: ['Overview', 'Themes', 'Words & keywords', 'Notes & highlights', 'Re-run analysis'],
  pdf: ['Fit to width'],
  highlights: ['Share a highlight'],
  library: ['Download file'],
};

const BOOKS = {
  'no book': { open: false, text: false, pdf: false, highlights: false, library: false, fields: {} },
  'a text book': { open: true, text: true, pdf: false, highlights: false, library: false,
    fields: { fileName: 'a.txt', fileType: 'txt', fullText: 'It is a truth universally acknowledged.', totalPages: 3 } },
  'a comic without text': { open: true, text: false, pdf: false, highlights: false, library: false,
    fields: { fileName: 'c.cbz', fileType: 'cbz', fullText: '', totalPages: 12 } },
  'a library PDF with highlights': { open: true, text: true, pdf: true, highlights: true, library: true,
    fields: { fileName: 'p.pdf', fileType: 'pdf', fullText: 'Text.', totalPages: 9, _libId: 'p.pdf_100',
      highlights: [{ id: 'h1', text: 'Text', color: 'yellow' }] } },
};

before(async () => {
  await connectWholePage();
});
afterEach(() => resetRecord(state, createInitialState()));
after(() => removePage());

test('the palette offers exactly the commands of the guards table', () => {
  const labels = getPaletteCommands().map((c) => c.label);
  const expected = Object.values(GUARDS).flat();
  assert.deepEqual([...new Set(labels)].sort(), [...new Set(expected)].sort());
});

for (const [book, facts] of Object.entries(BOOKS)) {
  test(`guards with ${book}`, () => {
    Object.assign(state, facts.fields);
    const wrong = [];
    for (const command of getPaletteCommands()) {
      const guard = Object.keys(GUARDS).find((name) => GUARDS[name].includes(command.label));
      const wanted = guard === 'always' ? true : guard === 'highlights' ? facts.open && facts.highlights : facts[guard];
      if (command.show !== wanted) wrong.push(`${command.label}: shown ${command.show}, wanted ${wanted}`);
      const runnable = typeof command.action === 'function' || NAMED_ACTIONS.includes(command.action);
      if (!runnable) wrong.push(`${command.label}: no operation to run`);
    }
    assert.deepEqual(wrong, []);
  });
}

// The whole table in its order, with a book for which every command is offered: nothing before,
// between or after the table's own commands (the library-wide search comes last of all).
test('the palette lists its 46 commands in the table order', () => {
  Object.assign(state, BOOKS['a library PDF with highlights'].fields);
  const labels = getPaletteCommands().map((c) => c.label);
  assert.deepEqual(labels, [
    'Previous page', 'Next page', 'Go to page…', 'Add bookmark', 'Search in book', 'Table of contents',
    'Reading mode', 'Toggle sidebar', 'Toggle analysis', 'Read aloud', 'Library',
    'Theme: Light', 'Theme: Sepia', 'Theme: Dark', 'Font: Lora', 'Font: Georgia', 'Font: IBM Plex', 'Zoom in',
    'Zoom out', 'Fit to width',
    'Overview', 'Themes', 'Words & keywords', 'Notes & highlights', 'Re-run analysis',
    'Key idea', 'Evidence', 'Question', 'Vocab', 'Add note', 'Add bookmark', 'Rename highlight colours',
    'Open file', 'Save to library', 'Export annotations', 'Print', 'Download file', 'Backup & restore (.tavro)',
    'Help & format guide',
    'Share reading progress', 'Share a highlight', 'Share current page quote', 'Share book stats',
    'Share Tavro Reader (app)', 'Open full share options',
    'Search all library books',
  ]);
});
