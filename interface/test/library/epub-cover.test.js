import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import JSZip from 'jszip';
import { extractEPUBCover } from '../../app/library/covers.js';

// Node has Blob but no FileReader; this one reads a Blob into a data URL the way the page's does.
let savedReader;
before(() => {
  savedReader = globalThis.FileReader;
  globalThis.FileReader = class {
    readAsDataURL(blob) {
      blob.arrayBuffer().then((buffer) => {
        this.result = `data:${blob.type};base64,${Buffer.from(buffer).toString('base64')}`;
        this.onload();
      });
    }
  };
});
after(() => {
  globalThis.FileReader = savedReader;
});

const CONTAINER = '<container><rootfiles><rootfile full-path="OPS/package.opf"/></rootfiles></container>';

async function epub(files) {
  const zip = new JSZip();
  for (const [name, content] of Object.entries(files)) zip.file(name, content);
  return zip.generateAsync({ type: 'uint8array' });
}

const payload = (url) => Buffer.from(url.split(',')[1], 'base64').toString();

test('the EPUB cover: package reference, the package images, fixed paths, then the largest image', async () => {
  const cases = [
    ['meta named cover', {
      'META-INF/container.xml': CONTAINER,
      'OPS/package.opf': '<meta name="cover" content="img1"/><item id="img1" href="pics/front.png" media-type="image/png"/>',
      'OPS/pics/front.png': 'FRONT',
    }, 'data:image/png', 'FRONT'],
    ['a cover page is passed over for the package image', {
      'META-INF/container.xml': CONTAINER,
      'OPS/package.opf': '<item id="cover" href="cover.xhtml" media-type="application/xhtml+xml"/><item id="pic" href="images/c.jpg" media-type="image/jpeg"/>',
      'OPS/cover.xhtml': '<html/>',
      'OPS/images/c.jpg': 'JPEG',
    }, 'data:image/jpeg', 'JPEG'],
    ['no container: a fixed path, upper case too', { 'COVER.JPG': 'UPPER', 'other.png': 'xxxxxxxxxxxxxxxx' }, 'data:image/jpeg', 'UPPER'],
    ['no names at all: the largest image', { 'a/small.gif': 'ab', 'b/large.webp': 'abcdefgh' }, 'data:image/webp', 'abcdefgh'],
  ];
  for (const [label, files, type, content] of cases) {
    const url = await extractEPUBCover(await epub(files), JSZip);
    assert.ok(url?.startsWith(`${type};base64,`), `${label}: ${url?.slice(0, 30)}`);
    assert.equal(payload(url), content, label);
  }
  assert.equal(await extractEPUBCover(await epub({ 'text.xhtml': '<html/>' }), JSZip), null);
  assert.equal(await extractEPUBCover(new Uint8Array([1]), undefined), null, 'no ZIP library, no cover');
});
