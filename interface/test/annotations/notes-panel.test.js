import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installAnnotationPage, removeAnnotationPage, resetState, fakeStorage } from './support.js';
import { pageMarkup } from '../shell/support/page.js';
import { renderNotesPanel, deleteHighlight, filterNotes, setNoteQuery, EMPTY_NOTES_TEXT } from '../../app/annotations/notes-panel.js';
import { renderBookmarks, deleteBookmark } from '../../app/annotations/bookmarks.js';
import { epubRecordTarget } from '../../app/annotations/epub-record-place.js';
import { renderMarginMarks } from '../../app/annotations/margin-marks.js';
import { showTagPrompt, dismissTagPrompt, addTagFromInput, tagTargetId } from '../../app/annotations/tag-prompt.js';
import { getAllTags } from '../../app/annotations/tags.js';
import { openHlLabelEditor, closeHlLabelEditor, saveHlLabelForm, initHlLabels } from '../../app/annotations/labels.js';
import { buildSelToolbar, showSelToolbar, hideSelToolbar } from '../../app/annotations/selection.js';
import { provide, withdraw } from '../../app/shell/providers.js';
import { applyTxtHighlights } from '../../app/annotations/paint.js';
import { connectAnnotationNeighbour } from '../../app/annotations/neighbours.js';
import { RETRY_UNSAVED_MS, SAVED_LATER_NOTICE } from '../../app/annotations/checked-save.js';

// The page's own body, its scripts left out.
const BODY = pageMarkup();
const HOSTILE = '<b>&"x<img src=x onerror=alert(1)>';

const listed = () => [...document.querySelectorAll('#notes-list .hl-note-item')].map((item) => item.getAttribute('data-id'));
const notice = () => document.getElementById('notif')?.textContent ?? '';

describe('notes panel, bookmarks, margin marks and tags on the page', () => {
  let s;
  beforeEach((t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    installAnnotationPage();
    document.body.innerHTML = BODY;
    localStorage.clear();
    s = resetState({
      fileName: 'a.txt',
      fileType: 'txt',
      _contentHash: 'K',
      txtPages: [{}, {}, {}, {}],
      highlights: [
        { id: 1, bookKey: 'K', text: 'bright cold day', color: 'blue', page: 1, note: '', tags: [], ts: '2025-03-05T10:00:00.000Z' },
        { id: 2, bookKey: 'K', text: HOSTILE, color: 'teal', page: 3, note: HOSTILE, tags: ['irony'], ts: '2025-03-06T10:00:00.000Z' },
        { id: 3, bookKey: 'OTHER', text: 'elsewhere', color: 'yellow', page: 1, note: '', tags: ['plot'] },
      ],
      bookmarks: [
        { id: 7, bookKey: 'K', label: HOSTILE, page: 3, fileType: 'txt', epubHref: null },
        { id: 8, bookKey: 'OTHER', label: 'not here', page: 1, fileType: 'txt', epubHref: null },
      ],
    });
    provide('renderNotesPanel', () => renderNotesPanel());
  });
  afterEach(() => {
    withdraw('renderNotesPanel');
    removeAnnotationPage();
  });

  test('lists the open book newest first; record texts stay text', () => {
    renderNotesPanel();
    assert.deepEqual(listed(), ['2', '1']);
    const item = document.querySelector('.hl-note-item[data-id="2"]');
    assert.equal(item.querySelector('.hl-text').textContent, `“${HOSTILE}”`);
    assert.equal(item.querySelector('.hl-meta').textContent, `Page 3 · Mar 6 · ${HOSTILE}`);
    assert.equal(item.querySelector('img, b'), null);
    assert.deepEqual([...item.querySelectorAll('.hl-tag-chip')].map((c) => c.textContent), ['#irony']);
    assert.equal(item.style.borderLeftColor, '#2a7d6f');
    assert.equal(item.querySelector('.hl-item-label').textContent, 'Evidence');
    localStorage.setItem('tavro_hl_labels', JSON.stringify({ teal: HOSTILE }));
    renderNotesPanel();
    assert.equal(document.querySelector('.hl-note-item[data-id="2"] .hl-item-label').textContent, HOSTILE);
  });

  test('received items: teal with the "shared" badge, filtered by their own colour, never deleted', () => {
    const disconnect = connectAnnotationNeighbour('getTvbSandboxedHighlights', () => [
      { id: 50, color: 'yellow', text: 'from a friend', page: 2, _sandboxed: true, _sandboxSource: HOSTILE },
    ]);
    try {
      filterNotes('yellow');
      assert.deepEqual(listed(), ['50']);
      const item = document.querySelector('.hl-note-item[data-id="50"]');
      assert.ok(item.classList.contains('note-item-sandboxed'));
      assert.equal(item.querySelector('.note-shared-badge').textContent, 'shared');
      assert.equal(item.style.background, '');
      filterNotes('teal');
      assert.deepEqual(listed(), ['2']);
      filterNotes('all');
      document.querySelector('.hl-note-item[data-id="50"] .hl-del').click();
      assert.deepEqual(listed(), ['50', '2', '1']);
      assert.match(notice(), /cannot be deleted/);
    } finally {
      disconnect();
      filterNotes('all');
    }
  });

  test('colour and text filters; an empty book shows the empty line', () => {
    filterNotes('blue');
    assert.deepEqual(listed(), ['1']);
    assert.ok(document.querySelector('.note-filter-btn[data-color="blue"]').classList.contains('active'));
    filterNotes('all');
    setNoteQuery('#iro');
    assert.deepEqual(listed(), ['2']);
    // A filter that hides every annotation shows the same line as a book without any.
    setNoteQuery('no highlight holds this');
    assert.equal(document.getElementById('notes-list').textContent, EMPTY_NOTES_TEXT);
    setNoteQuery('');
    filterNotes('rose');
    assert.deepEqual(listed(), []);
    assert.equal(document.getElementById('notes-list').textContent, EMPTY_NOTES_TEXT);
    filterNotes('all');
    s.highlights = s.highlights.filter((h) => h.bookKey === 'OTHER');
    renderNotesPanel();
    assert.equal(document.getElementById('notes-list').textContent, EMPTY_NOTES_TEXT);
  });

  test('deleting removes the record, its entry and its marks, and is stored', () => {
    const viewer = document.getElementById('txt-viewer');
    viewer.innerHTML = '<p>It was a bright cold day in April.</p>';
    applyTxtHighlights(viewer, 1, s);
    assert.ok(viewer.querySelector('mark[data-tavro-hl="1"]'));
    renderNotesPanel();
    document.querySelector('.hl-note-item[data-id="1"] .hl-del').click();
    assert.deepEqual(listed(), ['2']);
    assert.equal(viewer.querySelector('mark'), null);
    assert.equal(viewer.textContent, 'It was a bright cold day in April.');
    assert.deepEqual(JSON.parse(localStorage.getItem('tavro_highlights')).map((h) => h.id), [2, 3]);
  });

  test('a refused write is not reported done: the deletion stays, the user is told, and the retry stores it', async (t) => {
    const viewer = document.getElementById('txt-viewer');
    viewer.innerHTML = '<p>It was a bright cold day in April.</p>';
    applyTxtHighlights(viewer, 1, s);
    renderNotesPanel();
    const room = fakeStorage({});
    globalThis.localStorage = fakeStorage({}, { quotaError: 'QuotaExceededError' });
    assert.equal(await deleteHighlight(1), false);
    assert.deepEqual(listed(), ['2']);
    assert.equal(viewer.querySelector('mark'), null);
    assert.match(notice(), /^Storage full — Highlight deleted, not saved yet: the change stays and is saved once there is room/);
    assert.equal(await deleteBookmark(7), false);
    assert.deepEqual(s.bookmarks.map((b) => b.id), [8]);
    assert.match(notice(), /^Storage full — Bookmark removed, not saved yet/);
    assert.equal(await deleteHighlight(99), false, 'no such record: nothing to save');

    // Room again: the waiting save goes through by itself and says so.
    globalThis.localStorage = room;
    t.mock.timers.tick(RETRY_UNSAVED_MS);
    for (let i = 0; i < 5; i++) await new Promise((r) => setImmediate(r));
    assert.equal(notice(), SAVED_LATER_NOTICE);
    assert.deepEqual(JSON.parse(room.getItem('tavro_highlights')).map((h) => h.id), [2, 3]);
    assert.deepEqual(JSON.parse(room.getItem('tavro_bookmarks')).map((b) => b.id), [8]);
  });

  test('bookmarks: only the open book, hostile labels as text, deletion', () => {
    renderBookmarks();
    assert.notEqual(document.getElementById('bm-section').style.display, 'none');
    assert.equal(document.getElementById('bm-section-count').textContent, '1');
    assert.equal(document.querySelector('.bm-label').textContent, HOSTILE);
    assert.equal(document.querySelector('.bm-meta').textContent, 'Page 3');
    document.querySelector('.bm-item .bm-del').click();
    assert.deepEqual(s.bookmarks.map((b) => b.id), [8]);
    assert.equal(document.getElementById('bm-section').style.display, 'none');
    s.fileName = '';
    renderBookmarks();
    assert.equal(document.querySelectorAll('.bm-item').length, 0);
  });

  test('margin marks: a text strip per annotated page, PDF columns, none for EPUB', () => {
    renderMarginMarks();
    const strip = document.getElementById('txt-margin-col');
    assert.deepEqual(
      [...strip.querySelectorAll('.margin-glyph')].map((g) => [g.textContent, g.title, g.style.top]),
      [
        ['●', 'p.1', '0%'],
        ['❖', 'p.3', '50%'],
      ],
    );
    s.fileType = 'pdf';
    const wrap = document.createElement('div');
    wrap.className = 'pdf-page-wrap';
    wrap.dataset.page = '3';
    document.getElementById('canvas-area').appendChild(wrap);
    renderMarginMarks();
    assert.equal(document.getElementById('txt-margin-col'), null);
    assert.deepEqual([...wrap.querySelectorAll('.margin-glyph')].map((g) => g.title), ['1 highlight', '1 note', 'Bookmark']);
    s.fileType = 'epub';
    renderMarginMarks();
    assert.equal(document.querySelector('.margin-mark-col'), null);
  });

  test('the tag prompt adds normalised tags once, suggests the vocabulary and closes', () => {
    showTagPrompt(1);
    assert.ok(document.getElementById('tag-prompt').classList.contains('open'));
    assert.equal(document.getElementById('tag-chips').textContent, 'No tags yet');
    assert.deepEqual([...document.querySelectorAll('.tag-suggest')].map((c) => c.textContent), ['#irony', '#plot']);
    const input = document.getElementById('tag-input');
    input.value = 'Irony Device!';
    addTagFromInput();
    input.value = 'ironydevice';
    addTagFromInput();
    assert.deepEqual(s.highlights[0].tags, ['ironydevice']);
    assert.deepEqual(JSON.parse(localStorage.getItem('tavro_all_tags')), ['irony', 'ironydevice', 'plot']);
    document.querySelector('.tag-suggest').click();
    assert.deepEqual(s.highlights[0].tags, ['ironydevice', 'irony']);
    document.querySelector('#tag-chips .tag-chip-del').click();
    assert.deepEqual(s.highlights[0].tags, ['irony']);
    assert.ok(getAllTags().includes('ironydevice'), 'a removed tag stays in the vocabulary');
    dismissTagPrompt();
    assert.equal(tagTargetId(), null);
    assert.ok(!document.getElementById('tag-prompt').classList.contains('open'));
  });

  test('a tag that could not be stored stays on its highlight and the user is told it is not saved yet', async () => {
    showTagPrompt(1);
    const input = document.getElementById('tag-input');
    input.value = 'Metaphor';
    globalThis.localStorage = fakeStorage({}, { quotaError: 'QuotaExceededError' });
    addTagFromInput();
    assert.deepEqual(s.highlights[0].tags, ['metaphor']);
    for (let i = 0; i < 3; i++) await new Promise((r) => setImmediate(r));
    assert.match(notice(), /^Storage full — Tag #metaphor added, not saved yet/);
    dismissTagPrompt();
  });

  test('the label editor borrows the export box and gives back the same nodes', async () => {
    const box = document.querySelector('#export-modal .modal-box');
    const before = [...box.childNodes];
    let clicks = 0;
    document.getElementById('export-fmt-csv').addEventListener('click', () => clicks++);
    localStorage.setItem('tavro_hl_labels', JSON.stringify({ yellow: HOSTILE }));
    openHlLabelEditor();
    openHlLabelEditor(); // a second open must not set the editor aside as the dialog's content
    assert.ok(document.getElementById('export-modal').classList.contains('open'));
    assert.equal(document.getElementById('export-text'), null);
    const inputs = [...document.querySelectorAll('#hl-label-form .hl-label-input')];
    assert.deepEqual(inputs.map((i) => i.dataset.key), ['yellow', 'teal', 'rose', 'blue']);
    assert.equal(inputs[0].value, HOSTILE);
    assert.equal(inputs[1].placeholder, 'Color 2');
    closeHlLabelEditor();
    assert.ok(!document.getElementById('export-modal').classList.contains('open'));
    assert.equal(box.childNodes.length, before.length);
    before.forEach((node, i) => assert.equal(box.childNodes[i], node));
    document.getElementById('export-fmt-csv').click();
    assert.equal(clicks, 1);

    buildSelToolbar();
    openHlLabelEditor();
    const [yellow, teal] = document.querySelectorAll('#hl-label-form .hl-label-input');
    yellow.value = '  Thesis ';
    teal.value = '';
    await saveHlLabelForm();
    assert.deepEqual(JSON.parse(localStorage.getItem('tavro_hl_labels')), {
      yellow: 'Thesis',
      teal: 'Evidence',
      rose: 'Question',
      blue: 'Vocab',
    });
    assert.equal(notice(), 'Highlight labels saved');
    assert.equal(document.getElementById('hl-label-yellow').textContent, 'Thesis');
    assert.equal(document.getElementById('hl-btn-yellow').dataset.tip, '● Thesis — select text first');
    assert.equal(document.getElementById('sel-label-yellow').textContent, 'Thesis');
    assert.equal(box.childNodes[0], before[0]);
  });

  test('an empty stored label keeps its colour\'s text in the toolbars and shows as "Color n" in the editor', () => {
    localStorage.setItem('tavro_hl_labels', JSON.stringify({ yellow: 'Thesis', teal: '', rose: 'Question', blue: '' }));
    const before = document.getElementById('hl-label-teal').textContent;
    buildSelToolbar();
    initHlLabels();
    showSelToolbar(100, 100);
    hideSelToolbar();
    assert.equal(document.getElementById('sel-label-teal').textContent, 'Evidence');
    assert.equal(document.getElementById('sel-label-blue').textContent, 'Vocab');
    assert.equal(document.getElementById('sel-label-yellow').textContent, 'Thesis');
    assert.equal(document.getElementById('hl-label-teal').textContent, before);

    openHlLabelEditor();
    const values = [...document.querySelectorAll('#hl-label-form .hl-label-input')].map((i) => i.value);
    assert.deepEqual(values, ['Thesis', 'Color 2', 'Question', 'Color 4']);
    saveHlLabelForm();
    assert.deepEqual(JSON.parse(localStorage.getItem('tavro_hl_labels')), {
      yellow: 'Thesis',
      teal: 'Color 2',
      rose: 'Question',
      blue: 'Color 4',
    });
    assert.equal(document.getElementById('sel-label-teal').textContent, 'Color 2');
    localStorage.removeItem('tavro_hl_labels');
    initHlLabels();
  });

  test('a refused label write keeps the editor open and says so', async () => {
    openHlLabelEditor();
    globalThis.localStorage = fakeStorage({}, { quotaError: 'QuotaExceededError' });
    assert.equal(await saveHlLabelForm(), false);
    assert.ok(document.getElementById('hl-label-form'));
    assert.match(notice(), /^Labels not saved/);
    closeHlLabelEditor();
    initHlLabels();
    assert.equal(document.getElementById('hl-label-yellow').textContent, 'Key idea');
  });
});

test('an EPUB bookmark or highlight goes to its own copy of a section the spine lists more than once', () => {
  const spine = ['cover.xhtml', 'part.xhtml', 'part.xhtml', 'part.xhtml', 'end.xhtml'].map((href) => ({ href }));
  const cases = [
    // [what, record, target]
    ['the second copy', { page: 3, epubHref: 'part.xhtml' }, 2],
    ['the third copy', { page: 4, epubHref: 'part.xhtml' }, 3],
    ['a section listed once', { page: 5, epubHref: 'end.xhtml' }, 4],
    ['an address with a fragment', { page: 2, epubHref: 'part.xhtml#top' }, 1],
    ['a page that is no longer that section goes by address', { page: 5, epubHref: 'part.xhtml' }, 'part.xhtml'],
    ['a page beyond the spine goes by address', { page: 9, epubHref: 'end.xhtml' }, 'end.xhtml'],
    ['a record without a page goes by address', { epubHref: 'part.xhtml' }, 'part.xhtml'],
  ];
  for (const [what, record, target] of cases) assert.equal(epubRecordTarget(record, spine), target, what);
  assert.equal(epubRecordTarget({ page: 3, epubHref: 'part.xhtml' }, undefined), 'part.xhtml', 'no spine: by address');
});
