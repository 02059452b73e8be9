import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marked } from 'marked';
import { markdownPieces } from '../../../app/documents/markup/markdown-blocks.js';
import { groupedPieces } from '../../../app/documents/markup/markup-pieces.js';

test('a Markdown book’s pieces go to the sanitiser in a few large groups that join to the same markup', () => {
  const text = `# Title\n\n${'A paragraph with *emphasis* and `code`.\n\n- one\n- two\n\n'.repeat(400)}<!-- note -->\n\nThe end.`;
  const pieces = markdownPieces(text, marked, { pieceLength: 200 });
  const whole = pieces.join('');
  const tags = (whole.match(/</g) ?? []).length;
  for (const [groupLength, groupTags, most] of [[1, Infinity, pieces.length], [4096, Infinity, Math.ceil(whole.length / 4096) + 1], [Infinity, 200, Math.ceil(tags / 200) + 1], [Infinity, Infinity, 1]]) {
    const groups = Array.from(groupedPieces(pieces, groupLength, groupTags));
    assert.equal(groups.join(''), whole, `groups of ${groupLength} characters or ${groupTags} tags hold the whole conversion, in order`);
    assert.ok(groups.length <= most, `groups of ${groupLength} characters or ${groupTags} tags: ${groups.length} calls of the sanitiser, at most ${most}`);
    // Each group begins where one of the converter's pieces began: at the start of a block.
    for (const group of groups) assert.ok(pieces.some((piece) => group.startsWith(piece)), group.slice(0, 40));
  }
  assert.deepEqual(Array.from(groupedPieces([])), []);
});
