// Subject tags: the user's master list (`tavro_subjects`), the recommendation of subjects for a
// book from its title and stored text, adding a tag to a book, and the subject filter of the
// library view. A book carries at most five tags, each once; names compare exactly.

import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { libGet, libUpdate } from '../library/db.js';
import { failureText } from '../library/page-calls.js';
import { SUBJECT_TAXONOMY, SUBJECT_KEYWORDS } from './subject-taxonomy.js';
import { readNameList, uniqueNames, writeJsonArray } from './setting-lists.js';
import { readStoredBookText } from './book-text.js';
import { libraryFilters } from './render.js';
import { refreshLibraryWindow } from './refresh.js';

export const SUBJECTS_KEY = 'tavro_subjects';
export const MAX_SUBJECTS_PER_BOOK = 5;
export const MAX_MASTER_SUBJECTS = 100;
export const SUGGESTION_TEXT_LIMIT = 40000;
export const MAX_RECOMMENDATIONS = 8;
const TITLE_BONUS = 15;
const MIN_SCORE = 3;

/** The master list; [] when missing or unreadable. */
export function getSubjectList(storage = undefined) {
  return readNameList(SUBJECTS_KEY, storage);
}

/** Writes the list, each name once and at most 100 names; true when it was stored. */
export function saveSubjectList(list, storage = undefined) {
  return writeJsonArray(SUBJECTS_KEY, uniqueNames(list).slice(0, MAX_MASTER_SUBJECTS), storage);
}

/** A record's tags: its `subjects` when that is a list of strings, else []. */
export function bookSubjects(record) {
  const list = record?.subjects;
  return Array.isArray(list) ? list.filter((s) => typeof s === 'string') : [];
}

/** Non-overlapping occurrences of `needle` in `haystack` (plain substring count). */
export function countOccurrences(haystack, needle) {
  if (!needle) return 0;
  let count = 0;
  let from = haystack.indexOf(needle);
  while (from !== -1) {
    count += 1;
    from = haystack.indexOf(needle, from + needle.length);
  }
  return count;
}

/** Every subject in taxonomy order as {subject, discipline}. */
export function taxonomySubjects(taxonomy = SUBJECT_TAXONOMY) {
  return Object.entries(taxonomy).flatMap(([discipline, subjects]) => subjects.map((subject) => ({ subject, discipline })));
}

/**
 * Up to eight {subject, discipline, score}, best first (ties in taxonomy order), from a title and a
 * text. A keyword's hits in the title count with the text's, and any title hit adds 15 once.
 */
export function recommendSubjects(title, text, { taxonomy = SUBJECT_TAXONOMY, keywords = SUBJECT_KEYWORDS } = {}) {
  const lowerTitle = String(title ?? '').toLowerCase();
  const corpus = `${lowerTitle} ${String(text ?? '').slice(0, SUGGESTION_TEXT_LIMIT).toLowerCase()}`;
  const candidates = [];
  for (const { subject, discipline } of taxonomySubjects(taxonomy)) {
    const words = Object.hasOwn(keywords, subject) ? keywords[subject] : [];
    if (words.length === 0) continue;
    let score = 0;
    let inTitle = false;
    for (const word of words) {
      score += countOccurrences(corpus, word);
      if (!inTitle && lowerTitle.includes(word)) inTitle = true;
    }
    const total = score + (inTitle ? TITLE_BONUS : 0);
    if (total >= MIN_SCORE) candidates.push({ subject, discipline, score: total });
  }
  // Array.prototype.sort is stable: equal totals keep taxonomy order.
  return candidates.sort((a, b) => b.score - a.score).slice(0, MAX_RECOMMENDATIONS);
}

/** The recommendations for a record from its title (else file name) and its stored text. */
export async function recommendSubjectsForBook(book, { readText = readStoredBookText } = {}) {
  const title = book?.title || book?.name || '';
  let text = '';
  try {
    text = await readText(book?.id);
  } catch {
    text = '';
  }
  return recommendSubjects(title, typeof text === 'string' ? text : '');
}

/** The records that carry the chosen subject; all of them when none is chosen. */
export function applySubjectFilter(books, subject = libraryFilters.subject) {
  const list = Array.isArray(books) ? books : [];
  if (!subject) return list;
  return list.filter((record) => bookSubjects(record).includes(subject));
}

// The picker dialog and the filter bar's rebuild are handed in by the view's set-up (they import
// this module, so it cannot import them).
const collaborators = { pick: () => {}, afterChange: () => {} };

export function connectSubjectDialogs({ pick, afterChange }) {
  if (typeof pick === 'function') collaborators.pick = pick;
  if (typeof afterChange === 'function') collaborators.afterChange = afterChange;
}

const defaults = () => ({
  libGet,
  libUpdate,
  notify,
  refresh: refreshLibraryWindow,
  readSubjects: () => getSubjectList(),
  writeSubjects: (list) => saveSubjectList(list),
  pick: (record, onSelect) => collaborators.pick(record, onSelect),
  afterChange: () => collaborators.afterChange(),
});

/**
 * Adds a chosen name to a record's tags: re-read inside the update, so a tag added meanwhile is
 * kept and the limit holds. Resolves to true when the record was written.
 */
export async function tagBook(bookId, rawName, deps = {}) {
  const d = { ...defaults(), ...deps };
  const name = typeof rawName === 'string' ? rawName.trim() : '';
  if (!name) return false;
  let full = false;
  let stored;
  try {
    stored = await d.libUpdate(bookId, (current) => {
      if (!current) return null;
      const tags = bookSubjects(current);
      if (tags.includes(name)) return null;
      if (tags.length >= MAX_SUBJECTS_PER_BOOK) {
        full = true;
        return null;
      }
      return { ...current, subjects: [...tags, name] };
    });
  } catch (err) {
    console.warn('subject not added:', err);
    d.notify(`Could not add subject "${name}" — ${sanitizeErrMsg(failureText(err))}`);
    return false;
  }
  if (full) d.notify('Maximum 5 subject tags per book');
  if (!stored) return false;
  const list = d.readSubjects();
  const listed = list.includes(name) || list.length >= MAX_MASTER_SUBJECTS || d.writeSubjects([...list, name]);
  d.refresh();
  d.afterChange();
  d.notify(listed ? `Subject "${name}" added` : `Subject "${name}" added — the subject list could not be saved`);
  return true;
}

/** "+ subject": opens the picker for the book and tags it with the choice. */
export async function addSubjectToBook(bookId, deps = {}) {
  const d = { ...defaults(), ...deps };
  let record;
  try {
    record = await d.libGet(bookId);
  } catch (err) {
    console.warn('library record not read:', err);
    return;
  }
  if (!record) return;
  if (bookSubjects(record).length >= MAX_SUBJECTS_PER_BOOK) {
    d.notify('Maximum 5 subject tags per book');
    return;
  }
  d.pick(record, (name) => tagBook(bookId, name, d));
}
