// The one long page of an HTML or Markdown book, filled a piece at a time under the loading overlay
// and then made the book on screen: its text kept for the analysis, its headings as the contents.

import { state } from '../shell/state.js';
import { hideLoading } from '../shell/loading.js';
import { runNLP } from '../analysis/run.js';
import { updateProgress } from '../reader/navigation-ui.js';
import { finishTextOpen, offerSave, runAnalysis } from './text-open-steps.js';
import { markupTextCollector } from './markup-text.js';
import { recordSince, timed } from '../analysis/step-timing.js';

function byId(id) {
  return document.getElementById(id);
}

/** The frame's inline style from the reading settings. */
export function bookFrameStyle(s = state) {
  return [
    'padding:32px',
    `max-width:${Number(s.maxWidth) || 700}px`,
    'margin:0 auto',
    `font-family:${JSON.stringify(String(s.fontFamily || 'Lora'))}, Georgia, serif`,
    `font-size:${Number(s.fontSize) || 17}px`,
    `line-height:${Number(s.lineHeight) || 1.7}`,
    'color:var(--ink)',
    'overflow-wrap:break-word',
  ].join(';');
}

function tocEntry(heading) {
  const item = document.createElement('div');
  item.className = 'toc-item';
  item.setAttribute('role', 'button');
  item.tabIndex = 0;
  const name = document.createElement('span');
  name.className = 'toc-title';
  name.textContent = heading.textContent.replace(/\s+/g, ' ').trim();
  name.title = name.textContent;
  name.style.cssText = `flex:1;min-width:0;overflow:hidden;text-overflow:ellipsis;white-space:nowrap;padding-left:${
    (Number(heading.localName.slice(1)) - 1) * 10}px`;
  item.append(name);
  const go = () => heading.scrollIntoView({ behavior: 'smooth', block: 'start' });
  item.addEventListener('click', go);
  item.addEventListener('keydown', (event) => {
    if (event.key === 'Enter') go();
  });
  return item;
}

function buildHeadingContents(frame) {
  const list = byId('toc-list');
  if (!list) return;
  const headings = Array.from(frame.querySelectorAll('h1, h2, h3')).filter((h) => h.textContent.trim());
  if (!headings.length) return;
  list.replaceChildren(...headings.map(tocEntry));
}

// About this much text goes into the page at a time: the page lays out and paints what was added
// before the next part goes in, so a book of megabytes never holds the window in one long task.
export const SLICE_TEXT_LENGTH = 4000;
// Containers that may hold a whole book; a large one goes in empty and its children follow. Tables
// and lists go in whole: a table laid out again for every slice of its rows costs more than once.
const CONTAINERS = new Set(['div', 'section', 'article', 'main', 'center', 'header', 'footer', 'aside', 'body']);

export const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * Moves `nodes` into `target` a slice at a time, each slice in a task of its own; the text of each
 * top-level node goes to `collector` as it is placed. False when `isCurrent()` turned false.
 */
async function placeInSlices(target, nodes, { collector, isCurrent, progress, budget }) {
  for (const node of nodes) {
    const length = node.textContent?.length ?? 0;
    collector?.add(node);
    if (length > SLICE_TEXT_LENGTH && node.nodeType === 1 && CONTAINERS.has(node.localName) && node.firstChild) {
      const shell = node.cloneNode(false);
      target.append(shell);
      if (!(await placeInSlices(shell, Array.from(node.childNodes), { isCurrent, progress, budget }))) return false;
      continue;
    }
    target.append(node);
    budget.used += length;
    if (budget.used >= SLICE_TEXT_LENGTH) {
      progress?.(budget.used);
      budget.used = 0;
      await nextTask();
      if (!isCurrent()) return false;
    }
  }
  return true;
}

/**
 * Starts the book's one page: an empty frame in the text viewer. `place(fragment)` moves a sanitised
 * piece in (resolving to false once the open is superseded), `finish()` ends the open, `clear()`
 * empties the viewer after a failure. `progress(length)` hears of each slice's text as it goes in.
 */
export function startSinglePage({ isCurrent, progress = null }) {
  const frame = document.createElement('div');
  frame.className = 'book-frame';
  frame.setAttribute('style', bookFrameStyle());
  const viewer = byId('txt-viewer');
  viewer?.replaceChildren(frame);
  if (viewer) viewer.style.display = 'block';
  const collector = markupTextCollector();
  const budget = { used: 0 };
  let first = null;
  return {
    frame,
    place(fragment) {
      first ??= performance.now();
      return placeInSlices(frame, Array.from(fragment.childNodes), { collector, isCurrent, progress, budget });
    },
    clear() {
      if (frame.isConnected) viewer?.replaceChildren();
    },
    async finish() {
      if (first !== null) recordSince('open:markup-insert', first);
      await nextTask();
      if (!isCurrent()) return;
      state.fullText = timed('open:markup-text', () => collector.text());
      // The steps that end the open read the whole text again: they go in a task of their own.
      await nextTask();
      if (!isCurrent()) return;
      state.chapterTexts = [];
      state.txtPages = [];
      state.totalPages = 1;
      state.currentPage = 1;
      const pageTotal = byId('page-total');
      if (pageTotal) pageTotal.textContent = '/ 1';
      const box = byId('page-input');
      if (box) {
        box.value = '1';
        box.max = '1';
      }
      timed('open:markup-contents', () => buildHeadingContents(frame));
      const area = byId('canvas-area');
      if (area) area.scrollTop = 0;
      hideLoading();
      updateProgress();
      // The book reads before its analysis has run.
      finishTextOpen({ offerSave: false });
      await runAnalysis(runNLP, isCurrent);
      if (!isCurrent()) return;
      offerSave();
    },
  };
}
