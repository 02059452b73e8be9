// A long HTML book for the markup benchmark, made from the plain-text Moby-Dick among the samples in
// the shape Gutenberg's HTML editions have: a contents list of links, then every chapter as an
// anchor, a heading and its paragraphs (lines kept wrapped as in the text), about 1.5 MB in all.
import { readFileSync } from 'node:fs';

const escape = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const CHAPTER = /^CHAPTER (\d+)\. /;
const indent = (lines, by) => lines.map((line) => `${' '.repeat(by)}${line}`).join('\n');

/** The HTML of the book in `textPath` (the Gutenberg plain text, CRLF and a byte-order mark allowed). */
export function mobyDickHtml(textPath) {
  const text = readFileSync(textPath, 'utf8').replace(/^\uFEFF/, '').replace(/\r\n?/g, '\n');
  const start = text.indexOf('\n', text.indexOf('*** START')) + 1;
  const end = text.indexOf('*** END') > 0 ? text.indexOf('*** END') : text.length;
  const paragraphs = text.slice(start, end).split(/\n\s*\n/).map((p) => p.trim()).filter(Boolean);
  const listed = new Set();
  const contents = [];
  const body = [];
  for (const paragraph of paragraphs) {
    const chapter = CHAPTER.exec(paragraph)?.[1];
    const lines = escape(paragraph).split('\n');
    if (chapter && !listed.has(chapter)) {
      listed.add(chapter);
      contents.push(`      <p class="toc">\n        <a href="#link2HCH${chapter.padStart(4, '0')}"> ${lines.join(' ')} </a>\n      </p>`);
    } else if (chapter) {
      const id = `link2HCH${chapter.padStart(4, '0')}`;
      body.push(`    <p>\n      <br /> <br /> <a name="${id}" id="${id}">\n      <!--  H2 anchor --> </a>\n    </p>`);
      body.push(`    <div style="height: 4em;">\n      <br /><br /><br /><br />\n    </div>`);
      body.push(`    <h2>\n${indent(lines, 6)}\n    </h2>`);
    } else {
      body.push(`    <p>\n${indent(lines, 6)}\n    </p>`);
    }
  }
  return `<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">
<html xmlns="http://www.w3.org/1999/xhtml" lang="en">
  <head>
    <meta http-equiv="Content-Type" content="text/html;charset=utf-8" />
    <title>Moby Dick; Or the Whale, by Herman Melville</title>
    <style type="text/css">
      body { margin-left: 20%; margin-right: 20%; text-align: justify; }
      h1, h2 { text-align: center; clear: both; }
      p { text-indent: 1em; margin-top: .25em; margin-bottom: .25em; }
      p.toc { text-indent: 0; }
    </style>
  </head>
  <body>
    <h1>
      MOBY-DICK; or, THE WHALE.
    </h1>
    <h2>
      By Herman Melville
    </h2>
    <hr />
    <blockquote>
      <p class="toc">
        <big><b>CONTENTS</b></big>
      </p>
${contents.join('\n')}
    </blockquote>
    <hr />
${body.join('\n')}
  </body>
</html>
`;
}
