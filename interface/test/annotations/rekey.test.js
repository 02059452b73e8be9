import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { provisionalKeys, rekeyOpenBook, rekeyRecords } from '../../app/annotations/rekey.js';
import { getCurrentBookKey, inOpenScope, inStrictScope } from '../../app/annotations/records.js';
import { resetState } from './support.js';

const HASH = '0011223344556677';

function openBook(fields = {}) {
  return resetState({ fileName: 'Dune.pdf', fileType: 'pdf', currentFile: { size: 2048 }, ...fields });
}

describe('re-keying records made before the fingerprint arrived', () => {
  test('the provisional keys are the library id and the name-and-size id', () => {
    assert.deepEqual(provisionalKeys(openBook({ _libId: 'lib-7' })), ['lib-7', 'dune_pdf_2048']);
    assert.deepEqual(provisionalKeys(openBook()), ['dune_pdf_2048']);
    assert.deepEqual(provisionalKeys(resetState()), []);
  });

  test('records under either provisional key move to the fingerprint and are saved once', () => {
    const s = openBook({
      _libId: 'lib-7',
      highlights: [
        { id: 1, bookKey: 'dune_pdf_2048', text: 'spice' },
        { id: 2, bookKey: 'lib-7', text: 'melange' },
        { id: 3, bookKey: 'other-book', text: 'water' },
        { id: 4, text: 'keyless' },
        { id: 5, bookKey: 'unknown', text: 'nobody' },
      ],
      bookmarks: [{ id: 6, bookKey: 'lib-7', label: 'Page 2' }],
    });
    let saves = 0;
    const save = () => saves++;
    // Before the fingerprint: nothing moves.
    assert.equal(rekeyOpenBook(s, save), 0);
    s._contentHash = HASH;
    assert.equal(rekeyOpenBook(s, save), 3);
    assert.equal(saves, 1);
    assert.deepEqual(
      s.highlights.map((r) => r.bookKey),
      [HASH, HASH, 'other-book', undefined, 'unknown'],
    );
    assert.equal(s.bookmarks[0].bookKey, HASH);
    // The book now finds them under its new key, by both rules.
    const key = getCurrentBookKey(s);
    assert.ok(s.highlights.slice(0, 2).every((r) => inOpenScope(r, key)));
    assert.ok(inStrictScope(s.bookmarks[0], key));
    // Calling again changes and saves nothing.
    assert.equal(rekeyOpenBook(s, save), 0);
    assert.equal(saves, 1);
  });

  test('nothing moves without source keys or without a target', () => {
    const lists = [[{ id: 1, bookKey: 'a' }]];
    assert.equal(rekeyRecords(lists, [], HASH), 0);
    assert.equal(rekeyRecords(lists, ['a'], null), 0);
    assert.equal(lists[0][0].bookKey, 'a');
  });
});
