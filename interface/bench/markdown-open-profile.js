// Where the open of a Markdown book goes, in the real program: each book is opened twice (the
// second open shows whether the converter's worker is kept), and the open's step measures, the
// stretches the page's thread was held and the workers made are printed. Then, on the shown book,
// the style and layout of the whole page are timed again as they stand and with parts left out (the
// page's own stylesheet, the tables, the legibility text rendering), and the stylesheet rules that
// match many of the book's elements are listed. Prints a profile, not figures. Needs a display.
//   node bench/markdown-open-profile.js [--steps] [book.md …]   (--steps: the opens only)
//   (default: the public-apis README beside a prose book of its size made from the P&P text)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { marked } from 'marked';
import { startProgram, fixture } from '../e2e/harness.js';

const scratch = mkdtempSync(join(tmpdir(), 'tavro-md-open-profile-'));

/** Plain prose as Markdown (chapter headings, paragraphs), cut at about `length` characters. */
function proseBook(length) {
  const text = readFileSync(fixture('txt/pride-and-prejudice-pg1342.txt'), 'utf8').replace(/\r/g, '');
  const body = text.slice(text.indexOf('\nChapter 1\n')).replace(/^(Chapter \d+)\s*$/gm, '## $1');
  let out = '# Pride and Prejudice\n\n';
  for (const block of body.split(/\n\s*\n/)) {
    const paragraph = block.startsWith('## ') ? block.trim() : block.replace(/\n/g, ' ').trim();
    if (paragraph) out += `${paragraph}\n\n`;
    if (out.length >= length) break;
  }
  const path = join(scratch, 'prose-book.md');
  writeFileSync(path, out);
  return path;
}

const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const readme = fixture('md/public-apis-README.md');
const books = args.length ? args : [readme, proseBook(readFileSync(readme, 'utf8').length)];

const OPEN = `const [path, name, done] = arguments;
  (async () => {
    const bytes = await TavroNative.readFile(path);
    const file = new File([new Uint8Array(bytes)], name);
    const shown = () => state.fileName === name && document.querySelector('#txt-viewer .book-frame') && state.totalPages === 1
      && !document.getElementById('loading').classList.contains('active');
    const gaps = [];
    let last = performance.now();
    const beat = setInterval(() => { const now = performance.now(); if (now - last > 50) gaps.push([last, now - last]); last = now; }, 5);
    performance.clearMeasures();
    const workersBefore = window.__workersMade;
    const t0 = performance.now();
    loadFile(file);
    while (!shown()) await new Promise((r) => setTimeout(r, 5));
    const open = performance.now() - t0;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const painted = performance.now() - t0;
    clearInterval(beat);
    const measures = performance.getEntriesByType('measure').filter((m) => m.startTime >= t0)
      .map((m) => [m.name, Math.round(m.startTime - t0), Math.round(m.duration)]);
    window.dismissSavePrompt?.();
    const frame = document.querySelector('#txt-viewer .book-frame');
    return { open: Math.round(open), painted: Math.round(painted), workers: window.__workersMade - workersBefore,
      elements: frame.querySelectorAll('*').length, rows: frame.querySelectorAll('tr').length, links: frame.querySelectorAll('a').length,
      gaps: gaps.map(([s, d]) => [Math.round(s - t0), Math.round(d)]), measures };
  })().then(done, (e) => done({ error: String(e) }));`;

// Style and layout of the whole shown book, timed apart, as the page stands and with parts left out.
const LAYOUT = `const done = arguments[arguments.length - 1];
  (async () => {
    const frame = document.querySelector('#txt-viewer .book-frame');
    const last = frame.querySelector('p:last-of-type') ?? frame.lastElementChild;
    const once = () => {
      frame.style.display = 'none';
      void frame.offsetHeight;
      frame.style.display = '';
      let t = performance.now();
      void getComputedStyle(last).color;
      const style = performance.now() - t;
      t = performance.now();
      void frame.offsetHeight;
      return [style, performance.now() - t];
    };
    const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
    const measure = async () => {
      const runs = [];
      for (let i = 0; i < 3; i += 1) { runs.push(once()); await new Promise((r) => setTimeout(r, 20)); }
      return [Math.round(median(runs.map((r) => r[0]))), Math.round(median(runs.map((r) => r[1])))];
    };
    const withStyle = async (css) => {
      const s = document.createElement('style');
      s.textContent = css;
      document.head.append(s);
      try { return await measure(); } finally { s.remove(); }
    };
    const out = {};
    out.asIs = await measure();
    const sheets = Array.from(document.styleSheets).filter((s) => s.ownerNode?.id !== 'tavro-profile');
    sheets.forEach((s) => { s.disabled = true; });
    out.noPageStyles = await measure();
    sheets.forEach((s) => { s.disabled = false; });
    out.tablesHidden = await withStyle('#txt-viewer table { display: none }');
    out.tablesFixed = await withStyle('#txt-viewer table { table-layout: fixed; width: 100% }');
    out.textRenderingAuto = await withStyle('#txt-viewer { text-rendering: auto }');
    out.linksPlain = await withStyle('#txt-viewer a { all: unset }');
    // Rules of the page's stylesheets that match many of the book's elements.
    const elements = Array.from(frame.querySelectorAll('*'));
    const matching = [];
    const walk = (rules) => {
      for (const rule of rules) {
        if (rule.cssRules && !rule.selectorText) { walk(rule.cssRules); continue; }
        if (!rule.selectorText) continue;
        let n = 0;
        try { for (const el of elements) if (el.matches(rule.selectorText)) n += 1; } catch { continue; }
        if (n > elements.length / 10) matching.push(rule.selectorText.slice(0, 60) + ' {' + rule.style.cssText.slice(0, 80) + '} ' + n);
      }
    };
    for (const sheet of document.styleSheets) { try { walk(sheet.cssRules); } catch {} }
    out.rulesMatchingMany = matching;
    // One rendering after a small paragraph is added at the book's end, as a placing run ends:
    // as the page stands, under the loading overlay, and with the reading area not a flex box.
    const frameAfterAppend = async () => {
      const times = [];
      for (let i = 0; i < 3; i += 1) {
        const p = document.createElement('p');
        p.textContent = 'one more paragraph';
        const t = performance.now();
        frame.append(p);
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        times.push(Math.round(performance.now() - t));
        p.remove();
        await new Promise((r) => setTimeout(r, 50));
      }
      return times;
    };
    out.renderAfterAppend = await frameAfterAppend();
    document.getElementById('loading').classList.add('active');
    await new Promise((r) => setTimeout(r, 400));
    out.renderAfterAppendUnderOverlay = await frameAfterAppend();
    document.getElementById('loading').classList.remove('active');
    await new Promise((r) => setTimeout(r, 400));
    const blockArea = document.createElement('style');
    blockArea.textContent = '#canvas-area { display: block }';
    document.head.append(blockArea);
    await new Promise((r) => setTimeout(r, 100));
    out.renderAfterAppendBlockArea = await frameAfterAppend();
    blockArea.remove();
    const idle = [];
    for (let i = 0; i < 3; i += 1) {
      const t = performance.now();
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      idle.push(Math.round(performance.now() - t));
    }
    out.renderIdle = idle;
    // The loading overlay shown again over the book and taken away, as the open ends: the longest
    // stretch the thread is held while it fades, and the time to the second frame after.
    const fade = async (prepare = () => {}) => {
      const loading = document.getElementById('loading');
      loading.classList.add('active');
      await new Promise((r) => setTimeout(r, 600));
      prepare();
      let last = performance.now();
      let longest = 0;
      const watch = setInterval(() => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 5);
      const t = performance.now();
      loading.classList.remove('active');
      await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
      const frames = performance.now() - t;
      await new Promise((r) => setTimeout(r, 800));
      clearInterval(watch);
      return [Math.round(frames), Math.round(longest)];
    };
    out.fadeOutOverlay = [await fade(), await fade()];
    out.fadeOutOverlayAtScrollTop = [await fade(() => { document.getElementById('canvas-area').scrollTop = 0; })];
    const noFade = document.createElement('style');
    noFade.textContent = '#loading { transition: none !important }';
    document.head.append(noFade);
    out.overlayRemovedNoTransition = [await fade(), await fade()];
    noFade.remove();
    // The last runs of the book placed again at its end, as the placing does, beside the same runs
    // laid out alone in a plain box of the frame's width, and with the reading area not a flex box.
    const runs = [];
    let text = 0;
    for (let node = frame.lastElementChild; node && text < 48000; node = node.previousElementSibling) {
      runs.unshift(node);
      text += node.textContent.length;
    }
    const placeAgain = (into) => {
      const copy = document.createElement('div');
      copy.append(...runs.map((n) => n.cloneNode(true)));
      void into.offsetHeight;
      const t = performance.now();
      into.append(copy);
      void into.offsetHeight;
      const spent = performance.now() - t;
      copy.remove();
      return Math.round(spent);
    };
    const plain = document.createElement('div');
    plain.style.cssText = 'position:absolute;left:0;top:0;width:' + frame.clientWidth + 'px;visibility:hidden';
    document.body.append(plain);
    out.lastRunsText = text;
    out.lastRunsAtEnd = [placeAgain(frame), placeAgain(frame), placeAgain(frame)];
    out.lastRunsAlone = [placeAgain(plain), placeAgain(plain), placeAgain(plain)];
    plain.remove();
    const area = document.createElement('style');
    area.textContent = '#canvas-area { display: block }';
    document.head.append(area);
    void frame.offsetHeight;
    out.lastRunsAtEndBlockArea = [placeAgain(frame), placeAgain(frame), placeAgain(frame)];
    area.remove();
    // The sanitiser and the parser on the shown markup, whole.
    const html = frame.innerHTML;
    let t = performance.now();
    new DOMParser().parseFromString(html, 'text/html');
    out.parseWhole = Math.round(performance.now() - t);
    const options = { FORBID_TAGS: ['style', 'link', 'meta', 'base', 'form', 'input', 'button', 'textarea', 'select', 'iframe',
      'frame', 'object', 'embed', 'applet', 'audio', 'video', 'source', 'track', 'picture', 'svg', 'math', 'portal'],
      FORBID_ATTR: ['style', 'target', 'formaction', 'srcset', 'ping', 'background', 'poster'], SANITIZE_NAMED_PROPS: true, RETURN_DOM_FRAGMENT: true };
    const purify = (await librariesReady()).DOMPurify;
    t = performance.now();
    purify.sanitize(html, options);
    out.sanitiseWhole = Math.round(performance.now() - t);
    t = performance.now();
    purify.sanitize(html, { RETURN_DOM_FRAGMENT: true });
    out.sanitiseWholeDefaults = Math.round(performance.now() - t);
    out.markupLength = html.length;
    // Where the sanitiser's time goes: its element checks and its attribute checks (timed by its
    // own hooks), beside a bare walk of the same nodes.
    const spent = { elements: 0, attributes: 0, nodes: 0 };
    let mark = 0;
    purify.addHook('beforeSanitizeElements', () => { mark = performance.now(); spent.nodes += 1; });
    purify.addHook('afterSanitizeElements', () => { spent.elements += performance.now() - mark; });
    purify.addHook('beforeSanitizeAttributes', () => { mark = performance.now(); });
    purify.addHook('afterSanitizeAttributes', () => { spent.attributes += performance.now() - mark; });
    t = performance.now();
    purify.sanitize(html, options);
    spent.total = performance.now() - t;
    purify.removeAllHooks();
    const parsed = new DOMParser().parseFromString(html, 'text/html');
    t = performance.now();
    const walker = parsed.createNodeIterator(parsed.body, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT | NodeFilter.SHOW_COMMENT);
    let n = 0;
    while (walker.nextNode()) n += 1;
    spent.bareWalk = performance.now() - t;
    out.sanitiserSpent = Object.fromEntries(Object.entries(spent).map(([k, v]) => [k, Math.round(v)]));
    out.entryTypes = (PerformanceObserver.supportedEntryTypes ?? []).join(' ');
    return out;
  })().then(done, (e) => done({ error: String(e) }));`;

const run = await startProgram();
try {
  await run.waitForPage();
  await run.driver.wait(() => run.driver.executeScript('return typeof window.loadFile === "function" && !!window.TavroNative && !!window.marked'), 240000);
  await run.driver.manage().window().setRect({ width: 1280, height: 900 });
  await run.driver.manage().setTimeouts({ script: 900000 });
  // Counts the workers the page makes, so a second open shows whether the converter was kept.
  await run.driver.executeScript(`window.__workersMade = 0; const Made = window.Worker;
    window.Worker = class extends Made { constructor(...a) { super(...a); window.__workersMade += 1; } };`);
  for (const path of books) {
    const name = path.split('/').pop();
    // The reference of the same run: marked converting the same text in node, median of three.
    const source = readFileSync(path, 'utf8');
    const inNode = [0, 1, 2].map(() => {
      const start = performance.now();
      marked.parse(source, { async: false, gfm: true });
      return performance.now() - start;
    }).sort((a, b) => a - b)[1];
    console.log(`\n${name}: marked in node ${Math.round(inNode)} ms`);
    for (const round of [1, 2]) {
      const result = await run.driver.executeAsyncScript(OPEN, path, name);
      if (result.error) {
        console.log(name, result.error);
        continue;
      }
      console.log(`\n${name} open ${round}: shown after ${result.open} ms, painted ${result.painted} ms; workers made ${result.workers}; ${result.elements} elements, ${result.rows} table rows, ${result.links} links`);
      for (const [start, duration] of result.gaps) {
        const inside = result.measures.filter(([, s, d]) => s + d >= start - 5 && s <= start + duration + 5 && d > 10);
        console.log(`  held ${duration} ms from ${start} ms: ${inside.map(([n, s, d]) => `${n} ${d}ms@${s}`).join(', ') || '(rendering)'}`);
      }
      console.log('  measures:', result.measures.filter(([, , d]) => d > 5).map(([n, s, d]) => `${n} ${d}ms@${s}`).join(', '));
    }
    if (process.argv.includes('--steps')) continue;
    const layout = await run.driver.executeAsyncScript(LAYOUT);
    console.log(`  whole-book [style, layout] ms:`, JSON.stringify(layout, null, 1));
  }
} finally {
  await run.quit();
  run.profile.remove();
  rmSync(scratch, { recursive: true, force: true });
}
