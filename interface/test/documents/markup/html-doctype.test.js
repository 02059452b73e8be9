// An HTML book's document type declaration, internal subset and all, is the file's markup: none of
// it reaches the text shown; a book without a subset is parsed as it stands.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withPlainDocumentType } from '../../../app/documents/markup/html-doctype.js';
import { documentTypeSpan } from '../../../app/documents/text/xml-entity-guard.js';

const BODY = '<html><body><p>Text</p></body></html>';

test('a declaration with an internal subset gives way to a plain one; the rest stays as written', () => {
  const cases = [
    ['<!DOCTYPE html [ <!ENTITY j "x"> ]>', '<!DOCTYPE html>'],
    ['<?xml version="1.0"?>\n<!-- by hand -->\n<!doctype html [\n<!ENTITY a "b > c">\n<!-- ] > -->\n]>', '<?xml version="1.0"?>\n<!-- by hand -->\n<!DOCTYPE html>'],
    ['<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "x.dtd" [ <!ENTITY % p "]>"> ]>', '<!DOCTYPE html>'],
    // nothing to make plain
    ['<!DOCTYPE html>', '<!DOCTYPE html>'],
    ['<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "a[1].dtd">', '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "a[1].dtd">'],
    ['', ''],
  ];
  for (const [prolog, expected] of cases) assert.equal(withPlainDocumentType(prolog + BODY), expected + BODY, JSON.stringify(prolog));
  // A declaration that never closes, or one after the text has begun, is left to the parser.
  for (const text of ['<!DOCTYPE html [ <!ENTITY j "x">', `<p>a</p><!DOCTYPE html [ <!ENTITY j "x"> ]>${BODY}`]) {
    assert.equal(withPlainDocumentType(text), text);
  }
  assert.equal(documentTypeSpan('<p>no declaration</p>'), null);
  assert.deepEqual(documentTypeSpan('  <!DOCTYPE x [<!ENTITY a ">">]><x/>'), { start: 2, end: 32, subset: true });
});
