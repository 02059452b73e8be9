// The entity page: every sentence that names an entity, its spread over the chapters and the
// entities named beside it, in a panel at the right edge.

import { state } from '../shell/state.js';
import { themeColor } from '../analysis-panel/chart.js';
import { appendMarked, patternRanges, wholeWordPattern } from './marking.js';
import { placeLabel, proportionalPage } from './places.js';
import { firstOffsetFinder } from './first-offsets.js';
import { activatable, byId, closeOnBackdrop, el } from './dom.js';
import { pageOfPlace } from './book-places.js';
import { showPlace } from './show-place.js';

export const MAX_SPREAD_PARTS = 20;
export const MAX_COOCCURRENCES = 8;
const CHART_HEIGHT = 28;

const ENTITY_SENTENCE = /[^.!?]+[.!?]+/g;

/**
 * Mentions of `name` in `text`: [{ sent, offset, at, end, page }] in text order (whole words, any
 * case). `offset` is where the sentence first appears, [at, end) the name in that appearance;
 * `pageOf(at, end)` gives the page that shows it (else the page is estimated in proportion).
 */
export function entityMentions(text, name, totalPages = 0, pageOf = null) {
  const test = new RegExp(wholeWordPattern(name).source, 'i');
  const firstOffset = firstOffsetFinder(text);
  const mentions = [];
  for (const found of String(text ?? '').matchAll(ENTITY_SENTENCE)) {
    const sentence = found[0];
    const word = test.exec(sentence);
    if (!word) continue;
    const sent = sentence.trim();
    const lead = sentence.length - sentence.trimStart().length;
    const offset = firstOffset(sent, found.index + lead, word.index - lead, word[0].length);
    const at = offset + word.index - lead;
    const end = at + word[0].length;
    const page = pageOf ? pageOf(at, end) : proportionalPage(offset, text.length, totalPages);
    mentions.push({ sent, offset, at, end, page });
  }
  return mentions;
}

/** "3 mentions · first p.2 · last p.40". */
export function entityMeta(mentions) {
  let meta = `${mentions.length} mention${mentions.length === 1 ? '' : 's'}`;
  const first = mentions[0]?.page;
  const last = mentions[mentions.length - 1]?.page;
  if (first) meta += ` · first p.${first}`;
  if (last && last !== first) meta += ` · last p.${last}`;
  return meta;
}

/** Counts per part of the text, `parts` equal parts. */
export function spreadCounts(mentions, length, parts) {
  const counts = new Array(parts).fill(0);
  for (const { offset } of mentions) counts[Math.min(Math.floor((offset / length) * parts), parts - 1)] += 1;
  return counts;
}

/** The entities named in the same sentences, highest count first (ties in first-counted order). */
export function coOccurrences(mentions, entities, name) {
  const own = String(name).toLowerCase();
  const others = entities.filter((e) => e?.name && e.name.toLowerCase() !== own);
  const tests = others.map((e) => [e.name, new RegExp(wholeWordPattern(e.name).source, 'i')]);
  const counts = new Map();
  for (const { sent } of mentions) {
    for (const [other, test] of tests) if (test.test(sent)) counts.set(other, (counts.get(other) ?? 0) + 1);
  }
  return [...counts].sort((a, b) => b[1] - a[1]).slice(0, MAX_COOCCURRENCES);
}

function ensurePage() {
  const page = byId('entity-page');
  if (!page) return null;
  if (!byId('ep-mentions')) {
    const panel = el('div', 'ep-panel');
    const head = el('div', 'ep-head');
    const name = el('span');
    name.id = 'ep-name';
    const type = el('span');
    type.id = 'ep-type';
    const close = el('button', 'icon-btn ep-close', '✕');
    close.type = 'button';
    close.setAttribute('aria-label', 'Close entity page');
    close.addEventListener('click', () => closeEntityPage());
    head.append(name, type, close);
    const meta = el('div');
    meta.id = 'ep-meta';
    const spark = el('canvas');
    spark.id = 'ep-spark';
    const cooc = el('div');
    cooc.id = 'ep-cooc';
    const mentions = el('div');
    mentions.id = 'ep-mentions';
    panel.append(head, meta, spark, cooc, mentions);
    page.replaceChildren(panel);
    closeOnBackdrop(page, closeEntityPage);
  }
  return page;
}

function drawSpread(canvas, counts) {
  const ctx = canvas.getContext?.('2d');
  const width = canvas.clientWidth || 460;
  canvas.width = width;
  canvas.height = CHART_HEIGHT;
  if (!ctx) return;
  ctx.clearRect(0, 0, width, CHART_HEIGHT);
  if (counts.length < 2) return;
  const top = Math.max(1, ...counts);
  const w = width / counts.length;
  ctx.fillStyle = `${themeColor('--gold', '#b8860b')}55`;
  counts.forEach((v, i) => {
    const h = (v / top) * 24;
    ctx.fillRect(i * w + 1, CHART_HEIGHT - 2 - h, w - 2, h);
  });
}

export function openEntityPage(entityName) {
  const text = state.fullText;
  if (!state.nlp || !text) return;
  const entities = Array.isArray(state.nlp.entities) ? state.nlp.entities : [];
  const wanted = String(entityName ?? '');
  const entity = entities.find((e) => String(e?.name).toLowerCase() === wanted.toLowerCase()) ?? {
    name: wanted,
    type: 'ENTITY',
    count: 0,
  };
  const page = ensurePage();
  if (!page) return;
  page.classList.add('open');
  byId('ep-name').textContent = entity.name;
  byId('ep-type').textContent = entity.type || 'ENTITY';

  const mentions = entityMentions(text, entity.name, state.totalPages, (at, end) => pageOfPlace(at, end));
  byId('ep-meta').textContent = entityMeta(mentions);
  const parts = Math.min(MAX_SPREAD_PARTS, Math.max(1, state.chapterTexts?.length || 1));
  drawSpread(byId('ep-spark'), parts < 2 ? [] : spreadCounts(mentions, text.length, parts));

  const chips = coOccurrences(mentions, entities, entity.name).map(([name, count]) => {
    const chip = el('span', 'ep-cooc-chip', name);
    chip.title = `${count} co-occurrences`;
    return activatable(chip, () => openEntityPage(name));
  });
  byId('ep-cooc').replaceChildren(...(chips.length ? chips : [el('span', 'ep-note', 'No co-occurring entities found')]));

  const pattern = wholeWordPattern(entity.name);
  const list = byId('ep-mentions');
  if (mentions.length === 0) {
    list.replaceChildren(el('div', 'ep-note', 'No mentions found'));
  } else {
    list.replaceChildren(
      ...mentions.map(({ sent, offset, at, end, page: pg }) => {
        const item = el('div', 'ep-mention');
        item.append(
          el('div', 'ep-mention-loc', placeLabel(pg, offset, text.length)),
          appendMarked(el('div', 'ep-mention-text'), sent, patternRanges(sent, pattern)),
        );
        return activatable(item, () => {
          if (pg) showPlace(at, end, pg);
          closeEntityPage();
        });
      }),
    );
  }
  list.scrollTop = 0;
}

export function closeEntityPage() {
  byId('entity-page')?.classList.remove('open');
}
