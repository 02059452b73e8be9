// The library's cover style: generated art covers or the covers taken from the books' files. The
// mode lives in the display settings (restored with the other settings) and in `tavro_cover_mode`.

import { notify } from '../shell/notices.js';
import { displaySettings } from '../shell/state.js';
import { writeSetting } from '../shell/storage.js';
import { refreshLibraryWindow } from './refresh.js';

export const COVER_MODE_KEY = 'tavro_cover_mode';
const HINTS = Object.freeze({ art: 'Artistic colour covers for all books', real: 'Real cover images where available' });

export function normalCoverMode(mode) {
  return mode === 'real' ? 'real' : 'art';
}

function markButtons(mode) {
  document.getElementById('cover-art-btn')?.classList.toggle('active', mode === 'art');
  document.getElementById('cover-real-btn')?.classList.toggle('active', mode === 'real');
  const hint = document.getElementById('cover-mode-hint');
  if (hint) hint.textContent = HINTS[mode];
}

/** Marks the menu's cover-style buttons and hint from the current mode. */
export function initCoverMode(settings = displaySettings) {
  markButtons(normalCoverMode(settings.coverMode));
}

/**
 * Chooses the cover style. It applies for the run even when it cannot be stored; then a notice
 * says it will not be kept.
 */
export function setCoverMode(mode, _button, { settings = displaySettings, write = (value) => writeSetting(COVER_MODE_KEY, value), refresh = refreshLibraryWindow } = {}) {
  const chosen = normalCoverMode(mode);
  settings.coverMode = chosen;
  const stored = write(chosen);
  markButtons(chosen);
  refresh();
  if (!stored) notify('Cover style changed for this session only — it could not be saved');
  return stored;
}
