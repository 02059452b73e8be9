// The parts of section sanitising that do not depend on the sanitiser library: how a section is
// split and rebuilt around it, the policy in its head, and where each kind of link goes. What the
// library removes is checked in the real window (e2e/epub.test.js): happy-dom's document model is
// not one DOMPurify can work on.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installPage, removePage } from '../../shell/support/page.js';
import {
  SECTION_CSP,
  sectionPolicy,
  sanitizeSectionMarkup,
  linkDisposition,
  installLinkPolicy,
} from '../../../app/documents/epub/epub-sanitize.js';

let page;
beforeEach(() => {
  page = installPage();
});
afterEach(() => removePage());

// Stands in for DOMPurify: records each fragment it is given and returns it unchanged.
function recordingPurifier() {
  const fragments = [];
  const factory = () => ({
    addHook() {},
    sanitize(markup) {
      fragments.push(markup);
      return markup;
    },
  });
  return { factory, fragments };
}

test('a section is rebuilt as HTML with the policy first in its head', () => {
  const { factory, fragments } = recordingPurifier();
  const xhtml = `<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" lang="en" onload="steal()"><head><title/><script src="a.js"/>
<link rel="stylesheet" href="blob:http://x/1"/></head>
<body class="chapter" onclick="steal()"><p>First paragraph.</p><br/><p>Second.</p></body></html>`;
  const out = sanitizeSectionMarkup(xhtml, { DOMPurify: factory, win: page.window });
  const doc = new page.window.DOMParser().parseFromString(out, 'text/html');
  const first = doc.head.firstElementChild;
  assert.equal(first.getAttribute('http-equiv'), 'Content-Security-Policy');
  assert.equal(first.getAttribute('content'), sectionPolicy(page.window));
  assert.ok(sectionPolicy(page.window).includes(SECTION_CSP));
  assert.match(SECTION_CSP, /script-src 'none'/);
  // Nothing loads from anywhere but the book's own blob: and data: resources (and, for styles and
  // fonts, the program's own files).
  assert.match(sectionPolicy(page.window), /default-src 'none'/);
  assert.match(sectionPolicy(page.window), /img-src blob: data:;/);
  assert.match(sectionPolicy(page.window), /media-src blob: data:;/);
  assert.match(sectionPolicy(page.window), /connect-src 'none'/);
  // Read as XML, the self-closed script does not swallow the rest of the section.
  assert.equal(fragments.length, 2);
  assert.match(fragments[0], /<link rel="stylesheet" href="blob:http:\/\/x\/1">/);
  assert.match(fragments[1], /First paragraph\.<\/p><br><p>Second\.<\/p>/);
  // The root elements keep their language and class, never a handler.
  assert.equal(doc.documentElement.getAttribute('lang'), 'en');
  assert.equal(doc.body.className, 'chapter');
  assert.equal(doc.documentElement.hasAttribute('onload'), false);
  assert.equal(doc.body.hasAttribute('onclick'), false);
});

test('html and body keep their style; xml:lang becomes lang; an SVG root becomes the body', () => {
  const { factory } = recordingPurifier();
  const out = sanitizeSectionMarkup(`<?xml version="1.0"?>
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="ja" style="writing-mode: vertical-rl"><head><title>t</title></head>
<body xml:lang="de" lang="fr" style="margin: 2em"><p>x</p><p xml:lang="el">y</p></body></html>`, { DOMPurify: factory, win: page.window });
  const doc = new page.window.DOMParser().parseFromString(out, 'text/html');
  assert.equal(doc.documentElement.getAttribute('style'), 'writing-mode: vertical-rl');
  assert.equal(doc.documentElement.getAttribute('lang'), 'ja');
  // An explicit lang stands.
  assert.equal(doc.body.getAttribute('lang'), 'fr');
  assert.equal(doc.body.getAttribute('style'), 'margin: 2em');
  assert.equal(doc.querySelectorAll('p')[1].getAttribute('lang'), 'el');

  const svg = sanitizeSectionMarkup('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>', { DOMPurify: factory, win: page.window });
  assert.match(svg, /<body><svg[^>]*><rect[^>]*><\/rect><\/svg><\/body>/);
});

test('markup that is not well-formed XML is read as HTML', () => {
  const { factory, fragments } = recordingPurifier();
  sanitizeSectionMarkup('<html><body><p>Unclosed <b>bold<p>Next</body></html>', { DOMPurify: factory, win: page.window });
  assert.match(fragments[1], /Unclosed/);
  assert.match(fragments[1], /Next/);
});

test('where each link of a section leads', () => {
  const table = [
    ['chapter2.xhtml#p4', 'inside'],
    ['#note-1', 'inside'],
    ['../Text/part.html', 'inside'],
    ['blob:http://localhost/abc', 'drop'],
    ['', 'inside'],
    ['https://example.org/page', 'open'],
    ['HTTP://EXAMPLE.ORG', 'open'],
    ['mailto:someone@example.org', 'open'],
    ['javascript:alert(1)', 'drop'],
    ['  JavaScript:alert(1)', 'drop'],
    ['file:///etc/passwd', 'drop'],
    ['data:text/html,<script>x()</script>', 'drop'],
    ['vbscript:msgbox', 'drop'],
  ];
  for (const [href, expected] of table) assert.equal(linkDisposition(href), expected, href);
});

test('clicks on links: outside addresses go to the opener only, book links are left alone', () => {
  const { document } = page;
  document.body.innerHTML = `<a id="out" href="https://example.org/x"><span id="inner">out</span></a>
    <a id="js" href="javascript:void(0)">js</a><a id="in" href="ch2.xhtml">in</a>
    <svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><a xlink:href="https://example.org/svg"><text id="svgtext">s</text></a></svg>`;
  const opened = [];
  installLinkPolicy(document, (url) => opened.push(url));
  installLinkPolicy(document, (url) => opened.push(`twice:${url}`));
  const click = (id) => {
    const event = new page.window.MouseEvent('click', { bubbles: true, cancelable: true });
    document.getElementById(id).dispatchEvent(event);
    return event.defaultPrevented;
  };
  assert.equal(click('inner'), true);
  assert.equal(click('js'), true);
  assert.equal(click('in'), false);
  assert.equal(click('svgtext'), true);
  return new Promise((resolve) => setTimeout(resolve, 0)).then(() => {
    assert.deepEqual(opened, ['https://example.org/x', 'https://example.org/svg']);
  });
});

test('the section’s base: its own address on the page’s origin, nothing else', () => {
  const { factory } = recordingPurifier();
  const baseOf = (baseHref) => {
    const out = sanitizeSectionMarkup('<html><head><title>t</title></head><body><p>x</p></body></html>', {
      DOMPurify: factory,
      win: page.window,
      baseHref,
    });
    const doc = new page.window.DOMParser().parseFromString(out, 'text/html');
    return [...doc.querySelectorAll('head > base')].map((b) => b.getAttribute('href'));
  };
  assert.deepEqual(baseOf('http://localhost/OEBPS/ch1.xhtml'), ['http://localhost/OEBPS/ch1.xhtml']);
  assert.deepEqual(baseOf('https://evil.example/'), []);
  assert.deepEqual(baseOf('javascript:alert(1)'), []);
  assert.deepEqual(baseOf(''), []);
});
