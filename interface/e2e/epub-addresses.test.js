// Contents entries and links of an EPUB whose files carry names the archive spells one way and the
// book's addresses another: an EPUB 2 from the wild keeps its sections in files named with "@",
// which its NCX and its links write percent-escaped ("%40"). Clicked as a person clicks them, each
// shows its section at its place; one that leads to no part of the book says so, and no failed
// display is left unheard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { openInPage, clearSavePrompt } from './harness.js';
import { readerForFile } from './reader-for-file.js';
import { FRAME } from './epub-view.js';
import { writeEpub, xhtml, prose } from './epub-builder.js';
import { clickAt, clickElement } from './pointer.js';

const work = mkdtempSync(join(tmpdir(), 'tavro-epub-addresses-e2e-'));

const { run, js } = readerForFile({ cleanUp: () => rmSync(work, { recursive: true, force: true }) });

const notice = () => js("return document.getElementById('notif')?.textContent ?? ''");
const RENDERER_IDLE = 'const r = state.epubRendition; return !!r && !r.q.running && r.q._q.length === 0 && !r.displaying';

const stem = '1322/@public@vhost@g@gutenberg@html@files@1322@1322-h@1322-h-0.htm_split_';
const escaped = (name) => name.replace(/@/g, '%40');
const file = (n) => `${stem}${String(n).padStart(3, '0')}.html`;

function ncx(points) {
  return `<?xml version="1.0" encoding="utf-8"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/" version="2005-1"><head><meta name="dtb:uid" content="urn:uuid:0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"/></head>
<docTitle><text>Escaped Names</text></docTitle><navMap>${points
    .map(([label, src], i) => `<navPoint id="np${i}" playOrder="${i + 1}"><navLabel><text>${label}</text></navLabel><content src="${src}"/></navPoint>`)
    .join('')}</navMap></ncx>`;
}

async function openBook(path, marker) {
  await openInPage(run.driver, path);
  const name = path.split('/').pop();
  await run.driver.wait(
    () =>
      js(
        `const doc = ${FRAME}?.contentDocument;
         return state.fileName === arguments[0] && !!doc && doc.body?.textContent.includes(arguments[1])
           && !document.getElementById('loading').classList.contains('active')
           && document.querySelectorAll('#toc-list .toc-item[data-href]').length > 0`,
        name,
        marker,
      ),
    60000,
    `first section of ${name}`,
  );
  await clearSavePrompt(run.driver);
  await run.driver.wait(() => js(RENDERER_IDLE), 30000, 'the first section shown');
}

// The section on screen holds `marker`, the renderer is idle, and the element `id` (when given)
// is in the frame's view.
async function shows(marker, id, what) {
  await run.driver.wait(
    () =>
      js(
        `const [marker, id] = arguments;
         const r = state.epubRendition;
         if (!r || r.q.running || r.q._q.length || r.displaying) return false;
         const frame = ${FRAME}; const doc = frame?.contentDocument;
         if (!doc?.body?.textContent.includes(marker)) return false;
         if (!id) return true;
         const el = doc.getElementById(id); if (!el) return false;
         const area = document.getElementById('epub-container').getBoundingClientRect();
         const top = frame.getBoundingClientRect().top + el.getBoundingClientRect().top;
         return top >= area.top - 2 && top < area.bottom - 20;`,
        marker,
        id,
      ),
    30000,
    what,
  );
}

async function clickEntry(label) {
  await js(
    `const entry = [...document.querySelectorAll('#toc-list .toc-item')].find((e) => e.textContent.trim() === arguments[0]);
     entry.scrollIntoView({ block: 'center' }); entry.dataset.probe = '1';`,
    label,
  );
  await clickElement(run.driver, '#toc-list .toc-item[data-probe="1"]');
  await js("document.querySelector('#toc-list .toc-item[data-probe]')?.removeAttribute('data-probe')");
}

// Clicks a link of the section on screen, which stands in view at the section's top.
async function clickLinkInSection(id) {
  const point = await js(
    `const frame = ${FRAME}; const link = frame.contentDocument.getElementById(arguments[0]);
     const f = frame.getBoundingClientRect(); const r = link.getBoundingClientRect();
     return { x: f.left + r.left + Math.min(r.width / 2, 20), y: f.top + r.top + r.height / 2 };`,
    id,
  );
  await clickAt(run.driver, point.x, point.y);
}

test('percent-escaped contents entries and links show their sections; one that leads nowhere gives a notice', async () => {
  const sections = [
    [0, 'Coverwords', ''],
    [1, 'Openingwords', `<p><a id="to-three" href="${escaped(file(3).split('/').pop())}#far-note">the far note</a> and
      <a id="to-nowhere" href="${escaped('@public@vhost@g@missing.html')}">a lost page</a></p>`],
    [2, 'Middlewords', ''],
    [3, 'Closingwords', `<p id="far-note">${prose('Farnotewords')}</p>`],
  ];
  const path = await writeEpub(work, 'escaped-names.epub', {
    version: '2.0',
    manifest: sections.map(([n, word, extra]) => ({
      id: `s${n}`,
      href: file(n),
      type: 'application/xhtml+xml',
      // The links stand at the top of their section, the far note at the end of its own.
      body: xhtml(word, n === 1
        ? `<h1>${word}</h1>${extra}${Array.from({ length: 8 }, () => `<p>${prose(word, 20)}</p>`).join('')}`
        : `<h1>${word}</h1>${Array.from({ length: 8 }, () => `<p>${prose(word, 20)}</p>`).join('')}${extra}`),
    })),
    spine: sections.map(([n]) => `s${n}`),
    ncx: ncx([
      ['Cover', escaped(file(0))],
      ['Opening', escaped(file(1))],
      ['Middle', escaped(file(2))],
      ['Far note', `${escaped(file(3))}#far-note`],
      ['Lost chapter', escaped('1322/@public@vhost@g@lost.html')],
    ]),
  });
  await openBook(path, 'Coverwords');
  await js(`window.__unhandled = [];
    window.addEventListener('unhandledrejection', (e) => window.__unhandled.push(String(e.reason?.message ?? e.reason)));`);

  await clickEntry('Middle');
  await shows('Middlewords', null, 'the Middle entry shows its section');
  assert.equal(await js('return state.currentPage'), 3);
  assert.deepEqual(await js("return [...document.querySelectorAll('#toc-list .toc-item.active')].map((e) => e.textContent.trim())"), ['Middle'], 'the entry is marked as the place shown');

  await clickEntry('Far note');
  await shows('Closingwords', 'far-note', 'the Far note entry shows its place');
  assert.equal(await js('return state.currentPage'), 4);

  await clickEntry('Opening');
  await shows('Openingwords', null, 'the Opening entry shows its section');
  await clickLinkInSection('to-three');
  await shows('Closingwords', 'far-note', 'the link shows the far note');
  assert.equal(await js('return state.currentPage'), 4);

  await clickEntry('Lost chapter');
  await run.driver.wait(async () => (await notice()).includes('points to no part of the book'), 10000, 'a notice for the lost entry');
  assert.equal(await js('return state.currentPage'), 4, 'the view stays where it was');

  await clickEntry('Opening');
  await shows('Openingwords', null, 'back at the opening');
  await clickLinkInSection('to-nowhere');
  await run.driver.wait(async () => (await notice()).includes('not in this book'), 10000, 'a notice for the lost link');
  await run.driver.wait(() => js(RENDERER_IDLE), 30000, 'the renderer idle');
  assert.equal(await js('return state.currentPage'), 2, 'the view stays where it was');
  assert.deepEqual(await js('return window.__unhandled'), []);
});
