// A hostile EPUB, built by the tests: one section carries every kind of markup that tries to run
// script, beside images of every kind that must still show.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import JSZip from 'jszip';
import { solidPng } from './epub-builder.js';

// Every hostile item, if it ever ran, would add its name to the page's `__ran` list.
const ran = (name) => `(top.__ran = (top.__ran || []).concat('${name}'))`;

export const HOSTILE = [
  ['script in head', 'head', `<script>${ran('head-script')}</script>`],
  ['script in body', 'body', `<script>${ran('body-script')}</script>`],
  ['script inside SVG', 'body', `<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><script>${ran('svg-script')}</script></svg>`],
  ['onerror handler', 'body', `<img src="images/missing.png" alt="" onerror="${ran('onerror')}"/>`],
  ['onclick handler', 'body', `<p id="clickme" onclick="${ran('onclick')}">Click this paragraph.</p>`],
  ['javascript: link', 'body', `<a id="jslink" href="javascript:${ran('javascript-link')}">A script link</a>`],
  ['iframe with srcdoc', 'body', `<iframe srcdoc="&lt;script&gt;${ran('srcdoc').replace(/'/g, '&#39;')}&lt;/script&gt;"></iframe>`],
  ['object', 'body', `<object data="data:text/html,%3Cscript%3E${encodeURIComponent(ran('object'))}%3C/script%3E"></object>`],
  ['embed', 'body', `<embed src="data:text/html,%3Cscript%3E${encodeURIComponent(ran('embed'))}%3C/script%3E"/>`],
  // Not script, but a book's own base would send the links between sections elsewhere.
  ['base elsewhere', 'head', '<base href="https://example.invalid/"/>'],
  ['meta refresh', 'head', '<meta http-equiv="refresh" content="1;url=data:text/html,refreshed"/>'],
];

const SVG_PICTURE = `<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="#2a7"/></svg>`;

function xhtml(title, head, body) {
  return `<?xml version="1.0" encoding="utf-8"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops" xmlns:xlink="http://www.w3.org/1999/xlink">
<head><title>${title}</title>${head}</head><body>${body}</body></html>`;
}

// The rows that try to run script (the others would only send the section elsewhere).
export const SCRIPT_VECTORS = HOSTILE.filter(([name]) => !['base elsewhere', 'meta refresh'].includes(name));

/** Writes the hostile book (every row, or the rows given) into `folder` and answers its path. */
export async function hostileEpub(folder, rows = HOSTILE) {
  const heads = rows.filter(([, where]) => where === 'head').map(([, , markup]) => markup).join('');
  const bodies = rows.filter(([, where]) => where === 'body').map(([, , markup]) => markup).join('\n');
  const section = xhtml(
    'Hostile',
    heads,
    `<h1>Hostile section</h1><p>This section carries every kind of markup that tries to run script.</p>
     <p><img id="raster" src="images/dot.png" alt="raster"/> <img id="vector" src="images/pic.svg" alt="vector"/></p>
     <svg xmlns="http://www.w3.org/2000/svg" id="inline-svg" width="12" height="8"><image id="svg-image" width="12" height="8" xlink:href="images/dot.png"/></svg>
     <p><a id="extlink" href="https://example.org/tavro-test">An outside link</a> and <a id="inlink" href="second.xhtml">the next section</a>.</p>
     <p><a id="resourcelink" href="images/pic.svg">A link to a picture of the book</a></p>
     <svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" height="20"><a xlink:href="https://example.org/svg-link"><text id="svgtext" x="0" y="15">An SVG link</text></a></svg>
     ${bodies}`,
  );
  const second = xhtml('Second', '', `<h1>Second section</h1><p>${'Plain words for the second section. '.repeat(10)}</p>`);
  const nav = xhtml('Contents', '', `<nav epub:type="toc"><ol><li><a href="hostile.xhtml">Hostile</a></li><li><a href="second.xhtml">Second</a></li></ol></nav>`);
  const zip = new JSZip();
  zip.file('mimetype', 'application/epub+zip', { compression: 'STORE' });
  zip.file(
    'META-INF/container.xml',
    `<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>`,
  );
  zip.file(
    'OEBPS/content.opf',
    `<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">hostile-1</dc:identifier><dc:title>Hostile Test Book</dc:title><dc:language>en</dc:language></metadata>
<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>
<item id="hostile" href="hostile.xhtml" media-type="application/xhtml+xml" properties="scripted svg"/>
<item id="second" href="second.xhtml" media-type="application/xhtml+xml"/>
<item id="dot" href="images/dot.png" media-type="image/png"/><item id="pic" href="images/pic.svg" media-type="image/svg+xml"/></manifest>
<spine><itemref idref="hostile"/><itemref idref="second"/></spine></package>`,
  );
  zip.file('OEBPS/nav.xhtml', nav);
  zip.file('OEBPS/hostile.xhtml', section);
  zip.file('OEBPS/second.xhtml', second);
  // A 6 × 4 red PNG.
  zip.file('OEBPS/images/dot.png', solidPng());
  zip.file('OEBPS/images/pic.svg', SVG_PICTURE);
  const path = join(folder, 'hostile.epub');
  writeFileSync(path, await zip.generateAsync({ type: 'nodebuffer' }));
  return path;
}
