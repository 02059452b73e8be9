// The subject manager: edits the master subject list, shows how many books carry each subject and
// lists the books without tags. Every rebuild reads the list and the records afresh. Deleting a
// subject removes it from the list and from every book that carries it.

import { notify } from '../shell/notices.js';
import { sanitizeErrMsg } from '../shell/text.js';
import { libGetAll, libUpdate } from '../library/db.js';
import { failureText } from '../library/page-calls.js';
import { el, button } from './elements.js';
import { bookSubjects, getSubjectList, saveSubjectList, addSubjectToBook, MAX_MASTER_SUBJECTS } from './subjects.js';
import { clearSubjectFilterIf, refreshFilterBarIfVisible } from './subject-filter.js';
import { refreshLibraryWindow } from './refresh.js';

export const MANAGER_ID = 'subject-manager-modal';
const UNTAGGED_SHOWN = 8;
const FOCUS_DELAY_MS = 50;

const defaults = () => ({
  libGetAll,
  libUpdate,
  notify,
  readSubjects: () => getSubjectList(),
  writeSubjects: (list) => saveSubjectList(list),
  refresh: refreshLibraryWindow,
  refreshBar: refreshFilterBarIfVisible,
  clearFilterIf: clearSubjectFilterIf,
  tagBook: (id) => addSubjectToBook(id),
});

/** Per subject of the list, how many records carry it; and the records without any tag. */
export function subjectUsage(records, list) {
  const counts = new Map(list.map((name) => [name, 0]));
  const untagged = [];
  for (const record of records) {
    const tags = bookSubjects(record);
    if (tags.length === 0) untagged.push(record);
    for (const tag of new Set(tags)) if (counts.has(tag)) counts.set(tag, counts.get(tag) + 1);
  }
  return { counts, untagged };
}

/** Adds a name to the master list: {added, notice} (the notice to show, or null). */
export function addToMasterList(rawName, d) {
  const name = String(rawName ?? '').trim();
  if (!name) return { added: false, notice: null };
  const list = d.readSubjects();
  if (list.includes(name)) return { added: false, notice: 'Already exists' };
  if (list.length >= MAX_MASTER_SUBJECTS) return { added: false, notice: `The subject list is full (${MAX_MASTER_SUBJECTS} subjects)` };
  if (!d.writeSubjects([...list, name])) return { added: false, notice: `Could not add "${name}" — the subject list could not be saved` };
  return { added: true, notice: null };
}

/**
 * Deletes a subject: first from the list, then from each record that carries it, one after
 * another. Resolves to {ok, notice}; a failure stops at that record.
 */
export async function deleteSubject(name, d, records) {
  const list = d.readSubjects();
  if (list.includes(name) && !d.writeSubjects(list.filter((n) => n !== name))) {
    return { ok: false, notice: `Could not remove "${name}" — the subject list could not be saved` };
  }
  try {
    for (const record of records) {
      if (!bookSubjects(record).includes(name)) continue;
      await d.libUpdate(record.id, (current) => {
        if (!current || !bookSubjects(current).includes(name)) return null;
        return { ...current, subjects: bookSubjects(current).filter((s) => s !== name) };
      });
    }
  } catch (err) {
    console.warn('subject not removed from every book:', err);
    return { ok: false, notice: `Could not remove "${name}" from every book — ${sanitizeErrMsg(failureText(err))}` };
  }
  return { ok: true, notice: null };
}

export function closeSubjectManager() {
  document.getElementById(MANAGER_ID)?.remove();
}

/** Opens the manager, or closes it when it is open. */
export function openSubjectManager(deps = {}) {
  if (document.getElementById(MANAGER_ID)) {
    closeSubjectManager();
    return null;
  }
  const d = { ...defaults(), ...deps };
  const layer = el('div', 'subject-manager-layer');
  layer.id = MANAGER_ID;
  layer.setAttribute('role', 'dialog');
  layer.setAttribute('aria-modal', 'true');
  layer.setAttribute('aria-label', 'Manage subjects');
  const box = el('div', 'subject-manager-box');
  layer.append(box);
  layer.addEventListener('click', (event) => {
    if (event.target === layer) closeSubjectManager();
  });

  let latest = 0;
  const afterChange = () => {
    d.refresh();
    d.refreshBar();
  };

  async function rebuild() {
    const ticket = ++latest;
    const list = d.readSubjects();
    let records = [];
    try {
      records = await d.libGetAll();
    } catch (err) {
      console.warn('library not read:', err);
    }
    if (ticket !== latest || !layer.isConnected) return;
    const { counts, untagged } = subjectUsage(records, list);

    const titleRow = el('div', 'subject-manager-title-row');
    const close = button('subject-manager-close', '✕', 'Close');
    close.addEventListener('click', closeSubjectManager);
    titleRow.append(el('div', 'subject-manager-title', 'Manage subjects'), close);

    const intro = el(
      'p',
      'subject-manager-intro',
      'Add up to 5 subject tags per book. Tags appear on library cards and can be used to filter your library. Separate from folders — a book can have both.',
    );

    const addRow = el('div', 'subject-manager-add');
    const field = el('input', 'subject-manager-field');
    field.type = 'text';
    field.placeholder = 'New subject (e.g. AI, Philosophy, Fiction)';
    field.setAttribute('aria-label', 'New subject');
    const add = button('subject-manager-add-btn', 'Add');
    const submit = () => {
      const { added, notice } = addToMasterList(field.value, d);
      if (notice) d.notify(notice);
      if (!added) return;
      field.value = '';
      rebuild();
      d.refreshBar();
    };
    add.addEventListener('click', submit);
    field.addEventListener('keydown', (event) => {
      event.stopPropagation();
      if (event.key === 'Enter') {
        event.preventDefault();
        submit();
      }
    });
    addRow.append(field, add);

    const parts = [titleRow, intro, addRow, el('div', 'subject-manager-heading', `Your subjects (${list.length})`)];
    if (list.length === 0) parts.push(el('div', 'subject-manager-none', 'No subjects yet — add one above.'));
    const chips = el('div', 'subject-manager-chips');
    for (const name of list) {
      const chip = el('span', 'subject-manager-chip');
      chip.dataset.subject = name;
      chip.append(el('span', 'subject-manager-name', name));
      const n = counts.get(name) ?? 0;
      if (n > 0) chip.append(el('span', 'subject-manager-count', `×${n}`));
      const remove = button('subject-manager-remove', '✕', 'Remove subject');
      remove.addEventListener('click', async () => {
        const { notice } = await deleteSubject(name, d, records);
        if (!d.readSubjects().includes(name)) d.clearFilterIf(name);
        if (notice) d.notify(notice);
        rebuild();
        afterChange();
      });
      chip.append(remove);
      chips.append(chip);
    }
    if (list.length) parts.push(chips);

    if (untagged.length) {
      parts.push(el('div', 'subject-manager-rule'), el('div', 'subject-manager-heading', `Untagged books (${untagged.length})`));
      for (const record of untagged.slice(0, UNTAGGED_SHOWN)) {
        const row = el('div', 'subject-manager-book');
        row.dataset.bookId = record.id ?? '';
        const title = record.title || record.name || '';
        const titleEl = el('span', 'subject-manager-book-title', title);
        titleEl.title = title;
        const tag = button('subject-manager-tag', '+ tag', 'Add a subject tag');
        tag.addEventListener('click', () => {
          closeSubjectManager();
          d.tagBook(record.id);
        });
        row.append(titleEl, tag);
        parts.push(row);
      }
    }
    const focusFirst = !box.childElementCount;
    box.replaceChildren(...parts);
    // A field the user has already clicked into keeps the keys typed in the meantime.
    const focusWanted = () => layer.isConnected && !layer.contains(document.activeElement);
    if (focusFirst) setTimeout(() => focusWanted() && box.querySelector('input')?.focus(), FOCUS_DELAY_MS);
  }

  document.body.appendChild(layer);
  rebuild();
  return layer;
}
