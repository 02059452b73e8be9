// Read aloud: speaks the text of the current page through the web view's speech service, with the
// bar's voice list, Play/Pause, Stop, speed, status and progress, and the spoken word marked on
// text pages. Set-up only here: the state, the bar, and the stops other parts of the reader make.
import { tts, installSpeech } from './context.js';
import { buildTtsBar, toggleTTSBar } from './bar.js';
import {
  ttsInit,
  populateVoiceList,
  makeVoiceOption,
  ttsCycleLang,
  ttsToggleAllLangs,
  ttsSetVoice,
  ttsTestVoice,
  markVoiceFailed,
} from './voice-list.js';
import { setTtsStatus, setTtsProgress, updateTtsButtons } from './status.js';
import { ttsGetPageText, getPdfPageText } from './page-text.js';
import { ttsChunkText } from './chunks.js';
import { ttsToggle, ttsPlay, ttsPlayChunk, ttsPause, ttsSetRate, ttsStop, stopIfSpeaking } from './playback.js';
import { ttsHighlightWord, ttsClearHighlight } from './word-mark.js';
import { provideNeighbour } from '../documents/neighbours.js';
import { beforePageTurn } from '../reader/navigation-ui.js';
import { onSettingsRestored } from '../shell/startup.js';

export const SECOND_VOICE_LOAD_MS = 500;

export const SPEECH_PAGE_NAMES = Object.freeze({
  tts,
  toggleTTSBar,
  ttsInit,
  populateVoiceList,
  makeVoiceOption,
  ttsCycleLang,
  ttsToggleAllLangs,
  ttsSetVoice,
  ttsTestVoice,
  markVoiceFailed,
  setTtsStatus,
  setTtsProgress,
  updateTtsButtons,
  ttsGetPageText,
  getPdfPageText,
  ttsChunkText,
  ttsToggle,
  ttsPlay,
  ttsPlayChunk,
  ttsPause,
  ttsSetRate,
  ttsStop,
  ttsHighlightWord,
  ttsClearHighlight,
});

export function initSpeech() {
  const env = installSpeech();
  buildTtsBar();
  // Opening another book, the last tab closing and a PDF render of another page stop reading.
  provideNeighbour('ttsStop', ttsStop);
  provideNeighbour('isSpeaking', () => tts.speaking);
  // Every previous/next request (toolbar, text-page buttons, arrow keys, palette) passes here.
  beforePageTurn(stopIfSpeaking);
  // The voice list selects the stored voice, so the voices load once the settings are filled.
  onSettingsRestored(() => {
    ttsInit();
    env.setTimeout(() => ttsInit(), SECOND_VOICE_LOAD_MS);
  });
}
