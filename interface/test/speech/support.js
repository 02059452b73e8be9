// A page, a scripted speech service and a fake clock for the read-aloud tests.
import { Window } from 'happy-dom';
import { installSpeech } from '../../app/speech/context.js';
import { buildTtsBar } from '../../app/speech/bar.js';

/** Timers that run only when the test moves time on. */
export function fakeClock() {
  let now = 0;
  let nextId = 0;
  const timers = new Map();
  return {
    get now() {
      return now;
    },
    setTimeout(fn, ms = 0) {
      nextId += 1;
      timers.set(nextId, { at: now + ms, fn });
      return nextId;
    },
    setInterval(fn, ms) {
      nextId += 1;
      timers.set(nextId, { at: now + ms, fn, every: ms });
      return nextId;
    },
    clearTimeout(id) {
      timers.delete(id);
    },
    clearInterval(id) {
      timers.delete(id);
    },
    pending: () => timers.size,
    /** Runs every timer due within `ms`, in time order, then sets the clock to the end. */
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let dueId = null;
        for (const [id, timer] of timers) {
          if (timer.at <= end && (dueId === null || timer.at < timers.get(dueId).at)) dueId = id;
        }
        if (dueId === null) break;
        const timer = timers.get(dueId);
        now = timer.at;
        if (timer.every) timer.at += timer.every;
        else timers.delete(dueId);
        timer.fn();
      }
      now = end;
    },
  };
}

export const voice = (name, lang, extra = {}) => ({ name, lang, default: false, localService: true, ...extra });

/**
 * A speech service driven by the test: utterances queue as the platform's do; the test says when
 * the current one starts, ends or fails. `cancelReports` is how a cancelled utterance ends:
 * 'end' as WebKitGTK reports it, or 'error' with "interrupted"/"canceled" as the standard says.
 */
export class ScriptedSpeech {
  constructor({ voices = [], cancelReports = 'end' } = {}) {
    this.voices = voices;
    this.cancelReports = cancelReports;
    this.onvoiceschanged = null;
    this.spoken = [];
    this.queue = [];
    this.current = null;
    this.paused = false;
    this.calls = [];
  }

  getVoices() {
    return this.voices;
  }

  speak(utterance) {
    this.calls.push('speak');
    this.spoken.push(utterance);
    this.queue.push(utterance);
    this.pump();
  }

  pump() {
    if (!this.current && !this.paused && this.queue.length) this.current = this.queue.shift();
  }

  cancel() {
    this.calls.push('cancel');
    const ended = [this.current, ...this.queue].filter(Boolean);
    const begun = this.current;
    this.current = null;
    this.queue = [];
    for (const u of ended) {
      if (this.cancelReports === 'end') u.onend?.({});
      else u.onerror?.({ error: u === begun ? 'interrupted' : 'canceled' });
    }
  }

  pause() {
    this.calls.push('pause');
    this.paused = true;
  }

  resume() {
    this.calls.push('resume');
    this.paused = false;
    this.pump();
  }

  start() {
    this.current?.onstart?.({});
  }

  boundary(charIndex, charLength) {
    this.current?.onboundary?.({ name: 'word', charIndex, charLength });
  }

  finish() {
    const u = this.current;
    this.current = null;
    u?.onend?.({});
    this.pump();
  }

  fail(kind) {
    const u = this.current;
    this.current = null;
    u?.onerror?.({ error: kind });
    this.pump();
  }

  /** The utterances of the reading (the probe's "." left out). */
  readingTexts() {
    return this.spoken.filter((u) => u.text !== '.').map((u) => u.text);
  }
}

const PAGE = `<button id="tts-btn"></button><div id="tts-bar"></div>
  <div id="epub-container" style="display:none"></div><div id="txt-viewer" style="display:none"></div>`;

/**
 * Installs the read-aloud subsystem on a fresh page with a scripted service and a fake clock.
 * Returns { window, document, clock, synth, notices, storage, reader }.
 */
export function setUpSpeech({ voices = [], cancelReports = 'end', synth, reader = {}, stored = {} } = {}) {
  const window = new Window({ url: 'http://localhost/' });
  const document = window.document;
  document.body.innerHTML = PAGE;
  const clock = fakeClock();
  const service = synth === null ? null : (synth ?? new ScriptedSpeech({ voices, cancelReports }));
  const notices = [];
  const storage = new Map(Object.entries(stored));
  const warnings = [];
  const readerState = { fileType: null, pdfDoc: null, currentPage: 1, fullText: '', ...reader };
  installSpeech({
    synth: service,
    makeUtterance: (text) => ({ text }),
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval,
    clearInterval: clock.clearInterval,
    document,
    notify: (text) => notices.push(text),
    readSetting: (key) => (storage.has(key) ? storage.get(key) : null),
    writeSetting: (key, value) => storage.set(key, String(value)),
    reader: readerState,
    compare: (a, b) => a.localeCompare(b, 'en'),
    warn: (...args) => warnings.push(args.join(' ')),
  });
  buildTtsBar();
  const byId = (id) => document.getElementById(id);
  return {
    window,
    document,
    clock,
    synth: service,
    notices,
    storage,
    warnings,
    reader: readerState,
    byId,
    status: () => byId('tts-status').textContent,
    showTextPage(html) {
      const viewer = byId('txt-viewer');
      viewer.style.display = 'block';
      viewer.innerHTML = html;
    },
    close() {
      window.happyDOM?.abort?.();
      window.close?.();
    },
  };
}
