// The bar's status text, progress line, Play/Pause buttons and the toolbar button's active look.
import { tts, byId } from './context.js';

export function setTtsStatus(text) {
  const status = byId('tts-status');
  if (status) status.textContent = text;
}

/** The progress line's width: `percent` clamped to 0–100. */
export function setTtsProgress(percent) {
  const line = byId('tts-progress');
  if (!line) return;
  const value = Math.min(100, Math.max(0, Number(percent) || 0));
  line.style.width = `${value}%`;
}

/** Pause is shown while speaking; Play otherwise (stopped or paused). */
export function updateTtsButtons() {
  const play = byId('tts-play');
  const pause = byId('tts-pause');
  if (!play || !pause) return;
  play.style.display = tts.speaking ? 'none' : '';
  pause.style.display = tts.speaking ? '' : 'none';
}

export function setSpeakingLook(on) {
  byId('tts-btn')?.classList.toggle('tts-speaking', Boolean(on));
}
