// Reading the page aloud chunk by chunk: Play and Pause, speed, Stop, the handling of utterance
// errors with a bounded retry, and the stops that page turns make.
//
// Every stop and every fresh start raises the reading's generation, and each event handler and
// each pending chunk start checks it first: a service that reports a cancelled utterance as
// ended (WebKitGTK does) can then never advance a reading that was stopped or replaced.
import { tts, run, speechEnv, byId } from './context.js';
import { setTtsStatus, setTtsProgress, updateTtsButtons, setSpeakingLook } from './status.js';
import { markVoiceFailed, selectedVoice } from './voice-list.js';
import { ttsGetPageText } from './page-text.js';
import { ttsChunkText } from './chunks.js';
import { ttsHighlightWord, ttsClearHighlight } from './word-mark.js';

export const CHUNK_GAP_MS = 60;
export const RETRY_DELAY_MS = 200;
/** Failed attempts of one chunk that are tried again; the next failure stops reading. */
export const MAX_CHUNK_RETRIES = 5;

const IGNORED_ERRORS = new Set(['interrupted', 'canceled']);

/** The slider's speed: the number, or 1 when it is not one or is 0. */
export function rateFrom(value) {
  const rate = Number.parseFloat(value);
  return Number.isFinite(rate) && rate !== 0 ? rate : 1;
}

function scheduleChunk(delay) {
  const env = speechEnv();
  const generation = run.generation;
  env.clearTimeout(run.pendingStart);
  run.pendingStart = env.setTimeout(() => {
    run.pendingStart = null;
    if (run.generation === generation) ttsPlayChunk();
  }, delay);
}

function stopAfterRetries(kind) {
  ttsStop();
  setTtsStatus(`Reading stopped: "${kind}" after ${MAX_CHUNK_RETRIES} retries — try a different voice`);
}

/** Speaks the chunk at the current position, or finishes the page with "Done". */
export function ttsPlayChunk() {
  const env = speechEnv();
  if (!tts.synth) return;
  if (tts.chunkIdx >= tts.chunks.length) {
    ttsStop();
    setTtsStatus('Done');
    return;
  }
  const position = tts.chunkIdx;
  const count = tts.chunks.length;
  const text = tts.chunks[position];
  const generation = run.generation;
  const voice = selectedVoice();

  const utterance = env.makeUtterance(text);
  if (voice) utterance.voice = voice;
  utterance.lang = voice?.lang || 'en-US';
  utterance.rate = rateFrom(byId('tts-rate')?.value);
  utterance.pitch = 1;

  let settled = false;
  const current = () => run.generation === generation && !settled;
  const settle = () => {
    settled = true;
    run.inFlight = false;
  };

  utterance.onstart = () => {
    if (!current()) return;
    setTtsStatus(`${position + 1} / ${count}`);
    setTtsProgress((position / count) * 100);
    setSpeakingLook(true);
  };
  utterance.onboundary = (event) => {
    if (!current() || event?.name !== 'word') return;
    const charIndex = Number(event.charIndex) || 0;
    setTtsProgress(((position + charIndex / (text.length || 1)) / count) * 100);
    ttsHighlightWord(text, charIndex, Number(event.charLength) || 0);
  };
  utterance.onend = () => {
    if (!current()) return;
    settle();
    run.retries = 0;
    tts.chunkIdx = position + 1;
    if (tts.speaking && !tts.paused) scheduleChunk(CHUNK_GAP_MS);
  };
  const fail = (kind) => {
    if (!current()) return;
    settle();
    if (IGNORED_ERRORS.has(kind)) return;
    env.warn('TTS error:', kind, 'voice:', voice?.name);
    if (voice && kind !== 'synthesis-failed') markVoiceFailed(voice.name, kind);
    if (!tts.speaking) {
      setTtsStatus(`Error: ${kind} — try a different voice`);
      return;
    }
    run.retries += 1;
    if (run.retries > MAX_CHUNK_RETRIES) {
      stopAfterRetries(kind);
      return;
    }
    setTtsStatus('Retrying…');
    scheduleChunk(RETRY_DELAY_MS);
  };
  utterance.onerror = (event) => fail(event?.error ?? 'unknown');

  run.inFlight = true;
  try {
    tts.synth.speak(utterance);
  } catch (err) {
    fail(err?.message || 'speak error');
  }
}

/** Resumes a paused reading, or reads the page from its first chunk. */
export function ttsPlay() {
  if (!tts.synth) return;
  if (tts.paused) {
    try {
      tts.synth.resume();
    } catch {
      // the chunk is started again below when nothing is held
    }
    tts.paused = false;
    tts.speaking = true;
    updateTtsButtons();
    setTtsStatus('Speaking…');
    // A chunk that ended or failed while paused left nothing for the service to hold: go on here.
    if (!run.inFlight && run.pendingStart === null) ttsPlayChunk();
    return;
  }
  ttsStop();
  run.generation += 1;
  const text = ttsGetPageText();
  if (!text) {
    setTtsStatus('No text found on this page');
    return;
  }
  tts.chunks = ttsChunkText(text);
  tts.chunkIdx = 0;
  tts.speaking = true;
  tts.paused = false;
  updateTtsButtons();
  ttsPlayChunk();
}

export function ttsPause() {
  if (!tts.synth || !tts.speaking) return;
  try {
    tts.synth.pause();
  } catch {
    // the state still says paused, and Play resumes
  }
  tts.paused = true;
  tts.speaking = false;
  updateTtsButtons();
  setTtsStatus('Paused');
}

export function ttsToggle() {
  if (tts.speaking) ttsPause();
  else ttsPlay();
}

/** The speed label only; the next chunk reads the slider, the one being spoken keeps its rate. */
export function ttsSetRate(value) {
  const label = byId('tts-rate-val');
  if (label) label.textContent = `${rateFrom(value).toFixed(1)}×`;
}

/** Ends reading: nothing more is spoken until the next Play, and the bar shows "Ready". */
export function ttsStop() {
  const env = speechEnv();
  if (!tts.synth) return;
  run.generation += 1;
  const wasPaused = tts.paused || Boolean(tts.synth.paused);
  try {
    tts.synth.cancel();
    if (wasPaused) tts.synth.resume();
  } catch {
    // a service that cannot cancel has nothing of ours queued after the generation moved on
  }
  if (run.pendingStart !== null) env.clearTimeout(run.pendingStart);
  run.pendingStart = null;
  run.inFlight = false;
  run.retries = 0;
  tts.speaking = false;
  tts.paused = false;
  tts.chunkIdx = 0;
  updateTtsButtons();
  setTtsProgress(0);
  setTtsStatus('Ready');
  ttsClearHighlight();
  setSpeakingLook(false);
}

/** The stop a page turn makes: only while speaking, so a paused reading survives the turn. */
export function stopIfSpeaking() {
  if (tts.speaking) ttsStop();
}
