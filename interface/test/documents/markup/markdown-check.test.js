// A Markdown book past the converter's bounds is refused before the open book is closed, with the
// loader's own words; one within them passes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkMarkdownBeforeOpen } from '../../../app/documents/markup/markdown-check.js';
import { TOO_DEEP_TEXT, TOO_DEEP_EMPHASIS } from '../../../app/documents/markup/markdown-conversion.js';

const bytes = (text) => new TextEncoder().encode(text);

test('a Markdown book nested past the bounds is refused before the open; others pass', () => {
  const cases = [
    // [what, text, refusal]
    ['brackets 150 deep', `${'['.repeat(150)}x`, `Markdown error: ${TOO_DEEP_TEXT}`],
    ['emphasis 150 deep', `${'*a '.repeat(150)}b${' a*'.repeat(150)}`, `Markdown error: ${TOO_DEEP_EMPHASIS}`],
    ['an ordinary book', '# Title\n\nSome *text* and a [link](x.md).\n', null],
    ['front matter left aside', '---\ntitle: A\n---\n\nText.\n', null],
  ];
  for (const [what, text, refusal] of cases) assert.equal(checkMarkdownBeforeOpen(bytes(text)), refusal, what);
  assert.equal(checkMarkdownBeforeOpen(new Uint8Array(0)), null, 'an empty file is the loader\'s to report');
});
