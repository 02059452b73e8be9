// The silent storage check of the start-up: a library that holds records is marked as having held
// data. Nothing is shown; a failed read is only a console warning.

import { writeSetting } from '../shell/storage.js';
import { libCount, HAD_LIBRARY_KEY } from './db.js';

export async function checkStorageHealth(countAll = libCount) {
  try {
    if ((await countAll()) > 0) writeSetting(HAD_LIBRARY_KEY, '1');
  } catch (err) {
    console.warn('library storage check failed:', err);
  }
}
