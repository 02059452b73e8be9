// The voice list of the bar: loading the service's voices, building the grouped list with its
// English-only switch, the remembered voice, the silent probe of a chosen voice and the marking of
// voices that fail, with the switch to another English voice.
import { tts, run, speechEnv, byId } from './context.js';
import {
  listedVoices,
  groupVoices,
  voiceOptionText,
  allLanguagesTip,
  chooseVoiceName,
  firstUnfailedEnglish,
  voiceNamed,
  isEnglishVoice,
} from './voices.js';
import { setTtsStatus } from './status.js';

export const VOICE_SETTING = 'tavro_tts_voice';
export const VOICE_POLL_MS = 100;
export const VOICE_POLL_TICKS = 30;
export const PROBE_LIMIT_MS = 2500;
export const PROBE_TIMEOUT_REASON = 'timeout — voice may not be available';

function readVoices() {
  try {
    return Array.from(tts.synth.getVoices() ?? []);
  } catch {
    return [];
  }
}

/** Reads the service's voices once; a non-empty list becomes the known one. */
export function loadVoicesOnce() {
  const voices = readVoices();
  if (voices.length === 0) return false;
  tts.voices = voices;
  populateVoiceList();
  return true;
}

/** Loads the voices now, on every change the service reports, and by a short poll until known. */
export function ttsInit() {
  const env = speechEnv();
  if (!tts.synth) return;
  loadVoicesOnce();
  if ('onvoiceschanged' in tts.synth) {
    tts.synth.onvoiceschanged = () => {
      loadVoicesOnce();
      if (run.barOpen) populateVoiceList();
    };
  }
  if (run.polling || tts.voices.length > 0) return;
  run.polling = true;
  let ticks = 0;
  const poll = env.setInterval(() => {
    ticks += 1;
    if (loadVoicesOnce() || ticks > VOICE_POLL_TICKS) {
      env.clearInterval(poll);
      run.polling = false;
    }
  }, VOICE_POLL_MS);
}

/** One entry of the list: the voice's name as value, its label, rose when it failed. */
export function makeVoiceOption(voice) {
  const option = speechEnv().document.createElement('option');
  option.value = voice.name;
  option.textContent = voiceOptionText(voice, run.failedVoices);
  if (run.failedVoices.has(voice.name)) option.style.color = 'var(--rose)';
  return option;
}

function storedVoiceName() {
  try {
    return speechEnv().readSetting(VOICE_SETTING);
  } catch {
    return null;
  }
}

/** Rebuilds the list from the known voices and chooses its selection. */
export function populateVoiceList() {
  const env = speechEnv();
  const select = byId('tts-voice');
  if (!select || tts.voices.length === 0) return;
  const remembered = select.value;
  select.replaceChildren();

  const listed = listedVoices(tts.voices, run.englishOnly);
  const groups = groupVoices(listed, env.compare);
  if (groups.length > 1) {
    for (const group of groups) {
      const optgroup = env.document.createElement('optgroup');
      optgroup.label = group.label;
      optgroup.append(...group.voices.map(makeVoiceOption));
      select.append(optgroup);
    }
  } else {
    select.append(...listed.map(makeVoiceOption));
  }

  const otherCount = tts.voices.filter((v) => !isEnglishVoice(v)).length;
  const toggle = byId('tts-lang-toggle');
  // Also with no English voice at all, when every voice is listed anyway: the tip still tells how
  // many voices lie outside English.
  if (toggle && run.englishOnly && otherCount > 0) {
    toggle.title = allLanguagesTip(otherCount);
  }

  const name = chooseVoiceName({
    remembered,
    stored: storedVoiceName(),
    listedNames: listed.map((v) => v.name),
    voices: tts.voices,
  });
  // A pick that is not listed leaves no entry selected.
  select.value = name;
  if (select.value !== name) select.selectedIndex = -1;
  select.onchange = () => {
    try {
      env.writeSetting(VOICE_SETTING, select.value);
    } catch {
      // the choice still applies for this run
    }
    ttsSetVoice();
  };
}

export function ttsToggleAllLangs() {
  run.englishOnly = !run.englishOnly;
  const toggle = byId('tts-lang-toggle');
  if (toggle) {
    toggle.textContent = run.englishOnly ? 'EN only' : 'All langs';
    toggle.title = run.englishOnly ? 'Show all languages' : 'Show English only';
    toggle.classList.toggle('all-langs', !run.englishOnly);
  }
  populateVoiceList();
}

export function ttsCycleLang() {
  ttsToggleAllLangs();
}

/** The known voice the list has selected, or null. */
export function selectedVoice() {
  return voiceNamed(tts.voices, byId('tts-voice')?.value);
}

/**
 * A choice in the list. The probe clears the service's queue, so while a reading is under way the
 * chosen voice is not probed: it takes over from the next chunk, and a failure there is handled
 * like any playback failure.
 */
export function ttsSetVoice() {
  const voice = selectedVoice();
  if (!voice) return;
  if (run.failedVoices.has(voice.name)) {
    setTtsStatus('⚠ This voice failed previously — try another');
    return;
  }
  if (tts.speaking || tts.paused) return;
  ttsTestVoice(voice);
}

function firstWord(name) {
  return String(name).split(' ')[0];
}

/** A silent utterance of "." with the voice; no answer within 2,500 ms marks it failed. */
export function ttsTestVoice(voice) {
  const env = speechEnv();
  if (!tts.synth || !voice) return;
  // A newer probe supersedes an older one: its late events and its limit no longer count.
  if (run.probe) env.clearTimeout(run.probe.limit);
  const probe = { limit: null, timedOut: false };
  run.probe = probe;
  const live = () => run.probe === probe && !probe.timedOut;
  const answered = () => {
    if (!live()) return false;
    env.clearTimeout(probe.limit);
    return true;
  };

  const utterance = env.makeUtterance('.');
  utterance.voice = voice;
  utterance.volume = 0;
  utterance.rate = 2;
  probe.limit = env.setTimeout(() => {
    if (!live()) return;
    // The cancel below may end the probe with an event of its own, which must change nothing.
    probe.timedOut = true;
    run.probe = null;
    try {
      tts.synth.cancel();
    } catch {
      // nothing to clear
    }
    markVoiceFailed(voice.name, PROBE_TIMEOUT_REASON);
  }, PROBE_LIMIT_MS);
  utterance.onstart = () => {
    if (answered()) setTtsStatus('Voice ready');
  };
  utterance.onend = () => {
    if (!answered()) return;
    run.probe = null;
    setTtsStatus('Ready');
  };
  utterance.onerror = (event) => {
    if (!answered()) return;
    run.probe = null;
    const kind = event?.error ?? 'unknown';
    if (kind !== 'interrupted' && kind !== 'canceled') markVoiceFailed(voice.name, kind);
  };
  try {
    tts.synth.cancel();
    tts.synth.speak(utterance);
  } catch (err) {
    if (!answered()) return;
    run.probe = null;
    markVoiceFailed(voice.name, err?.message || 'speak error');
  }
}

/** Marks a voice failed for the run, says so, and moves the selection to an English voice left. */
export function markVoiceFailed(name, reason) {
  const env = speechEnv();
  run.failedVoices.add(name);
  setTtsStatus('⚠ Voice unavailable — try another');
  env.notify(`Voice "${String(name).slice(0, 30)}" failed: ${reason}`);
  populateVoiceList();
  const next = firstUnfailedEnglish(tts.voices, run.failedVoices);
  const select = byId('tts-voice');
  if (next && select) {
    select.value = next.name;
    setTtsStatus(`Switched to: ${firstWord(next.name)}`);
  }
}
