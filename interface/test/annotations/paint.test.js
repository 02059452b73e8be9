import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  applyTxtHighlights,
  highlightTextInDoc,
  findInSection,
  unpaintHighlight,
  boundaryTolerantPattern,
  MARK_TITLE,
} from '../../app/annotations/paint.js';
import { buildMarkCSS, setCurrentHlStyle } from '../../app/annotations/records.js';
import { installAnnotationPage, removeAnnotationPage, resetState } from './support.js';

const BOOK = { fileName: 'book.txt', fileType: 'txt', _contentHash: 'feedfacefeedface', currentPage: 1 };

function hl(id, text, extra = {}) {
  return { id, bookKey: BOOK._contentHash, text, color: 'yellow', page: 1, epubHref: null, note: '', tags: [], ts: '', ...extra };
}

function viewer(html) {
  document.body.innerHTML = `<div id="txt-viewer">${html}</div>`;
  return document.getElementById('txt-viewer');
}

function marksOf(container, id) {
  return [...container.querySelectorAll('mark[data-tavro-hl]')].filter((m) => m.getAttribute('data-tavro-hl') === String(id));
}

describe('painting text pages and PDF text layers', () => {
  beforeEach(() => {
    installAnnotationPage();
    setCurrentHlStyle('fill');
  });
  afterEach(() => removeAnnotationPage());

  test('a phrase that occurs twice gets two dressed marks', () => {
    const s = resetState({ ...BOOK, highlights: [hl(11, 'brown fox', { color: 'teal' })] });
    const c = viewer('<p>The brown fox ran. Another Brown  fox slept.</p>');
    applyTxtHighlights(c, 1, s);
    const marks = marksOf(c, 11);
    assert.equal(marks.length, 2);
    assert.deepEqual(
      marks.map((m) => m.textContent),
      ['brown fox', 'Brown  fox'],
    );
    for (const m of marks) {
      assert.ok(m.classList.contains('tavro-hl'));
      assert.equal(m.getAttribute('style'), buildMarkCSS('teal', false));
      assert.equal(m.title, MARK_TITLE);
    }
  });

  test('a highlight runs across element boundaries: PDF words and text-page paragraphs', () => {
    const s = resetState({ ...BOOK, highlights: [hl(1, 'quick brown fox'), hl(2, 'ends here.\n\nAnd starts')] });
    const c = viewer('<span>The </span><span>quick </span><span>brown </span><span>fox </span><p>It ends here.</p><p>And starts again.</p>');
    applyTxtHighlights(c, 1, s);
    assert.equal(marksOf(c, 1).map((m) => m.textContent).join(''), 'quick brown fox');
    assert.equal(marksOf(c, 1).length, 3);
    assert.equal(marksOf(c, 2).map((m) => m.textContent).join(''), 'ends here.And starts');
  });

  test('search marks survive a repaint and highlights are not doubled', () => {
    const s = resetState({ ...BOOK, highlights: [hl(5, 'lazy dog')] });
    const c = viewer('<p>the <mark class="tavro-search">lazy</mark> dog sleeps</p>');
    applyTxtHighlights(c, 1, s);
    applyTxtHighlights(c, 1, s);
    assert.equal(c.querySelectorAll('mark.tavro-search').length, 1);
    assert.equal(c.querySelector('mark.tavro-search').textContent, 'lazy');
    assert.equal(marksOf(c, 5).map((m) => m.textContent).join(''), 'lazy dog');
    s.highlights = [];
    applyTxtHighlights(c, 1, s);
    assert.equal(marksOf(c, 5).length, 0);
    assert.equal(c.querySelectorAll('mark.tavro-search').length, 1);
  });

  test('only the page’s highlights of the open book with three characters or more are painted', () => {
    const s = resetState({
      ...BOOK,
      highlights: [
        hl(1, 'alpha beta', { page: 1 }),
        hl(2, 'gamma', { page: 2 }),
        hl(3, 'delta', { page: undefined }),
        hl(4, 'epsilon', { bookKey: 'another-book' }),
        hl(5, 'zeta', { bookKey: undefined }),
        hl(6, 'et'),
      ],
    });
    const c = viewer('<p>alpha beta gamma delta epsilon zeta et</p>');
    applyTxtHighlights(c, 1, s);
    const painted = [...c.querySelectorAll('mark[data-tavro-hl]')].map((m) => m.getAttribute('data-tavro-hl'));
    assert.deepEqual(painted, ['1', '3', '5']);
  });

  test('a mark click goes no further than the mark', () => {
    const s = resetState({ ...BOOK, highlights: [hl(9, 'click me')] });
    const c = viewer('<p>please click me now</p>');
    let reached = false;
    c.addEventListener('click', () => (reached = true));
    applyTxtHighlights(c, 1, s);
    marksOf(c, 9)[0].click();
    assert.equal(reached, false);
  });

  test('unpainting a deleted highlight leaves the container as it was', () => {
    const s = resetState({ ...BOOK, highlights: [hl(7, 'over the'), hl(8, 'fox')] });
    const original = '<span>jumps </span><span>over </span><span>the </span><span>fox</span>';
    const c = viewer(original);
    applyTxtHighlights(c, 1, s);
    unpaintHighlight(7, s);
    assert.equal(marksOf(c, 7).length, 0);
    assert.equal(marksOf(c, 8).length, 1);
    unpaintHighlight(8, s);
    assert.equal(c.innerHTML, original);
    assert.equal(c.querySelector('span').childNodes.length, 1);
  });

  test('without the marking library nothing happens', () => {
    delete window.Mark;
    const s = resetState({ ...BOOK, highlights: [hl(1, 'anything')] });
    const c = viewer('<p>anything</p>');
    applyTxtHighlights(c, 1, s);
    assert.equal(c.innerHTML, '<p>anything</p>');
  });

  test('the fallback pattern treats the highlight as text, never as a pattern', () => {
    assert.equal(boundaryTolerantPattern('a.b (c)\n\n[d]*').source, 'a\\.b\\s*\\(c\\)\\s*\\[d\\]\\*');
  });
});

describe('painting EPUB sections', () => {
  beforeEach(() => installAnnotationPage());
  afterEach(() => removeAnnotationPage());

  function section(html) {
    const doc = document.implementation.createHTMLDocument('section');
    doc.body.innerHTML = html;
    return doc;
  }

  test('only the first occurrence is marked, and a repaint adds no second mark', () => {
    const doc = section('<p>Call me Ishmael. Call me Ishmael.</p>');
    highlightTextInDoc(doc, 'call ME   ishmael', 'blue', 42);
    highlightTextInDoc(doc, 'call ME   ishmael', 'blue', 42);
    const marks = doc.querySelectorAll('mark[data-tavro-hl="42"]');
    assert.equal(marks.length, 1);
    assert.equal(marks[0].textContent, 'Call me Ishmael');
    assert.equal(marks[0].getAttribute('style'), buildMarkCSS('blue', true));
    assert.equal(marks[0].className, '');
  });

  test('a match across nodes is wrapped piece by piece; script, style and earlier marks are skipped', () => {
    const doc = section('<style>p{}</style><p>Some <em>very\n  old</em> words</p><script>old words</script>');
    highlightTextInDoc(doc, 'very old words', 'rose', 1);
    assert.deepEqual(
      [...doc.querySelectorAll('mark')].map((m) => m.textContent),
      ['very\n  old', ' words'],
    );
    highlightTextInDoc(doc, 'old words', 'teal', 2);
    assert.equal(doc.querySelectorAll('mark[data-tavro-hl="2"]').length, 0);
  });

  test('a long text not found whole is marked over a prefix that is found', () => {
    const found = 'a'.repeat(0) + 'The opening words of the chapter are here and they continue for a while longer';
    const text = `${found} but then the text differs from the book`;
    const full = `Intro. ${found} and then something else entirely.`;
    const hit = findInSection(full, text);
    assert.ok(hit);
    assert.equal(full.slice(hit.start, hit.end), text.slice(0, 60));
  });

  test('texts shorter than three characters and empty documents are left alone', () => {
    const doc = section('<p>ab ab</p>');
    highlightTextInDoc(doc, 'ab', 'yellow', 3);
    highlightTextInDoc(section(''), 'anything', 'yellow', 4);
    assert.equal(doc.querySelectorAll('mark').length, 0);
  });
});
