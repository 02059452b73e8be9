// The tip shown once per installation, on the first start.

import { notify } from './notices.js';
import { readSetting, writeSetting } from './storage.js';

export const FIRST_RUN_TIP = 'Tip: Ctrl+F to search · Arrow keys to navigate · Esc for reading mode';
const SEEN_KEY = 'tavro_seen';

export function showFirstRunTip({ storage, show = notify } = {}) {
  if (readSetting(SEEN_KEY, storage) !== null) return false;
  show(FIRST_RUN_TIP);
  writeSetting(SEEN_KEY, '1', storage);
  return true;
}
