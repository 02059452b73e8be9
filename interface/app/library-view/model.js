// The render model of the library window as a pure function of the records and the view state:
// which records show (filters), in which order (the sort select), how they are grouped into
// sections, and the count text. The window turns this model into elements.

import { assignBookTheme, UNCATEGORISED } from './themes.js';

export const SORT_ORDERS = Object.freeze([
  ['recent', 'Recently opened'],
  ['added', 'Date added'],
  ['title', 'Title A–Z'],
  ['progress', 'Reading progress'],
  ['shared', 'Shared (.tvb)'],
]);

const defaultCollator = new Intl.Collator();

function progressOf(record) {
  const total = Number(record.totalPages) || 0;
  return total > 0 ? (Number(record.lastPage) || 0) / total : 0;
}

const descending = (key) => (a, b) => key(b) - key(a);

function comparatorFor(order, collator) {
  switch (order) {
    case 'added':
      return descending((r) => Number(r.addedAt) || 0);
    case 'title':
      return (a, b) => collator.compare(a.title ?? '', b.title ?? '');
    case 'progress':
      return descending(progressOf);
    default:
      return descending((r) => Number(r.lastOpened) || 0);
  }
}

/** `records` (most recently opened first) in the given order; Array.prototype.sort is stable. */
export function sortRecords(records, order = 'recent', collator = defaultCollator) {
  const kept = order === 'shared' ? records.filter((r) => r._fromTvb) : [...records];
  return kept.sort(comparatorFor(order, collator));
}

/** "1 book", "N books"; `emptyText` for none. */
export function bookCountText(n, emptyText = '') {
  if (n === 0) return emptyText;
  return n === 1 ? '1 book' : `${n} books`;
}

function folderOf(record) {
  return typeof record.folder === 'string' && record.folder !== '' ? record.folder : null;
}

/** Sections in display order: "Uncategorised" last, the others largest first, ties as met. */
export function groupRecords(sorted, folders = [], assignTheme = assignBookTheme) {
  const groups = new Map();
  for (const record of sorted) {
    const key = folderOf(record) ?? assignTheme(record);
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key).push(record);
  }
  for (const folder of folders) if (!groups.has(folder)) groups.set(folder, []);
  const folderSet = new Set(folders);
  return [...groups.entries()]
    .map(([name, records], index) => ({ name, records, index, isFolder: folderSet.has(name) || folderOf(records[0] ?? {}) === name }))
    .sort((a, b) => {
      const aLast = a.name === UNCATEGORISED;
      const bLast = b.name === UNCATEGORISED;
      if (aLast !== bLast) return aLast ? 1 : -1;
      return b.records.length - a.records.length || a.index - b.index;
    })
    .map(({ name, records, isFolder }) => ({ name, records, isFolder }));
}

/**
 * Everything a render shows. `view`: "empty", "flat" or "grouped"; `records` the sorted records;
 * `groups` the sections of the grouped view.
 */
export function buildLibraryModel(records, opts = {}) {
  const {
    sort = 'recent',
    grouped = true,
    folders = [],
    statusFilter = null,
    subjectFilter = null,
    collator = defaultCollator,
    assignTheme = assignBookTheme,
  } = opts;
  let kept = Array.isArray(records) ? records.filter(Boolean) : [];
  if (statusFilter) kept = kept.filter((r) => r.readStatus === statusFilter);
  if (subjectFilter) kept = kept.filter((r) => Array.isArray(r.subjects) && r.subjects.includes(subjectFilter));
  const sorted = sortRecords(kept, sort, collator);
  const countText = bookCountText(sorted.length);
  const folderList = Array.isArray(folders) ? folders : [];
  if (grouped && (sorted.length > 1 || folderList.length > 0)) {
    return { view: 'grouped', countText, records: sorted, groups: groupRecords(sorted, folderList, assignTheme) };
  }
  return { view: sorted.length === 0 ? 'empty' : 'flat', countText, records: sorted, groups: [] };
}
