import { test, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from './support/page.js';
import { notify, NOTICE_VISIBLE_MS } from '../../app/shell/notices.js';
import { showLoading, setLoadMsg, hideLoading } from '../../app/shell/loading.js';

let document;

beforeEach(() => {
  ({ document } = installPage({ markup: true }));
  mock.timers.enable({ apis: ['setTimeout'] });
});

afterEach(() => {
  mock.timers.reset();
  removePage();
});

const notice = () => document.getElementById('notif');

test('notify hides the notice 2,800 ms after the last call', () => {
  assert.equal(NOTICE_VISIBLE_MS, 2800);
  notify('Saved to library ✓');
  assert.equal(notice().textContent, 'Saved to library ✓');
  assert.ok(notice().classList.contains('show'));
  mock.timers.tick(2000);
  notify('Analysis complete');
  assert.equal(notice().textContent, 'Analysis complete', 'the second text replaces the first');
  mock.timers.tick(2799);
  assert.ok(notice().classList.contains('show'), 'still shown 4,799 ms after the first call');
  mock.timers.tick(1);
  assert.ok(!notice().classList.contains('show'), 'hidden 2,800 ms after the second call');
});

test('notify shows its message as text, never as markup', () => {
  notify('<img src=x onerror=alert(1)> & more');
  assert.equal(notice().textContent, '<img src=x onerror=alert(1)> & more');
  assert.equal(notice().children.length, 0);
});

test('notify builds the notice element when the page lacks it', () => {
  notice().remove();
  notify('Tip');
  assert.equal(document.querySelectorAll('#notif').length, 1);
  assert.equal(notice().textContent, 'Tip');
});

test('the loading overlay shows, changes and hides', () => {
  const overlay = document.getElementById('loading');
  assert.ok(!overlay.classList.contains('active'), 'hidden at start');
  assert.equal(document.getElementById('loading-msg').textContent, 'Opening file…');
  showLoading('Opening file…', 0);
  assert.ok(overlay.classList.contains('active'));
  assert.equal(document.getElementById('loading-bar').style.width, '0%');
  setLoadMsg('Running analysis…', 60);
  assert.equal(document.getElementById('loading-msg').textContent, 'Running analysis…');
  assert.equal(document.getElementById('loading-bar').style.width, '60%');
  setLoadMsg('Rendering…', 250);
  assert.equal(document.getElementById('loading-bar').style.width, '100%', 'the bar never overflows its track');
  hideLoading();
  assert.ok(!overlay.classList.contains('active'));
});
