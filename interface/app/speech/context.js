// The read-aloud state shared by the whole subsystem, and the surroundings it works in: the speech
// service, the timers, the page and the settings. The page installs the window's own; tests
// install a scripted speech service, a fake clock and a page of their own.
import { state as readerState } from '../shell/state.js';
import { notify as pageNotify } from '../shell/notices.js';
import { readSetting, writeSetting } from '../shell/storage.js';

// The read-aloud state as it starts over with the speech service `synth` (null: none).
const freshTts = (synth) => ({
  synth,
  voices: [],
  chunks: [],
  chunkIdx: 0,
  speaking: false,
  paused: false,
  supported: Boolean(synth),
});

// The run's state as it starts over, its readings counted on from `generation`.
const freshRun = (generation) => ({
  englishOnly: true,
  failedVoices: new Set(),
  polling: false,
  // Raised by every stop and every fresh start; an event of an older reading is ignored.
  generation,
  pendingStart: null,
  // An utterance of the reading has been handed to the service and has not yet ended or failed.
  inFlight: false,
  retries: 0,
  probe: null,
  openProbeTimer: null,
  barOpen: false,
});

/** The read-aloud state, one record for the page; `speaking` is also read by the PDF renderer. */
export const tts = freshTts(null);

/** State of this run that is never stored. */
export const run = freshRun(0);

let env = null;

function windowEnvironment() {
  const win = globalThis.window;
  const synth = win && 'speechSynthesis' in win ? win.speechSynthesis : null;
  return {
    synth,
    makeUtterance: (text) => new win.SpeechSynthesisUtterance(text),
    setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
    clearTimeout: (id) => globalThis.clearTimeout(id),
    setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval: (id) => globalThis.clearInterval(id),
    document: globalThis.document,
    notify: pageNotify,
    readSetting: (key) => readSetting(key),
    writeSetting: (key, value) => writeSetting(key, value),
    reader: readerState,
    compare: new Intl.Collator().compare,
    warn: (...args) => console.warn(...args),
  };
}

/** Sets up the subsystem's surroundings (the window's own by default) and resets its state. */
export function installSpeech(overrides = {}) {
  env = { ...windowEnvironment(), ...overrides };
  Object.assign(tts, freshTts(env.synth ?? null));
  Object.assign(run, freshRun(run.generation + 1));
  return env;
}

/** The installed surroundings (the window's own until something else is installed). */
export function speechEnv() {
  return env ?? installSpeech();
}

export function byId(id) {
  return speechEnv().document?.getElementById(id) ?? null;
}
