// The word tooltip: part of speech, lemma, frequency and rank of a word, its first and previous
// occurrence, and a density line of its occurrences over the book, near the point of the look-up.

import { state } from '../shell/state.js';
import { goToPage } from '../reader/navigation-ui.js';
import { lemmatize } from '../analysis/lemmatize.js';
import { getPOS } from '../analysis/pos.js';
import { themeColor } from '../analysis-panel/chart.js';
import { hideSelToolbar } from '../annotations/selection.js';
import { patternRanges, wholeWordPattern } from './marking.js';
import { placeLabel } from './places.js';
import { pageOfPlace } from './book-places.js';
import { byId, el } from './dom.js';

export const DENSITY_PARTS = 12;
const SPARK_WIDTH = 120;
const SPARK_HEIGHT = 16;

/** Where the box goes for a point: above it, inside the window. */
export function tooltipPlacement(x, y, boxHeight, windowWidth) {
  return { left: Math.max(8, Math.min(x - 60, windowWidth - 270)), top: Math.max(8, y - boxHeight - 8) };
}

/** Offsets of every whole-word, case-insensitive occurrence of `word` in `text`. */
export function wordOffsets(text, word) {
  if (!text || !word) return [];
  return patternRanges(text, wholeWordPattern(word)).map(([start]) => start);
}

/** Occurrence counts in 12 equal parts of the text. */
export function densityBuckets(offsets, length, parts = DENSITY_PARTS) {
  const counts = new Array(parts).fill(0);
  if (!(length > 0)) return counts;
  for (const offset of offsets) counts[Math.min(parts - 1, Math.floor((offset / length) * parts))] += 1;
  return counts;
}

/** The reading position as an offset: the start of the current page's share of the text. */
export function currentOffset(s = state) {
  const length = s.fullText?.length ?? 0;
  if (s.currentPage > 1 && s.totalPages > 0) return ((s.currentPage - 1) / s.totalPages) * length;
  return 0;
}

function ensureContent() {
  const box = byId('word-tooltip');
  if (!box) return null;
  if (!byId('word-tooltip-content')) {
    const content = el('div');
    content.id = 'word-tooltip-content';
    const stat = (id, label) => {
      const cell = el('div', 'wt-stat');
      const value = el('span', 'wt-stat-value');
      value.id = id;
      cell.append(value, el('span', 'wt-stat-label', label));
      return cell;
    };
    const word = el('div');
    word.id = 'wt-word';
    const pos = el('div');
    pos.id = 'wt-pos';
    const row = el('div', 'wt-row');
    row.append(stat('wt-freq', 'times'), stat('wt-rank', 'rank'), stat('wt-lemma', 'lemma'));
    const occ = el('div', 'wt-row');
    occ.id = 'wt-occ-row';
    const first = el('span', 'wt-occ');
    first.id = 'wt-first';
    const prev = el('span', 'wt-occ');
    prev.id = 'wt-prev';
    occ.append(el('span', 'wt-stat-label', 'first'), first, el('span', 'wt-stat-label', 'previous'), prev);
    const sparkRow = el('div', 'wt-row');
    sparkRow.id = 'wt-spark-row';
    const spark = el('canvas');
    spark.id = 'wt-spark';
    sparkRow.append(spark);
    content.append(word, pos, row, occ, sparkRow);
    box.replaceChildren(content);
  }
  return box;
}

function setOccurrence(node, offset, length) {
  node.replaceChildren();
  node.onclick = null;
  node.classList.remove('wt-link', 'wt-none');
  if (offset === null) {
    node.textContent = '—';
    node.classList.add('wt-none');
    return;
  }
  const page = pageOfPlace(offset);
  node.textContent = placeLabel(page, offset, length);
  node.classList.add('wt-link');
  node.onclick = (event) => {
    event.stopPropagation();
    if (page) goToPage(page);
    hideWordTooltip();
  };
}

function drawDensity(canvas, counts, markerX) {
  const ctx = canvas.getContext?.('2d');
  if (!ctx) return;
  const ratio = globalThis.devicePixelRatio || 1;
  canvas.width = Math.round(SPARK_WIDTH * ratio);
  canvas.height = Math.round(SPARK_HEIGHT * ratio);
  canvas.style.width = `${SPARK_WIDTH}px`;
  canvas.style.height = `${SPARK_HEIGHT}px`;
  ctx.setTransform?.(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, SPARK_WIDTH, SPARK_HEIGHT);
  const top = Math.max(1, ...counts);
  ctx.strokeStyle = themeColor('--gold', '#b8860b');
  ctx.lineWidth = 1;
  ctx.beginPath();
  counts.forEach((v, i) => {
    const px = (i / (counts.length - 1)) * SPARK_WIDTH;
    const py = SPARK_HEIGHT - (v / top) * 14 - 1;
    if (i === 0) ctx.moveTo(px, py);
    else ctx.lineTo(px, py);
  });
  ctx.stroke();
  ctx.strokeStyle = themeColor('--rose', '#9b3a4a');
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(markerX, 0);
  ctx.lineTo(markerX, SPARK_HEIGHT);
  ctx.stroke();
}

/** Shows the tooltip for a lower-case word at a window point; nothing for a word not counted. */
export function showWordTooltip(word, x, y) {
  const lemma = lemmatize(String(word ?? ''));
  const freq = state.wordFreqMap ?? {};
  const stat = (Object.hasOwn(freq, lemma) && freq[lemma]) || (Object.hasOwn(freq, word) && freq[word]) || null;
  if (!stat) return;
  const box = ensureContent();
  if (!box) return;
  byId('wt-word').textContent = word;
  byId('wt-pos').textContent = `${getPOS(word)} · lemma: ${lemma}`;
  byId('wt-freq').textContent = String(stat.count ?? 0);
  const rank = state.wordRankMap?.[lemma];
  byId('wt-rank').textContent = rank ? `#${rank}` : '#?';
  byId('wt-lemma').textContent = lemma;

  const text = state.fullText || '';
  const offsets = wordOffsets(text, lemma);
  const shown = offsets.length > 0;
  byId('wt-occ-row').style.display = shown ? '' : 'none';
  byId('wt-spark-row').style.display = shown ? '' : 'none';
  if (shown) {
    const length = text.length;
    const here = currentOffset();
    const previous = offsets.filter((offset) => offset < here).pop() ?? null;
    setOccurrence(byId('wt-first'), offsets[0], length);
    setOccurrence(byId('wt-prev'), previous, length);
    drawDensity(byId('wt-spark'), densityBuckets(offsets, length), (here / length) * SPARK_WIDTH);
  }

  box.classList.add('visible');
  const { left, top } = tooltipPlacement(x, y, box.offsetHeight, globalThis.innerWidth);
  box.style.left = `${left}px`;
  box.style.top = `${top}px`;
}

export function hideWordTooltip() {
  byId('word-tooltip')?.classList.remove('visible');
}

/** The selection toolbar's Lookup: the selected word, at the selection's top left. */
export function lookupWord() {
  const selection = globalThis.getSelection?.();
  const text = selection ? String(selection.toString()) : '';
  const word = text.trim().toLowerCase().replace(/[^a-z]/g, '');
  let rect = null;
  try {
    rect = selection && selection.rangeCount > 0 ? selection.getRangeAt(0).getBoundingClientRect() : null;
  } catch {
    rect = null;
  }
  hideSelToolbar();
  if (word) showWordTooltip(word, rect?.left ?? 0, rect?.top ?? 0);
}
