import { test } from 'node:test';
import assert from 'node:assert/strict';
import { routeBookLink } from '../../../app/documents/docx/docx-links.js';

test('a link in book markup never leads the window anywhere', async (t) => {
  const cases = [
    ['#footnote-1', { kind: 'fragment', id: 'footnote-1' }],
    ['#caf%C3%A9', { kind: 'fragment', id: 'café' }],
    ['#bad%E0', { kind: 'fragment', id: 'bad%E0' }],
    ['#', { kind: 'none' }],
    ['https://example.org/a?b=1', { kind: 'external', url: 'https://example.org/a?b=1' }],
    [' HTTP://Example.org ', { kind: 'external', url: 'http://example.org/' }],
    ['mailto:someone@example.org', { kind: 'external', url: 'mailto:someone@example.org' }],
    ['javascript:alert(1)', { kind: 'none' }],
    ['file:///etc/passwd', { kind: 'none' }],
    ['data:text/html,<b>x</b>', { kind: 'none' }],
    ['tavro://localhost/index.html', { kind: 'none' }],
    ['chapter2.html', { kind: 'none' }],
    ['', { kind: 'none' }],
    [null, { kind: 'none' }],
  ];
  for (const [href, expected] of cases) {
    await t.test(String(href), () => assert.deepEqual(routeBookLink(href), expected));
  }
});
