// The read-aloud bar along the bottom of the window: its controls, and opening and closing it
// from the toolbar button or the palette.
import { tts, run, speechEnv, byId } from './context.js';
import { ttsInit, populateVoiceList, ttsCycleLang, ttsTestVoice, selectedVoice } from './voice-list.js';
import { ttsToggle, ttsStop, ttsSetRate } from './playback.js';
import { ttsGetPageText } from './page-text.js';
import { setTtsStatus, setSpeakingLook } from './status.js';

export const UNSUPPORTED_TEXT = 'Text-to-speech not supported in this browser';
export const REMOTE_PROBE_DELAY_MS = 300;

function element(tag, props = {}, children = []) {
  const el = speechEnv().document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'className') el.className = value;
    else if (key === 'text') el.textContent = value;
    else if (key === 'style') el.setAttribute('style', value);
    else el.setAttribute(key, value);
  }
  el.append(...children);
  return el;
}

function button(props, text, action) {
  const el = element('button', { type: 'button', className: 'tts-ctl', ...props, text });
  el.addEventListener('click', () => action());
  return el;
}

const SVG = 'http://www.w3.org/2000/svg';

function pauseSign() {
  const doc = speechEnv().document;
  const svg = doc.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 10 10');
  svg.setAttribute('class', 'tts-pause-sign');
  svg.setAttribute('aria-hidden', 'true');
  for (const x of ['2', '6']) {
    const bar = doc.createElementNS(SVG, 'rect');
    for (const [name, value] of Object.entries({ x, y: '1.5', width: '2', height: '7', rx: '0.4' })) bar.setAttribute(name, value);
    svg.append(bar);
  }
  return svg;
}

/** Fills the bar's element with its controls, once. */
export function buildTtsBar() {
  const bar = byId('tts-bar');
  if (!bar || bar.childElementCount > 0) return bar;
  const voice = element('select', { id: 'tts-voice', 'aria-label': 'Voice' });
  const langToggle = button(
    { id: 'tts-lang-toggle', className: 'tts-ctl tts-lang', title: 'Toggle English-only voices' },
    'EN only',
    () => ttsCycleLang(),
  );
  const play = button({ id: 'tts-play', title: 'Play', 'aria-label': 'Play' }, '▶', () => ttsToggle());
  // Drawn rather than written: fonts without the pause sign are common on desktops.
  const pause = button({ id: 'tts-pause', title: 'Pause', 'aria-label': 'Pause', style: 'display:none' }, '', () =>
    ttsToggle(),
  );
  pause.append(pauseSign());
  const stop = button({ id: 'tts-stop', title: 'Stop', 'aria-label': 'Stop' }, '■', () => ttsStop());
  const rate = element('input', {
    id: 'tts-rate',
    type: 'range',
    min: '0.5',
    max: '2',
    step: '0.1',
    value: '1',
    'aria-label': 'Speed',
  });
  rate.addEventListener('input', () => ttsSetRate(rate.value));
  bar.append(
    voice,
    langToggle,
    element('span', { className: 'tts-sep' }),
    play,
    pause,
    stop,
    element('span', { className: 'tts-sep' }),
    element('span', { className: 'tts-label', text: 'Speed' }),
    rate,
    element('span', { id: 'tts-rate-val', text: '1.0×' }),
    element('span', { id: 'tts-status', text: 'Ready' }),
    element('div', { className: 'tts-progress-row' }, [element('div', { id: 'tts-progress' })]),
  );
  return bar;
}

function readVoicesAfresh() {
  try {
    const voices = Array.from(tts.synth.getVoices() ?? []);
    if (voices.length > 0) tts.voices = voices;
  } catch {
    // the known list stays
  }
}

/** Opens or closes the bar; closing stops reading. */
export function toggleTTSBar() {
  const env = speechEnv();
  if (!tts.synth) {
    env.notify(UNSUPPORTED_TEXT);
    return;
  }
  const bar = buildTtsBar();
  if (!bar) return;
  const open = !bar.classList.contains('open');
  bar.classList.toggle('open', open);
  run.barOpen = open;
  setSpeakingLook(open);
  if (!open) {
    env.clearTimeout(run.openProbeTimer);
    run.openProbeTimer = null;
    ttsStop();
    return;
  }
  readVoicesAfresh();
  if (tts.voices.length === 0) ttsInit();
  else populateVoiceList();
  if (!String(env.reader.fullText ?? '') && !ttsGetPageText()) setTtsStatus('No text to read');
  const voice = selectedVoice();
  if (voice && voice.localService === false && !run.failedVoices.has(voice.name)) {
    env.clearTimeout(run.openProbeTimer);
    run.openProbeTimer = env.setTimeout(() => {
      run.openProbeTimer = null;
      // Reading started meanwhile: the probe would clear its queue, so the voice is tried by reading.
      if (run.barOpen && !tts.speaking && !tts.paused) ttsTestVoice(voice);
    }, REMOTE_PROBE_DELAY_MS);
  }
}
