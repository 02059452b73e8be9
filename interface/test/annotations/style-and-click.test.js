import { test, describe, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { applyTxtHighlights } from '../../app/annotations/paint.js';
import { setHlStyle, initHlStyle } from '../../app/annotations/style.js';
import { buildMarkCSS, getHlStyle, setCurrentHlStyle } from '../../app/annotations/records.js';
import { installAnnotationPage, removeAnnotationPage, resetState } from './support.js';
import { pageMarkup } from '../shell/support/page.js';

// The page's own body, its scripts left out.
const BODY = pageMarkup();

describe('mark style and mark clicks on the page', () => {
  let s;
  beforeEach((t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    installAnnotationPage();
    document.body.innerHTML = BODY;
    localStorage.clear();
    setCurrentHlStyle('fill');
    s = resetState({
      fileName: 'a.txt',
      fileType: 'txt',
      highlights: [{ id: 123, text: 'bright cold day', color: 'blue', page: 1 }],
    });
    const viewer = document.getElementById('txt-viewer');
    viewer.innerHTML = '<p>It was a bright cold day in April.</p>';
    applyTxtHighlights(viewer, 1, s);
  });
  afterEach(() => removeAnnotationPage());

  test('a new style is stored, marks its menu button and restyles painted marks; others are ignored', () => {
    setHlStyle('box');
    assert.equal(getHlStyle(), 'box');
    assert.equal(localStorage.getItem('tavro_hl_style'), 'box');
    assert.equal(document.querySelector('#txt-viewer mark').getAttribute('style'), buildMarkCSS('blue', false, 'box'));
    assert.deepEqual(
      ['fill', 'line', 'over', 'box'].map((n) => document.getElementById(`hl-style-${n}`).classList.contains('active')),
      [false, false, false, true],
    );
    setHlStyle('dotted');
    assert.equal(getHlStyle(), 'box');
    assert.equal(localStorage.getItem('tavro_hl_style'), 'box');
    setCurrentHlStyle('line');
    initHlStyle();
    assert.ok(document.getElementById('hl-style-line').classList.contains('active'));
  });

  test('a mark click opens the Notes tab and brings its note into view', (t) => {
    const item = document.createElement('div');
    item.setAttribute('data-id', '123');
    const scrolled = t.mock.fn();
    item.scrollIntoView = scrolled;
    document.getElementById('notes-list').appendChild(item);
    document.querySelector('#txt-viewer mark').click();
    assert.equal(document.getElementById('ptab-notes').style.display, '');
    assert.equal(document.getElementById('ptab-overview').style.display, 'none');
    assert.equal(scrolled.mock.callCount(), 0);
    t.mock.timers.tick(100);
    assert.deepEqual(scrolled.mock.calls[0].arguments, [{ behavior: 'smooth', block: 'center' }]);
  });
});
