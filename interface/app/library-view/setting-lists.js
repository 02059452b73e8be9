// Lists kept as JSON text under a `tavro_` key of local storage (folders, subjects, the reading
// list). A missing key or text that does not parse reads as an empty list; a write says whether it
// went through, so a caller never reports a change that was not stored.

import { readSetting, writeSetting } from '../shell/storage.js';

/** The stored array; [] when the key is missing, unreadable or not an array. */
export function readJsonArray(key, storage = undefined) {
  const text = readSetting(key, storage);
  if (!text) return [];
  try {
    const parsed = JSON.parse(text);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

/** The stored names: non-empty strings only, each once, in stored order. */
export function readNameList(key, storage = undefined) {
  return uniqueNames(readJsonArray(key, storage));
}

export function uniqueNames(list) {
  const seen = new Set();
  const names = [];
  for (const name of Array.isArray(list) ? list : []) {
    if (typeof name !== 'string' || name === '' || seen.has(name)) continue;
    seen.add(name);
    names.push(name);
  }
  return names;
}

/** Writes the list whole; true when the storage took it. */
export function writeJsonArray(key, list, storage = undefined) {
  let text;
  try {
    text = JSON.stringify(Array.isArray(list) ? list : []);
  } catch {
    return false;
  }
  return writeSetting(key, text, storage);
}
