import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  HL_COLORS,
  HL_STYLES,
  DEFAULT_HL_LABELS,
  STORAGE_FULL_NOTICE,
  buildMarkCSS,
  getCurrentBookKey,
  getHlLabels,
  inOpenScope,
  inStrictScope,
  makeBookmarkRecord,
  makeHighlightRecord,
  persist,
  restoreHlStyle,
  getHlStyle,
} from '../../app/annotations/records.js';
import { fakeStorage, resetState } from './support.js';

const TINTS = {
  yellow: ['rgba(240,208,128,0.35)', 'rgba(240,208,128,0.5)', '#b8860b'],
  teal: ['rgba(126,205,192,0.35)', 'rgba(126,205,192,0.5)', '#2a7d6f'],
  rose: ['rgba(232,154,170,0.35)', 'rgba(232,154,170,0.5)', '#9b3a4a'],
  blue: ['rgba(122,175,216,0.35)', 'rgba(122,175,216,0.5)', '#2a5a8f'],
};

function expectedCSS(color, forEpub, style) {
  const [tint, epubTint, border] = TINTS[color];
  const before = {
    fill: [`background:${forEpub ? epubTint : tint}`, `border-bottom:1px solid ${border}`],
    line: ['background:transparent', `border-bottom:2px solid ${border}`],
    over: ['background:transparent', `border-top:2px solid ${border}`],
    box: ['background:transparent', `outline:1.5px solid ${border}`, 'outline-offset:1px'],
  }[style];
  const tail = ['border-radius:2px', 'padding:0 1px', 'cursor:pointer'];
  return [...before, ...tail].map((d) => (forEpub ? `${d} !important` : d)).join(';');
}

describe('buildMarkCSS', () => {
  test('the documented example: yellow, fill, outside EPUB', () => {
    assert.equal(
      buildMarkCSS('yellow', false, 'fill'),
      'background:rgba(240,208,128,0.35);border-bottom:1px solid #b8860b;border-radius:2px;padding:0 1px;cursor:pointer',
    );
  });

  for (const color of Object.keys(HL_COLORS)) {
    for (const style of HL_STYLES) {
      for (const forEpub of [false, true]) {
        test(`${color} ${style} ${forEpub ? 'EPUB' : 'page'}`, () => {
          assert.equal(buildMarkCSS(color, forEpub, style), expectedCSS(color, forEpub, style));
        });
      }
    }
  }

  test('an unlisted colour looks like yellow, an unlisted style like fill', () => {
    assert.equal(buildMarkCSS('purple', true, 'dotted'), expectedCSS('yellow', true, 'fill'));
    assert.equal(buildMarkCSS(undefined, false, 'box'), expectedCSS('yellow', false, 'box'));
  });

  test('the EPUB form makes every declaration important, the last included', () => {
    const declarations = buildMarkCSS('rose', true, 'line').split(';');
    assert.ok(declarations.every((d) => d.endsWith(' !important')), declarations.join(';'));
  });
});

describe('book scoping', () => {
  // [situation, record key, current key, open rule, strict rule]
  const cases = [
    ['no book open, keyed record', 'abc', null, true, false],
    ['no book open, record without key', undefined, null, true, false],
    ['key match', 'abc', 'abc', true, true],
    ['another key', 'xyz', 'abc', false, false],
    ['record without key, book open', undefined, 'abc', true, false],
    ['empty key, book open', '', 'abc', true, false],
    ['"unknown" with a book open', 'unknown', 'abc', false, false],
  ];
  for (const [name, bookKey, key, open, strict] of cases) {
    test(name, () => {
      const record = bookKey === undefined ? { id: 1 } : { id: 1, bookKey };
      assert.equal(inOpenScope(record, key), open, 'open rule');
      assert.equal(inStrictScope(record, key), strict, 'strict rule');
    });
  }

  test('the current key: none without a document, else fingerprint, library id, name-and-size id', () => {
    assert.equal(getCurrentBookKey(resetState({ _contentHash: 'ffff' })), null);
    assert.equal(getCurrentBookKey(resetState({ fileName: 'A.pdf', _contentHash: 'ffff', _libId: 'lib1' })), 'ffff');
    assert.equal(getCurrentBookKey(resetState({ fileName: 'A.pdf', _libId: 'lib1' })), 'lib1');
    assert.equal(getCurrentBookKey(resetState({ fileName: 'My Book.txt', currentFile: { size: 12 } })), 'my_book_txt_12');
  });
});

describe('records', () => {
  test('a highlight has its properties in stored order and "unknown" without a key', () => {
    const now = new Date('2025-01-01T00:00:00.000Z');
    const record = makeHighlightRecord({ text: '  some text \n', page: 3, color: 'teal', now }, resetState());
    assert.deepEqual(Object.keys(record), ['id', 'bookKey', 'text', 'color', 'page', 'epubHref', 'note', 'tags', 'ts']);
    assert.deepEqual(record, {
      id: now.getTime(),
      bookKey: 'unknown',
      text: 'some text',
      color: 'teal',
      page: 3,
      epubHref: null,
      note: '',
      tags: [],
      ts: '2025-01-01T00:00:00.000Z',
    });
  });

  test('a bookmark takes the open book key', () => {
    const s = resetState({ fileName: 'a.pdf', _contentHash: '0123456789abcdef', fileType: 'pdf' });
    const record = makeBookmarkRecord({ label: 'Page 4', page: 4, fileType: 'pdf' }, s);
    assert.deepEqual(Object.keys(record), ['id', 'bookKey', 'label', 'page', 'fileType', 'epubHref', 'ts']);
    assert.equal(record.bookKey, '0123456789abcdef');
  });
});

describe('persist', () => {
  let notices;
  let scheduled;
  const report = (msg) => notices.push(msg);
  const schedule = (fn, ms) => scheduled.push(ms);
  beforeEach(() => {
    notices = [];
    scheduled = [];
  });

  test('writes both lists whole and redraws the margin marks 50 ms later', () => {
    const s = resetState({ highlights: [{ id: 1, text: 'abc' }], bookmarks: [{ id: 2, label: 'x' }] });
    const storage = fakeStorage();
    assert.equal(persist({ s, storage, report, schedule }), true);
    assert.equal(storage.getItem('tavro_highlights'), '[{"id":1,"text":"abc"}]');
    assert.equal(storage.getItem('tavro_bookmarks'), '[{"id":2,"label":"x"}]');
    assert.deepEqual(notices, []);
    assert.deepEqual(scheduled, [50]);
  });

  for (const name of ['QuotaExceededError', 'NS_ERROR_DOM_QUOTA_REACHED']) {
    test(`a full store (${name}) is reported at every save and keeps the change in memory`, (t) => {
      t.mock.method(console, 'warn', () => {});
      const s = resetState({ highlights: [{ id: 1 }] });
      const storage = fakeStorage({ tavro_highlights: '[]' }, { quotaError: name });
      assert.equal(persist({ s, storage, report, schedule }), false);
      assert.equal(persist({ s, storage, report, schedule }), false);
      assert.deepEqual(notices, [STORAGE_FULL_NOTICE, STORAGE_FULL_NOTICE]);
      // The failed highlights write skips the bookmarks write; what was stored stays.
      assert.deepEqual(storage.writes, ['tavro_highlights', 'tavro_highlights']);
      assert.equal(storage.getItem('tavro_highlights'), '[]');
      assert.equal(s.highlights.length, 1);
      assert.deepEqual(scheduled, [50, 50]);
    });
  }

  test('another storage error is logged, not shown', (t) => {
    const warn = t.mock.method(console, 'warn', () => {});
    const storage = fakeStorage({}, { quotaError: 'SecurityError' });
    persist({ s: resetState(), storage, report, schedule });
    assert.deepEqual(notices, []);
    assert.equal(warn.mock.calls[0].arguments[0], 'persist failed:');
  });
});

describe('labels and mark style from storage', () => {
  const labelCases = [
    ['absent', null, DEFAULT_HL_LABELS],
    ['not JSON', '{oops', DEFAULT_HL_LABELS],
    ['a list', '["a","b"]', DEFAULT_HL_LABELS],
    ['a number', '42', DEFAULT_HL_LABELS],
    ['one colour renamed', '{"teal":"Proof"}', { ...DEFAULT_HL_LABELS, teal: 'Proof' }],
    ['an empty label overrides', '{"yellow":""}', { ...DEFAULT_HL_LABELS, yellow: '' }],
    ['a non-text label is ignored', '{"rose":{"x":1},"blue":7}', DEFAULT_HL_LABELS],
    ['markup is kept as plain text', '{"blue":"<b>x</b>"}', { ...DEFAULT_HL_LABELS, blue: '<b>x</b>' }],
  ];
  for (const [name, stored, expected] of labelCases) {
    test(`labels: ${name}`, () => {
      const storage = fakeStorage(stored === null ? {} : { tavro_hl_labels: stored });
      assert.deepEqual(getHlLabels(storage), expected);
    });
  }

  const styleCases = [
    [null, 'fill'],
    ['dotted', 'fill'],
    ['', 'fill'],
    ['BOX', 'fill'],
    ['box', 'box'],
    ['over', 'over'],
  ];
  for (const [stored, expected] of styleCases) {
    test(`style: stored ${JSON.stringify(stored)} gives ${expected}`, () => {
      const storage = fakeStorage(stored === null ? {} : { tavro_hl_style: stored });
      assert.equal(restoreHlStyle(storage), expected);
      assert.equal(getHlStyle(), expected);
    });
  }

  test('an unreadable store gives the defaults', () => {
    const storage = {
      getItem() {
        throw new Error('denied');
      },
    };
    assert.deepEqual(getHlLabels(storage), DEFAULT_HL_LABELS);
    assert.equal(restoreHlStyle(storage), 'fill');
  });
});
