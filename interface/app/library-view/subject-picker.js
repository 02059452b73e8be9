// The subject picker: adds one tag to one book. It offers the subjects recommended for the book,
// the user's own subjects and the whole taxonomy, narrowed by a search field, and lets the user
// type a subject of their own. Subjects the book carries are never offered.

import { el, button } from './elements.js';
import { SUBJECT_TAXONOMY } from './subject-taxonomy.js';
import { bookSubjects, getSubjectList, recommendSubjectsForBook, MAX_SUBJECTS_PER_BOOK } from './subjects.js';

export const PICKER_ID = 'subject-picker-modal';
const TITLE_LIMIT = 50;
const OWN_SUBJECTS_SHOWN = 12;

/** The footer text for a book carrying `tagCount` tags. */
export function slotsText(tagCount) {
  const n = MAX_SUBJECTS_PER_BOOK - tagCount;
  return `${n}${n === 1 ? ' slot' : ' slots'} remaining · Click to add · Enter to add custom`;
}

/**
 * What the body offers for the search text `query`: {add, recommended, own, disciplines}. `add` is
 * the typed text when it is long enough, `recommended` and `own` show only without a query.
 */
export function pickerOffer(query, { carried = [], recommendations = [], ownList = [], taxonomy = SUBJECT_TAXONOMY } = {}) {
  const q = String(query ?? '').toLowerCase().trim();
  const has = new Set(carried);
  const recommendedNames = new Set(recommendations.map((r) => r.subject));
  const offer = { add: q.length > 1 ? String(query).trim() : null, recommended: null, own: [], disciplines: [] };
  if (!q && recommendations.length > 0) offer.recommended = recommendations.map((r) => r.subject).filter((s) => !has.has(s));
  if (!q) offer.own = ownList.filter((s) => !has.has(s)).slice(0, OWN_SUBJECTS_SHOWN);
  for (const [discipline, subjects] of Object.entries(taxonomy)) {
    const disciplineHit = discipline.toLowerCase().includes(q);
    const shown = subjects.filter((s) => !has.has(s) && (!q || disciplineHit || s.toLowerCase().includes(q)));
    if (shown.length) offer.disciplines.push({ discipline, subjects: shown.map((subject) => ({ subject, recommended: recommendedNames.has(subject) })) });
  }
  return offer;
}

function closePicker() {
  document.getElementById(PICKER_ID)?.remove();
}

/** Opens the picker for a record; `onSelect(name)` receives the chosen subject. */
export function showSubjectPicker(book, onSelect, { recommend = recommendSubjectsForBook, ownSubjects = getSubjectList } = {}) {
  closePicker();
  const carried = bookSubjects(book);
  const context = { carried, recommendations: [], ownList: ownSubjects() };
  const choose = (name) => {
    closePicker();
    if (typeof onSelect === 'function') onSelect(name);
  };

  const layer = el('div', 'subject-picker-layer');
  layer.id = PICKER_ID;
  layer.setAttribute('role', 'dialog');
  layer.setAttribute('aria-modal', 'true');
  layer.setAttribute('aria-label', 'Add subject');
  const box = el('div', 'subject-picker-box');
  const header = el('div', 'subject-picker-header');
  const titleRow = el('div', 'subject-picker-title-row');
  const close = button('subject-picker-close', '✕', 'Close');
  close.addEventListener('click', closePicker);
  titleRow.append(el('div', 'subject-picker-title', 'Add subject'), close);
  const bookTitle = Array.from(String(book?.title || book?.name || '')).slice(0, TITLE_LIMIT).join('');
  const search = el('input', 'subject-search');
  search.id = 'subject-search';
  search.type = 'text';
  search.placeholder = 'Search subjects or type your own…';
  search.autocomplete = 'off';
  search.setAttribute('aria-label', 'Search subjects');
  header.append(titleRow, el('div', 'subject-picker-book', bookTitle), search);
  const body = el('div', 'subject-picker-body');
  const footer = el('div', 'subject-picker-footer', slotsText(carried.length));
  box.append(header, body, footer);
  layer.append(box);

  const heading = (text, gap) => el('div', `subject-picker-heading${gap ? ' gap' : ''}`, text);
  const subjectChip = (subject, recommended) => {
    const chip = button(`subject-chip${recommended ? ' recommended' : ''}`, recommended ? `✦ ${subject}` : subject, subject);
    chip.dataset.subject = subject;
    chip.addEventListener('click', () => choose(subject));
    return chip;
  };
  const chipRow = (chips) => {
    const row = el('div', 'subject-chip-row');
    row.append(...chips);
    return row;
  };

  const rebuild = () => {
    const offer = pickerOffer(search.value, context);
    const parts = [];
    if (offer.add) {
      const add = button('subject-add-custom', `+ Add “${offer.add}”`);
      add.addEventListener('click', () => choose(offer.add));
      parts.push(add);
    }
    if (offer.recommended) parts.push(heading('✦ Recommended for this book', parts.length > 0), chipRow(offer.recommended.map((s) => subjectChip(s, true))));
    if (offer.own.length) parts.push(heading('Your subjects', parts.length > 0), chipRow(offer.own.map((s) => subjectChip(s, false))));
    for (const { discipline, subjects } of offer.disciplines) {
      parts.push(heading(discipline, parts.length > 0), chipRow(subjects.map(({ subject, recommended }) => subjectChip(subject, recommended))));
    }
    body.replaceChildren(...parts);
  };

  search.addEventListener('input', rebuild);
  search.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Enter') {
      event.preventDefault();
      const text = search.value.trim();
      if (text) choose(text);
    } else if (event.key === 'Escape') {
      event.preventDefault();
      closePicker();
    }
  });
  layer.addEventListener('click', (event) => {
    if (event.target === layer) closePicker();
  });

  rebuild();
  document.body.appendChild(layer);
  search.focus();
  // The recommendations read the book's stored text; the body is rebuilt once they arrive.
  Promise.resolve()
    .then(() => recommend(book))
    .then((list) => {
      if (!layer.isConnected || !Array.isArray(list)) return;
      context.recommendations = list;
      rebuild();
    })
    .catch((err) => console.warn('subject recommendations failed:', err));
  return layer;
}
