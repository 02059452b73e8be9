import { test } from 'node:test';
import assert from 'node:assert/strict';
import { marked } from 'marked';
import { markdownPieces } from '../../../app/documents/markup/markdown-blocks.js';
import { groupedPieces } from '../../../app/documents/markup/markup-pieces.js';

test('a Markdown book’s pieces go to the sanitiser in a few large groups that join to the same markup', () => {
  const text = `# Title\n\n${'A paragraph with *emphasis* and `code`.\n\n- one\n- two\n\n'.repeat(400)}<!-- note -->\n\nThe end.`;
  const pieces = markdownPieces(text, marked, { pieceLength: 200 });
  const whole = pieces.join('');
  for (const [groupLength, most] of [[1, pieces.length], [4096, Math.ceil(whole.length / 4096) + 1], [Infinity, 1]]) {
    const groups = Array.from(groupedPieces(pieces, groupLength, Infinity));
    assert.equal(groups.join(''), whole, `groups of ${groupLength} hold the whole conversion, in order`);
    assert.ok(groups.length <= most, `groups of ${groupLength}: ${groups.length} calls of the sanitiser, at most ${most}`);
    // Each group begins where one of the converter's pieces began: at the start of a block.
    for (const group of groups) assert.ok(pieces.some((piece) => group.startsWith(piece)), group.slice(0, 40));
  }
  assert.deepEqual(Array.from(groupedPieces([])), []);
});

test('markup dense with tags goes to the sanitiser in groups of a bounded number of tags', () => {
  const row = '| [name](https://example.org/a) | `code` | *yes* |\n';
  const text = `| a | b | c |\n|---|---|---|\n${row.repeat(60)}\n`.repeat(40);
  const pieces = markdownPieces(text, marked);
  const whole = pieces.join('');
  const tags = (markup) => markup.split('<').length - 1;
  const groups = Array.from(groupedPieces(pieces, Infinity, 1000));
  assert.equal(groups.join(''), whole);
  assert.ok(groups.length >= Math.floor(tags(whole) / (1000 + Math.max(...pieces.map(tags)))), `${groups.length} groups`);
  for (const group of groups.slice(0, -1)) {
    const last = pieces.find((piece) => group.endsWith(piece));
    assert.ok(tags(group) - tags(last) < 1000, 'a group ends with the piece that reached the bound');
  }
  // Prose with few tags is still grouped by its length.
  const prose = markdownPieces(`${'Ordinary words of a long paragraph. '.repeat(60)}\n\n`.repeat(200), marked);
  assert.equal(Array.from(groupedPieces(prose, 49152, 1000)).length, Array.from(groupedPieces(prose, 49152, Infinity)).length);
  assert.ok(Array.from(groupedPieces(prose, 49152, 1000)).length > 1);
});
