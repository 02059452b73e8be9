import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../shell/support/page.js';
import { buildGridCard, buildListItem } from '../../app/library-view/cards.js';

beforeEach(() => installPage());
afterEach(() => removePage());

const HOSTILE = `"><img src=x onerror="window.__pwned=1"><script>window.__pwned=2</script>'`;
const hostileRecord = {
  id: `id'); window.__pwned=3; ('`,
  title: HOSTILE,
  name: HOSTILE,
  fileType: 'pdf" onmouseover="x',
  _fromTvb: true,
  _tvbSource: HOSTILE,
  subjects: [HOSTILE],
  readStatus: HOSTILE,
  cover: 'javascript:alert(1)',
  lastPage: 2,
  totalPages: 300,
  needsReopen: false,
};

function recordingActions() {
  const calls = [];
  const record = (name) => (...args) => calls.push([name, ...args.filter((a) => typeof a === 'string')]);
  return {
    calls,
    actions: {
      open: record('open'),
      changeStorage: record('changeStorage'),
      remove: record('remove'),
      editCover: record('editCover'),
      chooseStatus: record('chooseStatus'),
      filterBySubject: record('filterBySubject'),
      addSubject: record('addSubject'),
    },
  };
}

for (const [label, build] of [['grid card', buildGridCard], ['list row', buildListItem]]) {
  test(`a hostile title and id make no markup in the ${label}`, () => {
    const node = build(hostileRecord, {}, { coverMode: 'real', sessionCache: new Map() });
    document.body.appendChild(node);
    assert.equal(node.querySelectorAll('script').length, 0);
    const images = node.querySelectorAll('img');
    assert.ok([...images].every((img) => img.className.startsWith('lib-cover-img')), 'only the cover image');
    for (const element of node.querySelectorAll('*')) {
      for (const attr of element.attributes) assert.ok(!attr.name.startsWith('on'), `no inline handler (${attr.name})`);
    }
    assert.ok(node.textContent.includes(HOSTILE), 'the title shows as text');
    assert.equal(node.dataset.bookId, hostileRecord.id);
    assert.equal(globalThis.window.__pwned, undefined);
  });
}

test('grid card: badges, labels and controls that act only on themselves', () => {
  const { calls, actions } = recordingActions();
  const card = buildGridCard(
    { id: 'b1', title: 'Moby Dick', fileType: 'mobi', needsReopen: true, lastPage: 2, totalPages: 300, subjects: ['Sea'], readStatus: 'want', customCover: 'data:image/jpeg;base64,AA' },
    actions,
    { coverMode: 'art', sessionCache: new Map([['b1', {}]]) },
  );
  const text = (sel) => card.querySelector(sel)?.textContent;
  assert.equal(text('.lib-type-badge'), 'MOBI');
  assert.equal(text('.lib-storage-badge'), '✓ SESSION');
  assert.equal(text('.lib-progress-text'), '1% read');
  assert.equal(text('.lib-status-pill'), '📌 To read');
  assert.equal(card.title, "Click to open — you'll be asked to select the file");
  assert.equal(card.querySelector('.lib-cover-btn').title, 'Replace / remove custom cover');
  assert.equal(card.querySelector('.lib-cover-img').getAttribute('src'), 'data:image/jpeg;base64,AA');
  const [file, loc] = card.querySelectorAll('.lib-store-btn');
  assert.deepEqual([file.textContent, file.classList.contains('active'), loc.textContent, loc.classList.contains('active')], ['File', false, 'Location', true]);
  for (const sel of ['.lib-del-btn', '.lib-cover-btn', '.lib-store-btn', '.lib-status-pill', '.lib-subject-chip', '.lib-subject-add']) card.querySelector(sel).click();
  card.click();
  assert.deepEqual(calls, [
    ['remove', 'b1'],
    ['editCover', 'b1'],
    ['changeStorage', 'b1', 'local'],
    ['chooseStatus', 'b1'],
    ['filterBySubject', 'Sea'],
    ['addSubject', 'b1'],
    ['open', 'b1'],
  ]);
});

test('list row: size, words, progress, storage pair, and no card-only parts', () => {
  const { calls, actions } = recordingActions();
  const row = buildListItem({ id: 'r1', title: 'Empty', fileType: 'txt', size: 0, wordCount: 0, lastPage: 1, totalPages: 300, _fromTvb: true }, actions, { coverMode: 'real' });
  assert.match(row.querySelector('.lib-row-meta').textContent, / · 0\.0 MB$/);
  assert.equal(row.querySelector('.lib-row-percent').textContent, '—');
  assert.equal(row.querySelector('.lib-status-pill').textContent, '+ Tag');
  assert.deepEqual([...row.querySelectorAll('.lib-store-btn')].map((b) => b.textContent), ['File', 'Loc.']);
  assert.equal(row.querySelector('.lib-shared-badge, .lib-storage-badge, .lib-cover-btn, .lib-subjects'), null);
  assert.equal(row.getAttribute('draggable'), null);
  row.querySelectorAll('.lib-store-btn')[1].click();
  row.querySelector('.lib-row-del').click();
  row.click();
  assert.deepEqual(calls, [['changeStorage', 'r1', 'locate'], ['remove', 'r1'], ['open', 'r1']]);
});

test('escHtml of a title with both quotes and an ampersand shows unchanged in either kind of attribute', async () => {
  const { escHtml } = await import('../../app/shell/text.js');
  const title = `Tom & "Jerry's" <Tale>`;
  const holder = document.createElement('div');
  holder.innerHTML = `<span title="${escHtml(title)}" data-x='${escHtml(title)}'>${escHtml(title)}</span>`;
  const span = holder.firstElementChild;
  assert.deepEqual([span.getAttribute('title'), span.dataset.x, span.textContent, holder.children.length], [title, title, title, 1]);
});

test('a record read without its images asks for the stored one when shown, custom before cover', () => {
  const summary = (flags) => Object.defineProperty({ ...hostileRecord, id: 'b1', cover: null, customCover: null }, 'coversUnread', { value: flags });
  for (const [label, build] of [['grid card', buildGridCard], ['list row', buildListItem]]) {
    for (const [flags, wanted] of [
      [{ cover: true, customCover: true }, 'customCover'],
      [{ cover: true, customCover: false }, 'cover'],
      [{ cover: false, customCover: false }, null],
    ]) {
      const deferred = [];
      const node = build(summary(flags), { deferStoredCover: (img, id, field) => deferred.push([img, id, field]) }, { coverMode: 'real', sessionCache: new Map() });
      assert.deepEqual(deferred.map(([, id, field]) => [id, field]), wanted ? [['b1', wanted]] : [], `${label}: ${JSON.stringify(flags)}`);
      if (wanted) assert.ok(node.contains(deferred[0][0]) && !deferred[0][0].getAttribute('src'), `${label}: an empty image waits`);
    }
  }
});
