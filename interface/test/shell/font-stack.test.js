import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readingFontStack } from '../../app/shell/font-stack.js';

test('each reading-font choice falls back to a face of its own kind', () => {
  const cases = [
    ['Lora', "'Lora', Georgia, serif"],
    ['Georgia', "'Georgia', Georgia, serif"],
    ['IBM Plex Sans', "'IBM Plex Sans', 'Noto Sans', 'DejaVu Sans', sans-serif"],
    ['monospace', "'IBM Plex Mono', monospace"],
    ['', 'Georgia, serif'],
    ["x';color:red", "'xcolorred', Georgia, serif"],
    ['Lora"}\n@import url(http://x.invalid/a.css);', "'Loraimport urlhttpxinvalidacss', Georgia, serif"],
  ];
  for (const [family, stack] of cases) assert.equal(readingFontStack(family), stack, family);
  assert.equal(
    readingFontStack('IBM Plex Sans', { quote: '"', serifFallback: 'Georgia, serif' }),
    '"IBM Plex Sans", "Noto Sans", "DejaVu Sans", sans-serif',
  );
});
