// Merging a backup document into what the program holds. Nothing is ever removed: records and
// annotations found locally stay, new ones are added, names and list items are joined by identity.
// Two modes share the rules:
//   "import" (a restore the user asked for): the document's values win for the records it finds
//            and for the settings and labels;
//   "sync"   (the cloud pull, merging the drive's copy of an earlier push): a record takes the
//            document's values only when the entry was opened later than the local record, and
//            settings and labels fill in only what is not set here, so that nothing changed locally
//            since the last push is put back to the drive's older value.
// The whole document is checked before anything is written; a section that cannot be stored stops
// the merge with an error (earlier sections stay merged), a single record that cannot be written
// is skipped.

import { state, displaySettings } from '../shell/state.js';
import { readSetting, writeSetting } from '../shell/storage.js';
import { settingsRestored } from '../shell/startup.js';
import { THEMES } from '../shell/appearance.js';
import { isFontFamily, typographyNumber } from '../shell/typography-values.js';
import { libUpdate, libInTransaction, recordToParams } from '../library/db.js';
import { fullTextCopies } from '../search/full-text-copies.js';
import { DEFAULT_HL_LABELS, HL_STYLES, STORAGE_KEYS, persist } from '../annotations/records.js';
import { ALL_TAGS_KEY } from '../annotations/tags.js';
import { getReadingList, saveReadingList, _readlistKey } from '../library-view/reading-list.js';
import { getFolderList, saveFolderList } from '../library-view/folders.js';
import { getSubjectList, saveSubjectList } from '../library-view/subjects.js';
import { checkBackupDocument } from './format.js';
import { cleanBookEntry, cleanLabels, cleanNames, isMergeableAnnotation, isPlainId } from './entries.js';
import { mergeDisplay } from './merge-display.js';

export const MERGE_MODES = Object.freeze(['import', 'sync']);

const STORAGE_MODES = ['local', 'locate'];

const defaults = () => ({
  // The page's own lists must be in memory before anything is added to them and stored.
  ready: () => settingsRestored,
  libUpdate,
  // The book records of one document are written in one transaction.
  transaction: (work) => libInTransaction(work, { what: "None of the backup's book records was stored: all of them were rolled back" }),
  texts: fullTextCopies,
  storage: undefined,
  s: state,
  settings: displaySettings,
  persist: (s, storage) => persist({ s, storage }),
  display: mergeDisplay,
});

class StoreRefused extends Error {}

function mustWrite(written, what) {
  if (!written) throw new StoreRefused(`${what} could not be saved — storage refused the write`);
}

const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);
const nonEmptyList = (value) => Array.isArray(value) && value.length > 0;

function parsedSetting(d, key) {
  try {
    return JSON.parse(readSetting(key, d.storage) ?? 'null');
  } catch {
    return null;
  }
}

// The display calls repaint what changed; a failure there never undoes or stops the merge.
function show(d, name, ...args) {
  try {
    const outcome = d.display[name]?.(...args);
    Promise.resolve(outcome).catch((err) => console.warn(`${name} after the merge failed:`, err));
  } catch (err) {
    console.warn(`${name} after the merge failed:`, err);
  }
}

// ── Books ───────────────────────────────────────────────────────────────────────────────────────

const sameStoredRecord = (a, b) => JSON.stringify(recordToParams(a)) === JSON.stringify(recordToParams(b));

/** The record written for `fields` over `current` (null: write nothing), and what kind of write. */
export function mergedRecord(current, fields, mode) {
  if (!current) {
    // A record needs its file name; the book itself is not in the file, so it is kept by location.
    if (!fields.name) return { record: null, kind: 'invalid' };
    return { record: { ...fields, needsReopen: true, _nativeFs: false }, kind: 'created' };
  }
  if (mode === 'sync' && !((fields.lastOpened ?? 0) > (Number(current.lastOpened) || 0))) return { record: null, kind: 'kept' };
  const next = { ...current, ...fields, needsReopen: current.needsReopen, _nativeFs: current._nativeFs };
  if (sameStoredRecord(current, next)) return { record: null, kind: 'same' };
  return { record: next, kind: 'updated' };
}

async function mergeBooks(d, doc, mode, counts, written) {
  if (!nonEmptyList(doc.books)) return;
  for (const raw of doc.books) {
    const { fields, skipped } = cleanBookEntry(raw);
    counts.skipped += skipped;
    if (!fields) continue;
    let kind = null;
    try {
      await d.libUpdate(fields.id, (current) => {
        const merged = mergedRecord(current, fields, mode);
        kind = merged.kind;
        return merged.record;
      });
    } catch (err) {
      console.warn(`backup entry ${fields.id} not merged:`, err);
      continue;
    }
    if (kind === 'invalid') counts.skipped += 1;
    if (kind === 'created') counts.books += 1;
    if (kind === 'updated') counts.updated += 1;
    if (kind === 'created' || kind === 'updated') written.add(fields.id);
  }
}

// ── Annotations ─────────────────────────────────────────────────────────────────────────────────

// The list in memory is the page's own: every change is made there first and then stored, so it
// holds at least what storage holds. Appending runs without a wait up to the save, so nothing the
// user adds meanwhile is lost.
function mergeAnnotations(d, doc, field, kind, counts) {
  const incoming = doc[field];
  if (!nonEmptyList(incoming)) return;
  const before = d.s[field];
  const known = new Set(before.map((record) => record?.id));
  const added = [];
  for (const record of incoming) {
    if (!isMergeableAnnotation(record, kind)) counts.skipped += 1;
    else if (!known.has(record.id)) added.push(record);
  }
  counts[field] = added.length;
  if (added.length === 0) return;
  d.s[field] = [...before, ...added];
  if (!d.persist(d.s, d.storage)) {
    d.s[field] = before;
    counts[field] = 0;
    throw new StoreRefused(`The ${field} could not be saved — storage refused the write`);
  }
}

function mergeLabels(d, doc, mode, counts) {
  if (!isPlainObject(doc.hlLabels) || Object.keys(doc.hlLabels).length === 0) return;
  const { labels, skipped } = cleanLabels(doc.hlLabels);
  counts.skipped += skipped;
  const stored = parsedSetting(d, STORAGE_KEYS.labels);
  const overrides = isPlainObject(stored) ? stored : {};
  const next = { ...DEFAULT_HL_LABELS };
  for (const color of Object.keys(DEFAULT_HL_LABELS)) {
    const local = typeof overrides[color] === 'string';
    if (local) next[color] = overrides[color];
    if (Object.hasOwn(labels, color) && (mode === 'import' || !local)) next[color] = labels[color];
  }
  if (JSON.stringify(next) === JSON.stringify(stored)) return;
  mustWrite(writeSetting(STORAGE_KEYS.labels, JSON.stringify(next), d.storage), 'The colour labels');
  show(d, 'labels');
}

function mergeTags(d, doc, counts) {
  if (!nonEmptyList(doc.allTags)) return;
  counts.tags = doc.allTags.length;
  const { names, skipped } = cleanNames(doc.allTags);
  counts.skipped += skipped;
  const stored = parsedSetting(d, ALL_TAGS_KEY);
  const list = Array.isArray(stored) ? stored : [];
  const fresh = names.filter((tag) => !list.includes(tag));
  if (fresh.length === 0) return;
  mustWrite(writeSetting(ALL_TAGS_KEY, JSON.stringify([...list, ...fresh]), d.storage), 'The tag list');
}

// ── Settings ────────────────────────────────────────────────────────────────────────────────────

// Member → key, the test its value must pass, and what applying it changes beyond the stored text.
const SETTING_RULES = Object.freeze({
  defaultStorage: { key: 'tavro_default_storage', valid: (v) => STORAGE_MODES.includes(v) },
  coverMode: { key: 'tavro_cover_mode', apply: (d, v) => ((d.settings.coverMode = v), show(d, 'coverMode')) },
  readingStrip: { key: 'tavro_reading_strip', apply: (d, v) => ((d.settings.readingStrip = v !== 'off'), show(d, 'readingStrip')) },
  theme: { key: 'tavro_theme', valid: (v) => THEMES.includes(v), apply: (d, v) => ((d.s.theme = v), show(d, 'theme', v)) },
  // Typography feeds the pages' styles: only a number in its control's range, only a listed font.
  fontSize: { key: 'tavro_font_size', valid: (v) => typographyNumber('fontSize', v) !== null, apply: (d, v) => (d.s.fontSize = Number(v)) },
  lineHeight: { key: 'tavro_line_height', valid: (v) => typographyNumber('lineHeight', v) !== null, apply: (d, v) => (d.s.lineHeight = Number(v)) },
  maxWidth: { key: 'tavro_max_width', valid: (v) => typographyNumber('maxWidth', v) !== null, apply: (d, v) => (d.s.maxWidth = Number(v)) },
  fontFamily: { key: 'tavro_font_family', valid: isFontFamily, apply: (d, v) => (d.s.fontFamily = v) },
  // Read aloud takes the stored name up the next time it builds its voice list.
  ttsVoice: { key: 'tavro_tts_voice' },
  hlStyle: { key: 'tavro_hl_style', valid: (v) => HL_STYLES.includes(v), apply: (d, v) => show(d, 'hlStyle', v) },
});

function settingText(value) {
  if (typeof value === 'string') return value;
  // Older files may carry numbers for the typography values.
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}

function mergeSettings(d, doc, mode, counts) {
  if (!isPlainObject(doc.settings)) return;
  let typography = false;
  for (const [member, rule] of Object.entries(SETTING_RULES)) {
    const raw = doc.settings[member];
    if (raw === undefined || raw === null || raw === '') continue;
    const value = settingText(raw);
    if (value === undefined || value === '' || (rule.valid && !rule.valid(value))) {
      counts.skipped += 1;
      continue;
    }
    const local = readSetting(rule.key, d.storage);
    if (mode === 'sync' && local !== null && local !== '') continue;
    if (local !== value) mustWrite(writeSetting(rule.key, value, d.storage), `The setting "${member}"`);
    rule.apply?.(d, value);
    if (['fontSize', 'lineHeight', 'maxWidth', 'fontFamily'].includes(member)) typography = true;
  }
  if (typography) show(d, 'typography');
  show(d, 'storageMode');
}

// ── Lists ───────────────────────────────────────────────────────────────────────────────────────

function mergeReadingList(d, doc, counts) {
  if (!nonEmptyList(doc.readingList)) return;
  const list = getReadingList(d.storage);
  const keys = new Set(list.map(_readlistKey));
  const fresh = [];
  for (const item of doc.readingList) {
    if (!isPlainObject(item)) {
      counts.skipped += 1;
      continue;
    }
    const key = _readlistKey(item);
    if (keys.has(key)) continue;
    keys.add(key);
    fresh.push(item);
  }
  if (fresh.length === 0) return;
  mustWrite(saveReadingList([...list, ...fresh], d.storage), 'The reading list');
  show(d, 'readingList');
}

function joinedNames(stored, incoming) {
  return [...stored, ...incoming.filter((name) => !stored.includes(name))];
}

function mergeSubjects(d, doc, counts) {
  const fromBooks = [];
  for (const entry of Array.isArray(doc.books) ? doc.books : []) {
    if (Array.isArray(entry?.subjects)) fromBooks.push(...cleanNames(entry.subjects).names);
  }
  if (!Array.isArray(doc.subjects) && fromBooks.length === 0) return;
  const { names, skipped } = cleanNames(doc.subjects ?? []);
  counts.skipped += skipped;
  const stored = getSubjectList(d.storage);
  const next = joinedNames(joinedNames(stored, names), fromBooks);
  // The list is saved under its own rule (each once, the first 100 kept): compare what would stay.
  if (JSON.stringify(next.slice(0, 100)) === JSON.stringify(stored.slice(0, 100))) return;
  mustWrite(saveSubjectList(next, d.storage), 'The subject list');
}

function mergeFolders(d, doc, counts) {
  if (!Array.isArray(doc.folders)) return;
  const { names, skipped } = cleanNames(doc.folders);
  counts.skipped += skipped;
  const stored = getFolderList(d.storage);
  const next = joinedNames(stored, names);
  if (next.length === stored.length) return;
  mustWrite(saveFolderList(next, d.storage), 'The folder list');
}

async function mergeBookFolders(d, doc, mode, counts, written) {
  if (!isPlainObject(doc.bookFolders)) return;
  for (const [id, folder] of Object.entries(doc.bookFolders)) {
    if (!isPlainId(id) || typeof folder !== 'string' || folder === '') {
      counts.skipped += 1;
      continue;
    }
    // A sync files only the books it has just written; one unfiled here on purpose stays unfiled.
    if (mode === 'sync' && !written.has(id)) continue;
    try {
      await d.libUpdate(id, (current) => (current && !current.folder ? { ...current, folder } : null));
    } catch (err) {
      console.warn(`folder of ${id} not restored:`, err);
    }
  }
}

async function mergeFullTexts(d, doc, mode, counts) {
  if (!isPlainObject(doc.fullTexts)) return;
  const entries = Object.entries(doc.fullTexts);
  if (entries.length === 0) return;
  let present = new Set();
  if (mode === 'sync') {
    try {
      present = new Set(await d.texts.list());
    } catch (err) {
      console.warn('full-text copies not listed:', err);
      return;
    }
  }
  for (const [id, text] of entries) {
    if (!isPlainId(id) || typeof text !== 'string' || text === '') {
      counts.skipped += 1;
      continue;
    }
    if (present.has(id)) continue;
    try {
      await d.texts.save(id, text);
    } catch (err) {
      console.warn(`full-text copy of ${id} not stored:`, err);
    }
  }
}

/**
 * Merges `doc` and resolves to its `RestoreCounts`: `books` (records created), `highlights` and
 * `bookmarks` (records added), `tags` (tags the document lists), and beyond those `updated`
 * (records whose stored values changed) and `skipped` (values of the file that were left out).
 * Rejects with the reason when the document is not a backup this program can merge (nothing is
 * changed then) or when a section cannot be stored.
 */
export async function applyTavroData(doc, { mode = 'import' } = {}, deps = {}) {
  if (!MERGE_MODES.includes(mode)) throw new TypeError(`Unknown merge mode "${mode}"`);
  checkBackupDocument(doc);
  const d = { ...defaults(), ...deps };
  await d.ready();
  const counts = { books: 0, highlights: 0, bookmarks: 0, tags: 0, updated: 0, skipped: 0 };
  const written = new Set();
  try {
    // Inside the transaction the records are read and written through it alone.
    const bookCounts = { ...counts };
    const bookWrites = new Set();
    await d.transaction((tx) => mergeBooks({ ...d, libUpdate: tx?.update ?? d.libUpdate }, doc, mode, bookCounts, bookWrites));
    // Counted only once they are stored for good.
    Object.assign(counts, bookCounts);
    for (const id of bookWrites) written.add(id);
    mergeAnnotations(d, doc, 'highlights', 'highlight', counts);
    mergeAnnotations(d, doc, 'bookmarks', 'bookmark', counts);
    mergeLabels(d, doc, mode, counts);
    mergeTags(d, doc, counts);
    mergeSettings(d, doc, mode, counts);
    mergeReadingList(d, doc, counts);
    mergeSubjects(d, doc, counts);
    mergeFolders(d, doc, counts);
    await mergeBookFolders(d, doc, mode, counts, written);
    await mergeFullTexts(d, doc, mode, counts);
  } finally {
    // What was merged before a refusal is shown too.
    show(d, 'library');
    show(d, 'annotations');
  }
  return counts;
}
