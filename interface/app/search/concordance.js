// The concordance: every sentence of the book with a word or its lemma, the first 100 listed with
// their places; a click goes to the sentence's page.

import { state } from '../shell/state.js';
import { lemmatize } from '../analysis/lemmatize.js';
import { appendMarked, patternRanges, wholeWordPattern } from './marking.js';
import { placeLabel } from './places.js';
import { firstOffsetFinder } from './first-offsets.js';
import { activatable, byId, closeOnBackdrop, el } from './dom.js';
import { pageOfPlace } from './book-places.js';
import { showPlace } from './show-place.js';

export const CONCORDANCE_LIMIT = 100;
export const CONCORDANCE_DELAY_MS = 30;

/** The word as the concordance looks it up: lower case, only a to z and the apostrophe. */
export function cleanWord(word) {
  return String(word ?? '')
    .toLowerCase()
    .replace(/[^a-z']/g, '');
}

const SENTENCE_END = /(?<=[.!?])\s+/g;

/** Sentences of the text: cut at white space after . ! or ?, longer than 10 characters. */
export function concordanceSentences(text) {
  return sentencesWithPlaces(text).map(({ sentence }) => sentence);
}

/** The sentences as concordanceSentences cuts them, each with the offset it starts at. */
function sentencesWithPlaces(text) {
  const source = String(text ?? '');
  const out = [];
  let start = 0;
  const keep = (end) => {
    if (end - start > 10) out.push({ sentence: source.slice(start, end), start });
  };
  SENTENCE_END.lastIndex = 0;
  for (let found = SENTENCE_END.exec(source); found; found = SENTENCE_END.exec(source)) {
    keep(found.index);
    start = found.index + found[0].length;
  }
  keep(source.length);
  return out;
}

/**
 * The concordance of `word` in `text`: { clean, lemma, pattern, matches: [{ sent, offset, at, end }] }
 * with every matching sentence (trimmed) in text order, where the sentence first appears and
 * [at, end) its matched word there; or null for a word with nothing left to find. A match's
 * places are worked out when first read: the list shows only the first hundred.
 */
export function buildConcordance(text, word) {
  const clean = cleanWord(word);
  if (!clean || !text) return null;
  const lemma = lemmatize(clean);
  const pattern = wholeWordPattern(clean, lemma);
  const test = new RegExp(pattern.source, 'i');
  const firstOffset = firstOffsetFinder(text);
  const matches = [];
  for (const { sentence, start } of sentencesWithPlaces(text)) {
    const word = test.exec(sentence);
    if (!word) continue;
    const sent = sentence.trim();
    const lead = sentence.length - sentence.trimStart().length;
    let offset = null;
    matches.push({
      sent,
      get offset() {
        offset ??= firstOffset(sent, start + lead, word.index - lead, word[0].length);
        return offset;
      },
      // The matched word in the sentence's first appearance.
      get at() {
        return this.offset + word.index - lead;
      },
      get end() {
        return this.at + word[0].length;
      },
    });
  }
  return { clean, lemma, pattern, matches };
}

export function occurrenceCount(n) {
  return `${n} occurrence${n === 1 ? '' : 's'}`;
}

function ensureModal() {
  const modal = byId('concordance-modal');
  if (!modal) return null;
  if (!byId('conc-results')) {
    const box = el('div', 'conc-box');
    const head = el('div', 'conc-head');
    const word = el('span');
    word.id = 'conc-word';
    const count = el('span');
    count.id = 'conc-count';
    const close = el('button', 'icon-btn conc-close', '✕');
    close.type = 'button';
    close.setAttribute('aria-label', 'Close concordance');
    close.addEventListener('click', () => closeConcordance());
    head.append(word, count, close);
    const meta = el('div');
    meta.id = 'conc-meta';
    const results = el('div');
    results.id = 'conc-results';
    box.append(head, meta, results);
    modal.replaceChildren(box);
    closeOnBackdrop(modal, closeConcordance);
  }
  return modal;
}

// The entry's word is marked on the page that shows it, apart from the word's other occurrences.
function goToSentence(at, end, page) {
  closeConcordance();
  if (page) showPlace(at, end, page);
}

function fillResults(result) {
  const list = byId('conc-results');
  const { matches, pattern, lemma } = result;
  byId('conc-count').textContent = occurrenceCount(matches.length);
  byId('conc-meta').textContent = Object.hasOwn(state.wordFreqMap ?? {}, lemma) ? `lemma: ${lemma}` : '';
  if (matches.length === 0) {
    list.replaceChildren(el('div', 'conc-note', 'No occurrences found'));
    return;
  }
  const length = state.fullText.length;
  const items = matches.slice(0, CONCORDANCE_LIMIT).map(({ sent, offset, at, end }) => {
    const item = el('div', 'conc-item');
    const page = pageOfPlace(at, end);
    const ctx = appendMarked(el('div', 'conc-item-ctx'), sent, patternRanges(sent, pattern));
    item.append(el('div', 'conc-item-pg', placeLabel(page, offset, length)), ctx);
    return activatable(item, () => goToSentence(at, end, page));
  });
  if (matches.length > CONCORDANCE_LIMIT) {
    items.push(el('div', 'conc-note', `Showing ${CONCORDANCE_LIMIT} of ${matches.length} occurrences`));
  }
  list.replaceChildren(...items);
}

export function openConcordance(word) {
  const clean = cleanWord(word);
  if (!clean || !state.fullText) return;
  const modal = ensureModal();
  if (!modal) return;
  byId('conc-word').textContent = clean;
  byId('conc-count').textContent = '';
  byId('conc-meta').textContent = '';
  byId('conc-results').replaceChildren(el('div', 'conc-note', 'Searching…'));
  modal.classList.add('open');
  const text = state.fullText;
  setTimeout(() => {
    if (state.fullText !== text) return;
    const result = buildConcordance(text, clean);
    if (result) fillResults(result);
  }, CONCORDANCE_DELAY_MS);
}

export const showConcordance = (word) => openConcordance(word);

export function closeConcordance() {
  byId('concordance-modal')?.classList.remove('open');
}
