import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  addBookmark,
  addNote,
  annotationSelectionState,
  buildSelToolbar,
  highlight,
  onMainMouseUp,
  resetAnnotationSelection,
  showSelToolbar,
  lastAnnotationSave,
} from '../../app/annotations/selection.js';
import { installAnnotationPage, removeAnnotationPage, resetState } from './support.js';
import { pageMarkup } from '../shell/support/page.js';

// The page's own body, its scripts left out.
const BODY = pageMarkup();

function notice() {
  return document.getElementById('notif').textContent;
}

// Selects the text of element `id` in the main document and lets the page's mouseup capture it.
function selectAndRelease(id) {
  const el = document.getElementById(id);
  const range = document.createRange();
  range.selectNodeContents(el);
  const selection = document.getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  onMainMouseUp({ target: el });
}

function confirmPrompt(value) {
  const field = document.querySelector('#inline-input-dialog input');
  assert.ok(field, 'the text prompt is open');
  if (value !== undefined) field.value = value;
  [...document.querySelectorAll('#inline-input-dialog button')].find((b) => b.textContent === 'Save').click();
}

describe('selection, highlighting and notes', () => {
  let s;
  beforeEach((t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    installAnnotationPage();
    document.body.innerHTML = `${BODY}<div id="passage">  It was a bright cold day in April.  </div>`;
    buildSelToolbar();
    s = resetState({ fileName: 'a.txt', fileType: 'txt', _contentHash: 'abcdabcdabcdabcd', currentPage: 4 });
    localStorage.clear();
    resetAnnotationSelection();
  });
  afterEach(() => removeAnnotationPage());

  test('a selection shows the toolbar; a colour makes a stored, trimmed highlight', async () => {
    selectAndRelease('passage');
    assert.ok(document.getElementById('sel-toolbar').classList.contains('visible'));
    assert.equal(annotationSelectionState().currentSelection.text, 'It was a bright cold day in April.');
    const record = highlight('rose');
    assert.equal(record.text, 'It was a bright cold day in April.');
    assert.equal(record.page, 4);
    assert.equal(record.bookKey, 'abcdabcdabcdabcd');
    assert.equal(record.color, 'rose');
    assert.deepEqual(JSON.parse(localStorage.getItem('tavro_highlights')), [record]);
    assert.equal(await lastAnnotationSave(), true);
    assert.equal(notice(), 'Highlighted: Question');
    assert.equal(annotationSelectionState().currentSelection, null);
    assert.ok(!document.getElementById('sel-toolbar').classList.contains('visible'));
  });

  test('a colour pressed again after a highlight arms it instead of highlighting twice', () => {
    selectAndRelease('passage');
    highlight('yellow');
    // The press on the toolbar button ends in a mouseup there, which must not re-capture.
    onMainMouseUp({ target: document.getElementById('hl-btn-yellow') });
    assert.equal(highlight('yellow'), null);
    assert.equal(s.highlights.length, 1);
    assert.equal(annotationSelectionState().pendingHighlightColor, 'yellow');
    assert.equal(notice(), '● Key idea — now select text to highlight');
    const button = document.getElementById('hl-btn-yellow');
    assert.ok(button.classList.contains('active'));
    assert.equal(button.dataset.tip, '● Key idea mode ON — now drag to select text');
    highlight('yellow');
    assert.equal(notice(), 'Highlight mode off');
    assert.ok(!button.classList.contains('active'));
  });

  test('an armed colour highlights the next selection at once', () => {
    highlight('teal');
    selectAndRelease('passage');
    assert.equal(s.highlights.length, 1);
    assert.equal(s.highlights[0].color, 'teal');
    assert.equal(annotationSelectionState().pendingHighlightColor, null);
  });

  test('an empty label shows the colour’s name', async () => {
    localStorage.setItem('tavro_hl_labels', JSON.stringify({ blue: '' }));
    selectAndRelease('passage');
    highlight('blue');
    await lastAnnotationSave();
    assert.equal(notice(), 'Highlighted: blue');
  });

  test('a note is asked for, stored yellow, and its text kept as text', async () => {
    selectAndRelease('passage');
    addNote();
    confirmPrompt('  <img src=x onerror=alert(1)>  ');
    assert.equal(s.highlights.length, 1);
    assert.equal(s.highlights[0].color, 'yellow');
    assert.equal(s.highlights[0].note, '<img src=x onerror=alert(1)>');
    await lastAnnotationSave();
    assert.equal(notice(), 'Note added');
    assert.equal(document.querySelectorAll('img').length, 0);
  });

  test('note mode toggles without a selection and then takes the next one', async () => {
    addNote();
    assert.equal(notice(), '📝 Note mode — now select text');
    addNote();
    assert.equal(notice(), 'Note mode off');
    addNote();
    selectAndRelease('passage');
    confirmPrompt('');
    assert.equal(s.highlights[0].note, '');
    await lastAnnotationSave();
    assert.equal(notice(), 'Note added');
  });

  test('a bookmark takes the default name when left empty, and a typed one otherwise', async () => {
    addBookmark();
    assert.equal(document.querySelector('#inline-input-dialog input').value, 'Page 4');
    confirmPrompt('');
    addBookmark();
    confirmPrompt('Chapter two');
    assert.deepEqual(
      s.bookmarks.map((b) => [b.label, b.page, b.fileType, b.bookKey]),
      [
        ['Page 4', 4, 'txt', 'abcdabcdabcdabcd'],
        ['Chapter two', 4, 'txt', 'abcdabcdabcdabcd'],
      ],
    );
    await lastAnnotationSave();
    assert.equal(notice(), 'Bookmark added');
    assert.equal(JSON.parse(localStorage.getItem('tavro_bookmarks')).length, 2);
  });

  test('a bookmark with no document open has page 1, no type and the key "unknown"', () => {
    s = resetState();
    addBookmark();
    confirmPrompt();
    assert.deepEqual([s.bookmarks[0].page, s.bookmarks[0].fileType, s.bookmarks[0].bookKey], [1, null, 'unknown']);
  });

  test('the toolbar stays 8 px inside the window', () => {
    const bar = document.getElementById('sel-toolbar');
    Object.defineProperty(bar, 'offsetWidth', { configurable: true, value: 300 });
    showSelToolbar(10, 20);
    assert.deepEqual([bar.style.left, bar.style.top], ['8px', '8px']);
    showSelToolbar(1275, 400);
    assert.deepEqual([bar.style.left, bar.style.top], ['972px', '356px']);
  });

  test('the selection toolbar holds four colours with their labels, "+ Note" and "Lookup"', () => {
    const buttons = [...document.querySelectorAll('#sel-toolbar button')];
    assert.deepEqual(
      buttons.map((b) => b.dataset.color ?? b.textContent),
      ['yellow', 'teal', 'rose', 'blue', '+ Note', 'Lookup'],
    );
    assert.equal(document.getElementById('sel-label-teal').textContent, 'Evidence');
  });
});
