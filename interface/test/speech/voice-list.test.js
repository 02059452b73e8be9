// The voice list with a scripted speech service: which voices are listed and how, the selection
// order, the English-only switch, and the probe with its time limit and the switch after a failure.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { setUpSpeech, voice } from './support.js';
import { groupVoices, listedVoices, voiceOptionText, chooseVoiceName } from '../../app/speech/voices.js';
import { ttsInit, ttsCycleLang, ttsTestVoice, markVoiceFailed } from '../../app/speech/voice-list.js';
import { toggleTTSBar } from '../../app/speech/bar.js';
import { tts } from '../../app/speech/context.js';

let page;
afterEach(() => page?.close());

const compare = (a, b) => a.localeCompare(b, 'en');
const labels = (groups) => groups.map((g) => g.label);

function listShown() {
  const select = page.byId('tts-voice');
  const groups = [...select.querySelectorAll('optgroup')].map((g) => g.label);
  const options = [...select.options].map((o) => o.textContent);
  return { groups, options, selected: select.selectedIndex >= 0 ? select.value : null };
}

test('the voice-list table: listing, groups, labels and prefixes', () => {
  const fr = voice('Amelie', 'fr-FR');
  const de = voice('Anna', 'de-DE');
  const rows = [
    { name: 'English-only with only French and German voices lists both, German first',
      voices: [fr, de], englishOnly: true, groups: ['German', 'French'] },
    { name: 'three English voices and a Welsh one', englishOnly: false,
      voices: [voice('A', 'en-US'), voice('B', 'en-GB'), voice('C', 'cy-GB'), voice('D', 'en-AU')], groups: ['English (3)', 'CY'] },
    { name: 'English-only hides the others', englishOnly: true,
      voices: [voice('A', 'en-US'), fr, voice('B', 'en-GB')], groups: ['English (2)'] },
    { name: 'a voice without a tag is grouped as other', englishOnly: false,
      voices: [voice('X', ''), fr, voice('E', 'en')], groups: ['English', 'French', 'OTHER'] },
  ];
  for (const row of rows) {
    assert.deepEqual(labels(groupVoices(listedVoices(row.voices, row.englishOnly), compare)), row.groups, row.name);
  }
  const failed = new Set(['Gone']);
  const prefixRows = [
    [voice('Gone', 'en-US', { localService: false }), '✗ Gone [en-US]'],
    [voice('Far', 'en-GB', { localService: false, default: true }), '⇡ Far [en-GB] ★'],
    [voice('Near', ''), 'Near'],
  ];
  for (const [v, text] of prefixRows) assert.equal(voiceOptionText(v, failed), text);
});

test('selection: remembered, then stored, then the defaults in order; an unlisted pick selects nothing', () => {
  const voices = [voice('E1', 'en-US'), voice('G', 'de-DE', { default: true }), voice('E2', 'en-GB', { default: true })];
  const listedNames = ['E1', 'E2'];
  const rows = [
    [{ remembered: 'E2', stored: 'E1' }, 'E2'],
    [{ remembered: 'Missing', stored: 'E1' }, 'E1'],
    [{ stored: 'G' }, 'E2'],
    [{}, 'E2'],
  ];
  for (const [given, name] of rows) assert.equal(chooseVoiceName({ ...given, listedNames, voices }), name);
  const germanDefault = [voice('E1', 'en-US'), voice('G', 'de-DE', { default: true })];
  assert.equal(chooseVoiceName({ listedNames: ['E1'], voices: germanDefault }), 'G');
  assert.equal(chooseVoiceName({ listedNames: [], voices: [voice('X', 'fr')] }), 'X');

  page = setUpSpeech({ voices: germanDefault });
  ttsInit();
  assert.deepEqual(listShown(), { groups: [], options: ['E1 [en-US]'], selected: null });
});

test('voices that arrive late are found by the poll, and the stored voice is selected', () => {
  page = setUpSpeech({ stored: { tavro_tts_voice: 'Two' } });
  ttsInit();
  assert.equal(page.byId('tts-voice').options.length, 0);
  page.clock.advance(1500);
  page.synth.voices = [voice('One', 'en-US', { default: true }), voice('Two', 'en-GB')];
  page.clock.advance(100);
  assert.equal(listShown().selected, 'Two');
  assert.equal(page.clock.pending(), 0, 'the poll stopped at its first success');
});

test('the poll gives up after its 31st tick', () => {
  page = setUpSpeech();
  ttsInit();
  page.clock.advance(3100);
  assert.equal(page.clock.pending(), 0);
});

test('the language button switches to all languages and back, with its tip counting the others', () => {
  page = setUpSpeech({ voices: [voice('A', 'en-US'), voice('F', 'fr-FR'), voice('D', 'de-DE')] });
  ttsInit();
  const toggle = page.byId('tts-lang-toggle');
  assert.equal(toggle.title, 'Show all languages (2 more voices)');
  assert.deepEqual(listShown().options, ['A [en-US]']);
  ttsCycleLang();
  assert.equal(toggle.textContent, 'All langs');
  assert.ok(toggle.classList.contains('all-langs'));
  assert.deepEqual(listShown().groups, ['English', 'German', 'French']);
  ttsCycleLang();
  assert.equal(toggle.textContent, 'EN only');
});

test('with only French and German voices all are listed in English-only mode, and the tip counts them', () => {
  page = setUpSpeech({ voices: [voice('F', 'fr-FR'), voice('D', 'de-DE')] });
  ttsInit();
  const toggle = page.byId('tts-lang-toggle');
  assert.deepEqual(listShown().groups, ['German', 'French']);
  assert.equal(toggle.textContent, 'EN only');
  assert.equal(toggle.title, 'Show all languages (2 more voices)');
});

test('a choice by the user is stored and probed; the probe answers with its status', () => {
  page = setUpSpeech({ voices: [voice('A', 'en-US'), voice('B', 'en-GB')] });
  ttsInit();
  const select = page.byId('tts-voice');
  select.value = 'B';
  select.onchange();
  assert.equal(page.storage.get('tavro_tts_voice'), 'B');
  const probe = page.synth.current;
  assert.deepEqual([probe.text, probe.voice.name, probe.volume, probe.rate], ['.', 'B', 0, 2]);
  page.synth.start();
  assert.equal(page.status(), 'Voice ready');
  page.synth.finish();
  assert.equal(page.status(), 'Ready');
  page.clock.advance(3000);
  assert.equal(page.notices.length, 0, 'an answered probe sets no limit off');
});

test('a probe without an answer fails at 2,500 ms and the selection moves to an English voice left', () => {
  const long = 'A voice with a very long name that goes on';
  page = setUpSpeech({ voices: [voice(long, 'en-US'), voice('Backup Voice', 'en-GB')] });
  ttsInit();
  ttsTestVoice(tts.voices[0]);
  page.clock.advance(2499);
  assert.equal(page.notices.length, 0);
  page.clock.advance(1);
  assert.deepEqual(page.notices, [`Voice "${long.slice(0, 30)}" failed: timeout — voice may not be available`]);
  assert.equal(page.status(), 'Switched to: Backup');
  assert.equal(listShown().selected, 'Backup Voice');
  assert.equal(listShown().options[0], `✗ ${long} [en-US]`);
  assert.equal(page.storage.has('tavro_tts_voice'), false, 'a switch by the program is not stored');
  // The cancel at the limit ends the probe on this platform; that end changes nothing more.
  assert.equal(page.status(), 'Switched to: Backup');

  // A failed voice chosen again is not probed.
  const select = page.byId('tts-voice');
  select.value = long;
  const spokenBefore = page.synth.spoken.length;
  select.onchange();
  assert.equal(page.status(), '⚠ This voice failed previously — try another');
  assert.equal(page.synth.spoken.length, spokenBefore);
});

test('with every English voice failed the selection stays', () => {
  page = setUpSpeech({ voices: [voice('Only', 'en-US'), voice('Fr', 'fr-FR')] });
  ttsInit();
  markVoiceFailed('Only', 'audio-busy');
  assert.equal(page.status(), '⚠ Voice unavailable — try another');
  assert.equal(listShown().selected, 'Only');
});

test('opening the bar lists the voices, probes a remote voice 300 ms later, and closing stops', () => {
  page = setUpSpeech({ voices: [voice('Remote', 'en-US', { localService: false, default: true })] });
  toggleTTSBar();
  assert.ok(page.byId('tts-bar').classList.contains('open'));
  assert.ok(page.byId('tts-btn').classList.contains('tts-speaking'));
  assert.equal(page.status(), 'No text to read');
  assert.equal(listShown().options[0], '⇡ Remote [en-US] ★');
  page.clock.advance(299);
  assert.equal(page.synth.spoken.length, 0);
  page.clock.advance(1);
  assert.equal(page.synth.spoken[0].text, '.');
  toggleTTSBar();
  assert.equal(page.byId('tts-bar').classList.contains('open'), false);
  assert.equal(page.byId('tts-btn').classList.contains('tts-speaking'), false);
  assert.equal(page.status(), 'Ready');
});

test('without a speech service the bar does not open and says why', () => {
  page = setUpSpeech({ synth: null });
  toggleTTSBar();
  assert.deepEqual(page.notices, ['Text-to-speech not supported in this browser']);
  assert.equal(page.byId('tts-bar').classList.contains('open'), false);
});
