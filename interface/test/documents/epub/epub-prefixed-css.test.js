import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withStandardProperties } from '../../../app/documents/epub/epub-prefixed-css.js';

test('EPUB 3 prefixed properties are followed by their standard forms', () => {
  const table = [
    ['html { -epub-writing-mode: vertical-rl; }', 'html { -epub-writing-mode: vertical-rl; writing-mode: vertical-rl; -webkit-writing-mode: vertical-rl; }'],
    ['-epub-writing-mode:vertical-lr', '-epub-writing-mode:vertical-lr; writing-mode: vertical-lr; -webkit-writing-mode: vertical-lr'],
    ['p{-epub-text-orientation: sideways-right}', 'p{-epub-text-orientation: sideways-right; text-orientation: sideways; -webkit-text-orientation: sideways}'],
    ['.t { -epub-text-combine: horizontal }', '.t { -epub-text-combine: horizontal; text-combine-upright: all; -webkit-text-combine: horizontal }'],
    ['.t { -epub-text-combine-horizontal: digits 2 }', '.t { -epub-text-combine-horizontal: digits 2; text-combine-upright: digits 2; -webkit-text-combine: horizontal }'],
    ['.t { -epub-text-combine: none }', '.t { -epub-text-combine: none; text-combine-upright: none; -webkit-text-combine: none }'],
    [
      'em { -epub-text-emphasis-style: filled sesame; -epub-text-emphasis-position: over left; -epub-text-emphasis-color: #c00 }',
      'em { -epub-text-emphasis-style: filled sesame; text-emphasis-style: filled sesame; -webkit-text-emphasis-style: filled sesame; ' +
        '-epub-text-emphasis-position: over left; text-emphasis-position: over left; -webkit-text-emphasis-position: over left; ' +
        '-epub-text-emphasis-color: #c00; text-emphasis-color: #c00; -webkit-text-emphasis-color: #c00 }',
    ],
    ['p { -epub-hyphens: auto !important; }', 'p { -epub-hyphens: auto !important; hyphens: auto !important; -webkit-hyphens: auto !important; }'],
    ['p { -epub-line-break: strict; -epub-word-break: keep-all }', 'p { -epub-line-break: strict; line-break: strict; -webkit-line-break: strict; -epub-word-break: keep-all; word-break: keep-all }'],
    ['p { -epub-text-align-last: justify }', 'p { -epub-text-align-last: justify; text-align-last: justify }'],
    ['a { -epub-text-underline-position: alphabetic }', 'a { -epub-text-underline-position: alphabetic; text-underline-position: auto }'],
    ['.w { text-transform: -epub-fullwidth }', '.w { text-transform: full-width }'],
    ['.w { -epub-text-transform: -epub-fullwidth }', '.w { -epub-text-transform: -epub-fullwidth; text-transform: full-width }'],
    // Unknown prefixed names and plain styles stay as they are.
    ['p { -epub-ruby-position: over; color: red }', 'p { -epub-ruby-position: over; color: red }'],
    ['p { text-transform: uppercase }', 'p { text-transform: uppercase }'],
  ];
  for (const [css, expected] of table) assert.equal(withStandardProperties(css), expected, css);
});
