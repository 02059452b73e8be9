// Markdown books converted within bounds: the pieces a long book is cut into give exactly the HTML
// of one conversion, texts past the size or nesting bounds are refused at once with a reason, and a
// conversion that runs past its time is stopped and told. HTML books are sanitised in pieces that
// give the markup of the whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Window } from 'happy-dom';
import { marked } from 'marked';
import { fixture } from '../../../e2e/harness.js';
import { markdownPieces } from '../../../app/documents/markup/markdown-blocks.js';
import { anchoredAtStart, markdownLexer, topLevelAlternatives } from '../../../app/documents/markup/markdown-rules.js';
import {
  convertMarkdown,
  CONVERTER_STOPPED,
  CONVERTER_UNAVAILABLE,
  markdownEmphasisDepth,
  MARKDOWN_MAX_EMPHASIS,
  TOO_DEEP_EMPHASIS,
  TOO_SLOW_PASSAGE,
  markdownNesting,
  markdownRefusal,
  MARKDOWN_MAX_CHARS,
  MARKDOWN_MAX_NESTING,
  TOO_DEEP_TEXT,
  TOO_LONG_TEXT,
  TOO_SLOW_TEXT,
} from '../../../app/documents/markup/markdown-conversion.js';
import { childMarkupPieces, sanitizeChildNodes, sanitizePieces } from '../../../app/documents/markup/markup-pieces.js';
import { sanitizeBookFragment } from '../../../app/documents/markup/book-markup.js';

const SAMPLES = ['md/pandoc-testsuite.md', 'md/public-apis-README.md'].map((path) => [path, readFileSync(fixture(path), 'utf8')]);

test('the pieces of a Markdown book join to the HTML of one conversion', () => {
  for (const [path, text] of SAMPLES) {
    for (const pieceLength of [1, 500, 4000, Infinity]) {
      const pieces = markdownPieces(text, marked, { pieceLength });
      assert.equal(pieces.join(''), marked.parse(text, { async: false, gfm: true }), `${path} in pieces of ${pieceLength}`);
      if (pieceLength === 500) assert.ok(pieces.length > 5, `${path} is cut into pieces`);
    }
  }
  // A link defined at the end serves a reference in the first piece.
  const text = `[the site][s] first.\n\n${'Filler paragraph.\n\n'.repeat(50)}[s]: https://example.org/`;
  const pieces = markdownPieces(text, marked, { pieceLength: 40 });
  assert.match(pieces[0], /<a href="https:\/\/example.org\/">the site<\/a>/);
  assert.deepEqual(markdownPieces('', marked), []);
});

// A long generated book: every kind of block, references defined after their use, nested lists.
function generatedBook(sections) {
  const parts = [];
  for (let i = 0; i < sections; i += 1) {
    parts.push(`# Chapter ${i}\n\nSome *emphasis*, **strong**, \`code\`, a [link][r${i}] and <span>inline html</span>.`);
    parts.push(`Setext ${i}\nover two lines\n======\n\nNot a heading\n\n---\n\nAlso not\n \t\n===\n\n[not a link] (x) ![img](i.png) [ref][r${i}]`);
    parts.push(`Setext ${i}\n------\n\n> quoted ${i}\n> > nested\n\n- item\n  - inner *a*\n- item two\n\n1. one\n2. two\n\n---`);
    parts.push(`\`\`\`js\nconst x = ${i} * 2; // **not bold**\n\`\`\`\n\n    indented code ${i}\n\n| a | b |\n|---|:-:|\n| ${i} | _x_ |`);
    parts.push(`<div>\nraw block ${i}\n</div>\n\n[r${i}]: https://example.org/${i} "Title ${i}"\n\nText with trailing  \nbreak and ~~gone~~ www.example.com.`);
  }
  return parts.join('\n\n');
}

test('the lexer with start-anchored rules gives the HTML of marked itself', () => {
  const options = { async: false, gfm: true };
  for (const [name, text] of [...SAMPLES, ['generated', generatedBook(400)]]) {
    assert.equal(marked.parser(markdownLexer(marked, options).lex(text), options), marked.parse(text, options), name);
  }
  const cases = [
    [/^a|b/, false, 'an alternative that may start anywhere'],
    [/^a|^b/, true, 'every alternative anchored'],
    [/^(a|b)c/, true, 'alternation inside a group'],
    [/^[|]x/, true, 'a bar in a class'],
    [/^a\|b/, true, 'an escaped bar'],
    [/^a/g, false, 'a global rule keeps its own position'],
    [/^a/m, false, 'a multi-line rule starts at every line'],
    [/a/, false, 'not anchored'],
  ];
  for (const [rule, anchored, name] of cases) assert.equal(anchoredAtStart(rule), anchored, name);
  assert.deepEqual(topLevelAlternatives('^a(b|c)|[|]|\\|d|e'), ['^a(b|c)', '[|]', '\\|d', 'e']);
});

test('the link rule matches every link as the converter\'s own rule does, the plain form included', () => {
  const options = { async: false, gfm: true };
  const ours = markdownLexer(marked, options).tokenizer.rules.inline.link;
  const theirs = new marked.Lexer(options).tokenizer.rules.inline.link;
  const cases = [
    '[words](https://example.org/a?b=c&d=e) and on',
    '![alt text](pic.png) after',
    '[](empty-words)',
    '[a](b)c) more',
    '[wiki](https://en.wikipedia.org/wiki/Foo_(bar)) x',
    '[titled](https://example.org "a title") x',
    '[spaced]( https://example.org ) x',
    '[angled](<https://example.org/a b>) x',
    '[nested [brackets]](x) y',
    '[back\\slash](x) y',
    '[`code`](x) y',
    '[text](a<b) y',
    '[two\nlines](x) y',
    '[unclosed](x y',
    '[no address]',
    '[text] (x)',
    '[text](\u00a0x) y',
    '[text](x\\)y) z',
  ];
  for (const text of cases) {
    const expected = theirs.exec(text);
    const got = ours.exec(text);
    assert.deepEqual(got && [...got], expected && [...expected], text);
    if (expected) assert.equal(got.index, expected.index, text);
  }
});

test('the conversion beats as its passages are done', () => {
  let beats = 0;
  const text = generatedBook(20);
  assert.equal(markdownPieces(text, marked, { beat: () => (beats += 1) }).join(''), marked.parse(text, { async: false, gfm: true }));
  assert.ok(beats > 100, `${beats} beats`);
});

// `n` openers (from `marks`, in turn, each before a word) and the closers that close them again.
function nested(n, marks = ['*']) {
  const opens = Array.from({ length: n }, (_, i) => `${marks[i % marks.length]}w${i} `).join('');
  const closes = Array.from({ length: n }, (_, i) => ` w${n - 1 - i}${marks[(n - 1 - i) % marks.length]}`).join('');
  return `${opens}x${closes}`;
}

test('emphasis nested past the bound in one paragraph is refused before any conversion; openers nothing closes nest nothing', () => {
  const deep = MARKDOWN_MAX_EMPHASIS + 1;
  const cases = [
    ['ordinary emphasis', 'Some *em* and **strong** and _under_ and ***both***.', 1, null],
    ['nested asterisks', `${'*a '.repeat(deep)}x${' a*'.repeat(deep)}`, deep, TOO_DEEP_EMPHASIS],
    ['strong inside emphasis inside strong', nested(deep, ['**', '*']), deep, TOO_DEEP_EMPHASIS],
    ['asterisks and underscores', nested(deep, ['_', '*']), deep, TOO_DEEP_EMPHASIS],
    ['kilobytes of nested emphasis', `${'*a '.repeat(5000)}x${' a*'.repeat(5000)}`, 5000, TOO_DEEP_EMPHASIS],
    ['megabytes of nested emphasis', `${'_a *b '.repeat(200000)}x${' b* a_'.repeat(200000)}`, 400000, TOO_DEEP_EMPHASIS],
    ['a blank line starts again', `${nested(60)}\n\n${nested(60)}`, 60, null],
    ['inside words', 'snake_case_name '.repeat(deep * 2), 0, null],
    ['list markers', '* item\n'.repeat(deep * 2), 0, null],
    ['code spans', `\`${nested(deep)}\``, 0, null],
    ['fenced code', `\`\`\`\n${nested(deep)}\n\`\`\``, 0, null],
    ['indented code', `    ${nested(deep)}`, 0, null],
    ['at the bound', nested(MARKDOWN_MAX_EMPHASIS), MARKDOWN_MAX_EMPHASIS, null],
    // Flat: openers that nothing closes, however many.
    ['a flat paragraph of openers', '*a '.repeat(30000), 0, null],
    ['flat strong and emphasis openers', Array.from({ length: 4000 }, (_, i) => `${i % 2 ? '*' : '**'}${String.fromCharCode(97 + (i % 26))} `).join(''), 0, null],
    ['megabytes of flat openers', '_a *b '.repeat(400000), 0, null],
    ['closed emphasis side by side', '*a* '.repeat(30000), 1, null],
    ['one pair around flat openers', `*a ${'*b '.repeat(30000)}c*`, 1, null],
    ['closers of the other mark close nothing', `${'*a '.repeat(deep)}x${' a_'.repeat(deep)}`, 0, null],
  ];
  for (const [name, text, depth, refusal] of cases) {
    assert.equal(markdownEmphasisDepth(text), depth, name);
    assert.equal(markdownRefusal(text), refusal, name);
  }
  for (const [path, text] of SAMPLES) assert.equal(markdownRefusal(text), null, path);
});

test('nesting and size bounds refuse a bomb before any conversion', () => {
  const deep = MARKDOWN_MAX_NESTING + 1;
  const cases = [
    ['ordinary text', '# Title\n\nSome [link](x) and > a quote mark.\n\n> quoted\n> > twice', 2, null],
    ['nested brackets', `${'['.repeat(deep)}x${']'.repeat(deep)}`, deep, TOO_DEEP_TEXT],
    ['escaped brackets do not count', '\\['.repeat(deep * 3), 0, null],
    ['closed brackets do not add up', '[a] '.repeat(deep * 3), 1, null],
    ['nested quotes', `${'> '.repeat(deep)}deep\n`, deep, TOO_DEEP_TEXT],
    ['quote marks inside a line', `text ${'>'.repeat(deep * 2)}\n`, 0, null],
    ['brackets at the bound', `${'['.repeat(MARKDOWN_MAX_NESTING)}x`, MARKDOWN_MAX_NESTING, null],
  ];
  for (const [name, text, nesting, refusal] of cases) {
    assert.equal(markdownNesting(text), nesting, name);
    assert.equal(markdownRefusal(text), refusal, name);
  }
  assert.equal(markdownRefusal('a'.repeat(MARKDOWN_MAX_CHARS + 1)), TOO_LONG_TEXT);
});

// A worker stand-in that answers as told, or never.
function fakeWorker(answer) {
  const worker = {
    terminated: false,
    terminate() {
      worker.terminated = true;
    },
    postMessage(message) {
      if (answer) queueMicrotask(() => worker.onmessage({ data: answer(message) }));
    },
  };
  return worker;
}

test('a conversion in the worker: its pieces, its error, its time limit, a cancelled open', async () => {
  globalThis.Worker ??= class {};
  const refused = (text) => convertMarkdown(text, { marked, startWorker: () => assert.fail('no worker for a refused text') });
  await assert.rejects(refused('['.repeat(MARKDOWN_MAX_NESTING + 1)), { message: TOO_DEEP_TEXT });

  let worker = fakeWorker(({ id, text }) => ({ id, pieces: markdownPieces(text, marked) }));
  let starts = 0;
  const startKept = () => {
    starts += 1;
    return worker;
  };
  assert.deepEqual(await convertMarkdown('# Hi', { marked, startWorker: startKept }), ['<h1>Hi</h1>\n']);
  assert.ok(!worker.terminated, 'the worker is kept after its conversion');
  assert.deepEqual(await convertMarkdown('*a*', { marked, startWorker: startKept }), ['<p><em>a</em></p>\n']);
  assert.equal(starts, 1, 'the next conversion uses the kept worker');
  // An answer to another conversion is not taken for this one's.
  const stale = fakeWorker(({ id }) => ({ id: id + 1, pieces: ['<p>stale</p>'] }));
  await assert.rejects(convertMarkdown('# Hi', { marked, startWorker: () => stale, timeLimitMs: 40 }), { message: TOO_SLOW_TEXT });

  worker = fakeWorker(({ id }) => ({ id, error: 'broken' }));
  await assert.rejects(convertMarkdown('# Hi', { marked, startWorker: () => worker }), { message: 'broken' });
  assert.ok(!worker.terminated, 'a conversion that fails leaves the worker working');

  worker = fakeWorker(null);
  await assert.rejects(convertMarkdown('# Hi', { marked, startWorker: () => worker, timeLimitMs: 20 }), { message: TOO_SLOW_TEXT });
  assert.ok(worker.terminated, 'a conversion past its time is stopped');

  // Beats keep a long conversion going; a passage that stops beating stops it long before the limit.
  worker = fakeWorker(null);
  worker.postMessage = ({ id }) => {
    let beats = 0;
    const timer = setInterval(() => {
      beats += 1;
      if (beats > 6) clearInterval(timer);
      else worker.onmessage?.({ data: { id, beat: true } });
    }, 20);
  };
  const started = Date.now();
  await assert.rejects(convertMarkdown('# Hi', { marked, startWorker: () => worker, passageLimitMs: 60, timeLimitMs: 60000 }), { message: TOO_SLOW_PASSAGE });
  assert.ok(Date.now() - started >= 120, 'beats held the stop off');
  assert.ok(worker.terminated, 'a stuck passage stops the worker');

  worker = fakeWorker(null);
  assert.equal(await convertMarkdown('# Hi', { marked, startWorker: () => worker, cancelled: () => true }), null);
  assert.ok(worker.terminated, 'a newer open stops the conversion');

  // A worker that fails, or none at all: the Markdown error, and no conversion on the page's thread.
  const pageMarked = { parse: () => assert.fail('nothing converts on the page') };
  worker = fakeWorker(null);
  worker.postMessage = () => queueMicrotask(() => worker.onerror({ preventDefault() {} }));
  await assert.rejects(convertMarkdown('*a*', { marked: pageMarked, startWorker: () => worker }), { message: CONVERTER_STOPPED });
  assert.ok(worker.terminated);
  worker = fakeWorker(null);
  worker.postMessage = () => queueMicrotask(() => worker.onmessageerror({}));
  await assert.rejects(convertMarkdown('*a*', { marked: pageMarked, startWorker: () => worker }), { message: CONVERTER_STOPPED });
  await assert.rejects(convertMarkdown('*a*', { marked: pageMarked, startWorker: () => { throw new Error('no workers'); } }), { message: CONVERTER_UNAVAILABLE });
});

test('an HTML body sanitised in pieces gives the markup of the whole', async () => {
  const window = new Window({ url: 'http://localhost/' });
  const doc = window.document;
  const purifier = {
    sanitize(html) {
      const template = doc.createElement('template');
      template.innerHTML = html;
      for (const el of template.content.querySelectorAll('script')) el.remove();
      return template.content;
    },
  };
  const body = doc.createElement('body');
  body.innerHTML = `text first <h1 id="t">Title</h1>${'<p>A <b>para</b> graph &amp; more.</p>\n'.repeat(200)}<!-- note --><title>kept in the body</title>loose text<script>bad()</script><p>end</p>`;
  const asHtml = (fragment) => {
    const box = doc.createElement('div');
    box.append(fragment);
    return box.innerHTML;
  };
  const whole = asHtml(purifier.sanitize(body.innerHTML));
  for (const length of [1, 300, Infinity]) {
    const pieces = childMarkupPieces(body, length);
    assert.equal(pieces.join(''), body.innerHTML, `pieces of ${length} hold the whole body`);
    assert.equal(asHtml(await sanitizePieces(pieces, purifier, { doc })), whole, `sanitised in pieces of ${length}`);
  }
  assert.equal(await sanitizePieces(['<p>x</p>'], {}, { doc }), null, 'no sanitiser: nothing');
  assert.equal(await sanitizePieces(['<p>x</p>', '<p>y</p>'], purifier, { doc, isCurrent: () => false }), null, 'a newer open stops it');
  await window.happyDOM.close();
});

test('pieces start only where a document of their own begins its body as the whole does', () => {
  const text = `Para one.\n\n<!-- a comment -->\n\n<style>p{}</style>\n\nPara two.\n\n${'More words here.\n\n'.repeat(5)}`;
  const pieces = markdownPieces(text, marked, { pieceLength: 1 });
  assert.equal(pieces.join(''), marked.parse(text, { async: false, gfm: true }));
  for (const piece of pieces.slice(1)) assert.match(piece, /^<(p|h\d|ul|ol|pre|blockquote|table|hr)\b/, piece);

  const window = new Window({ url: 'http://localhost/' });
  const body = window.document.createElement('body');
  body.innerHTML = '<p>a</p><!-- c --><style>x</style>text<p>b</p><title>t</title><div>c</div>';
  const pieces2 = childMarkupPieces(body, 1);
  assert.deepEqual(pieces2, ['<p>a</p><!-- c --><style>x</style>text', '<p>b</p><title>t</title>', '<div>c</div>']);
});

test('an HTML body sanitised as parsed nodes, a run at a time, gives what the whole sanitised as text gives', async () => {
  const window = new Window({ url: 'http://localhost/' });
  const doc = window.document;
  // Stands in for the sanitiser (the real one is checked in the program): the same cleaning of text
  // or of a copy of the node it is given, which it hands back inside a fragment.
  const clean = (root) => {
    for (const el of root.querySelectorAll('script')) el.remove();
    for (const el of root.querySelectorAll('[onclick]')) el.removeAttribute('onclick');
    return root;
  };
  const nodeCalls = [];
  const purifier = {
    sanitize(input) {
      const template = doc.createElement('template');
      if (typeof input === 'string') template.innerHTML = input;
      else {
        nodeCalls.push(input);
        template.content.append(doc.importNode(input, true));
      }
      return clean(template.content);
    },
  };
  const source = new window.DOMParser().parseFromString(
    `<!DOCTYPE html><body>lead text <h1 id="t" onclick="x()">Title</h1>${'<p>A <b>para</b> graph &amp; more.</p>\n'.repeat(60)}` +
      '<!-- note --><script>bad()</script><img src="http://far.example/a.png" alt="far"><img src="data:image/png;base64,AA==" alt="near"><p>end</p></body>',
    'text/html',
  );
  const asHtml = (fragment) => {
    const box = doc.createElement('div');
    box.append(fragment);
    return box.innerHTML;
  };
  const whole = asHtml(sanitizeBookFragment(source.body.innerHTML, purifier));
  assert.ok(!/script|onclick|far\.example/.test(whole) && whole.includes('[far]') && whole.startsWith('lead text'), whole.slice(0, 200));
  const fragment = await sanitizeChildNodes(source.body, purifier, { doc, pieceText: 300 });
  assert.ok(nodeCalls.length > 3 && nodeCalls.every((holder) => holder.localName === 'div'), 'the body went in several runs, each in a holder');
  assert.equal(asHtml(fragment), whole);
  assert.equal(source.body.childNodes.length, 0, 'the parsed body is emptied as it goes');
  assert.equal(await sanitizeChildNodes(doc.createElement('body'), {}, { doc }), null, 'no sanitiser: nothing');
  const again = new window.DOMParser().parseFromString('<p>x</p><p>y</p>', 'text/html');
  assert.equal(await sanitizeChildNodes(again.body, purifier, { doc, pieceText: 1, isCurrent: () => false }), null, 'a newer open stops it');
  // A sanitiser that hands back something other than the holder's copy: nothing is shown.
  const odd = { sanitize: () => doc.createDocumentFragment() };
  const third = new window.DOMParser().parseFromString('<p>x</p>', 'text/html');
  assert.equal(await sanitizeChildNodes(third.body, odd, { doc }), null);
  await window.happyDOM.close();
});
