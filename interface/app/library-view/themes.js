// The automatic sections of the library window: a book without a folder is filed under the theme
// its title and file name point to, and every section name has a colour for its folder icon.

import { THEME_SEEDS } from '../analysis/word-tables.js';

export const UNCATEGORISED = 'Uncategorised';

// Where a book goes when none of its words points to a theme.
const SECTION_BY_TYPE = new Map([
  ['epub', 'Fiction & Literature'],
  ['pdf', 'Documents & Research'],
]);

/** Folder-icon colour class of a section name; names not listed take `lib-folder-other`. */
export const THEME_FOLDER_CLASS = Object.freeze({
  'War & Conflict': 'lib-folder-war',
  'Love & Desire': 'lib-folder-love',
  'Nature & Environment': 'lib-folder-nature',
  'Death & Mortality': 'lib-folder-death',
  'Power & Authority': 'lib-folder-power',
  'Religion & Faith': 'lib-folder-faith',
  'Society & Class': 'lib-folder-society',
  'Fear & Anxiety': 'lib-folder-fear',
  'Knowledge & Truth': 'lib-folder-death',
  'Freedom & Oppression': 'lib-folder-power',
  'Identity & Self': 'lib-folder-society',
  'Time & Memory': 'lib-folder-nature',
  'Technology & Progress': 'lib-folder-other',
  'Family & Kinship': 'lib-folder-love',
});

export function folderClassFor(name) {
  return Object.hasOwn(THEME_FOLDER_CLASS, name) ? THEME_FOLDER_CLASS[name] : 'lib-folder-other';
}

// The seed lists as distinct words, prepared once per table: a render files every book.
const preparedTables = new WeakMap();
function themeTable(seeds) {
  let table = preparedTables.get(seeds);
  if (!table) {
    table = Object.entries(seeds).map(([theme, list]) => [theme, [...new Set(list)]]);
    preparedTables.set(seeds, table);
  }
  return table;
}

function wordsOf(record) {
  const text = [record?.title, record?.name].filter((part) => typeof part === 'string' && part).join(' ');
  return new Set(text.toLowerCase().match(/[a-z0-9_]+/g) ?? []);
}

/**
 * The section of a record without a folder: the theme with the most distinct seed words among
 * the words of its title and file name (the earlier theme wins a tie), else a section by type.
 */
export function assignBookTheme(record, seeds = THEME_SEEDS) {
  const words = wordsOf(record);
  let best = null;
  let bestScore = 0;
  for (const [theme, themeSeeds] of themeTable(seeds)) {
    let score = 0;
    for (const seed of themeSeeds) if (words.has(seed)) score += 1;
    if (score > bestScore) {
      best = theme;
      bestScore = score;
    }
  }
  if (best) return best;
  return SECTION_BY_TYPE.get(record?.fileType) ?? UNCATEGORISED;
}
