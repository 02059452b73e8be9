import { test } from 'node:test';
import assert from 'node:assert/strict';
import { belongsToSection } from '../../app/annotations/paint.js';

test('an EPUB highlight belongs to the section it records, by href without fragment or folder', () => {
  const rows = [
    ['its own section', { epubHref: 'chapter_001.xhtml' }, 'chapter_001.xhtml', true],
    ['another section', { epubHref: 'chapter_001.xhtml' }, 'chapter_002.xhtml', false],
    ['a fragment is ignored', { epubHref: 'chapter_001.xhtml#p3' }, 'chapter_001.xhtml', true],
    ['a folder prefix on one side', { epubHref: 'OEBPS/chapter_001.xhtml' }, 'chapter_001.xhtml', true],
    ['no recorded section: any', { epubHref: null }, 'chapter_002.xhtml', true],
    ['section unknown: any', { epubHref: 'chapter_001.xhtml' }, null, true],
    ['a name that only ends alike', { epubHref: 'xchapter_001.xhtml' }, 'chapter_001.xhtml', false],
  ];
  for (const [label, record, href, expected] of rows) assert.equal(belongsToSection(record, href), expected, label);
});
