import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sanitizeErrMsg, escHtml, cleanFileName } from '../../app/shell/text.js';

const sanitizeCases = [
  ['empty message', '', 'unknown error'],
  ['absent message', undefined, 'unknown error'],
  ['null message', null, 'unknown error'],
  ['a path under /home/ followed by a comma', 'cannot open /home/ann/Books/moby.pdf, giving up', 'cannot open [path], giving up'],
  ['a Windows path with backslashes', 'read C:\\Users\\ann\\book.epub failed', 'read [path] failed'],
  ['a drive letter with a forward slash', 'd:/library/x.txt', '[path]'],
  ['a path ending at a closing parenthesis', 'denied (/var/lib/tavro/books/42)', 'denied ([path])'],
  ['paths under /Users/ and /tmp/', 'copy /Users/x/a.pdf to /tmp/print/a.pdf', 'copy [path] to [path]'],
  ['a web address is not a drive path', 'GET https://example.org/a failed', 'GET https://example.org/a failed'],
  ['other roots stay', 'missing /usr/share/fonts', 'missing /usr/share/fonts'],
];

for (const [name, input, expected] of sanitizeCases) {
  test(`sanitizeErrMsg: ${name}`, () => assert.equal(sanitizeErrMsg(input), expected));
}

test('sanitizeErrMsg cuts the text to 120 characters', () => {
  const long = 'x'.repeat(300);
  assert.equal(sanitizeErrMsg(long), 'x'.repeat(120));
  // The cut applies after the replacement: a long path shrinks to "[path]" first.
  const withPath = `open /home/${'d/'.repeat(100)}f.pdf failed`;
  assert.equal(sanitizeErrMsg(withPath), 'open [path] failed');
  // A character outside the basic plane is never cut in half.
  assert.equal(Array.from(sanitizeErrMsg('📖'.repeat(130))).length, 120);
});

test('sanitizeErrMsg takes the message of an error object and accepts plain rejection texts', () => {
  assert.equal(sanitizeErrMsg(new Error('bad /tmp/x')), 'bad [path]');
  assert.equal(sanitizeErrMsg('No such file'), 'No such file');
  assert.equal(sanitizeErrMsg(404), '404');
});

test('escHtml escapes markup characters and turns false values into empty text', () => {
  assert.equal(escHtml(`<b class="x">Tom & Jerry's</b>`), '&lt;b class=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/b&gt;');
  assert.equal(escHtml('&lt;'), '&amp;lt;', 'the ampersand is escaped first');
  for (const falsy of [null, undefined, '', 0, false]) assert.equal(escHtml(falsy), '');
  assert.equal(escHtml(42), '42');
});

const titleCases = [
  ['my_book-title.pdf', 'My Book Title'],
  ['TheHTMLParser_v2.epub', 'The HTML Parser V2'],
  ['2001_a_space_odyssey.txt', '2001 A Space Odyssey'],
  ['  war   and--peace .md', 'War And Peace'],
  ['archive.tar.gz', 'Archive.Tar'],
  ['no-extension', 'No Extension'],
  ['trailing.', 'Trailing.'],
];

for (const [name, expected] of titleCases) {
  test(`cleanFileName: ${name}`, () => assert.equal(cleanFileName(name), expected));
}

test('cleanFileName of a non-text value is empty', () => {
  assert.equal(cleanFileName(null), '');
  assert.equal(cleanFileName(undefined), '');
});
