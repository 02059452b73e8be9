// Playback with a scripted speech service and a fake clock: chunks read to "Done", Stop and Pause
// at awkward moments (a service that reports a cancel as an end included), the page-turn stop,
// errors with their retries, speed, and the spoken-word mark.
import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { setUpSpeech, voice } from './support.js';
import { tts, run } from '../../app/speech/context.js';
import { ttsInit } from '../../app/speech/voice-list.js';
import { beforePageTurn, nextPage } from '../../app/reader/navigation-ui.js';
import { ttsPlay, ttsPause, ttsStop, ttsSetRate, stopIfSpeaking, MAX_CHUNK_RETRIES } from '../../app/speech/playback.js';

let page;
afterEach(() => page?.close());

// Three chunks: two sentences over 150 characters, then a short one.
const A = `${'Alpha words here. '.repeat(9)}`;
const B = `${'Beta words there. '.repeat(9)}`;
const C = 'Gamma ends it.';
const THREE_CHUNKS = `${A}${B}${C}`;

function reading({ voices = [voice('Ann', 'en-US', { default: true }), voice('Bob', 'en-GB')], cancelReports = 'end', text = THREE_CHUNKS } = {}) {
  page = setUpSpeech({ voices, cancelReports, reader: { fullText: text } });
  ttsInit();
  ttsPlay();
  return page;
}

const shown = (id) => page.byId(id).style.display !== 'none';

test('three chunks are read one after another to "Done"', () => {
  reading();
  const { synth, clock } = page;
  assert.deepEqual([tts.chunks.length, tts.speaking, shown('tts-pause'), shown('tts-play')], [3, true, true, false]);
  for (let i = 0; i < 3; i += 1) {
    synth.start();
    assert.equal(page.status(), `${i + 1} / 3`);
    assert.equal(page.byId('tts-progress').style.width, `${(i / 3) * 100}%`);
    synth.finish();
    clock.advance(59);
    assert.equal(synth.readingTexts().length, i + 1, 'the next chunk waits out the gap');
    clock.advance(1);
  }
  assert.deepEqual(synth.readingTexts(), tts.chunks);
  assert.equal(page.status(), 'Done');
  assert.equal(page.byId('tts-progress').style.width, '0%');
  assert.deepEqual([tts.speaking, shown('tts-play'), shown('tts-pause')], [false, true, false]);
  assert.equal(synth.readingTexts()[0].startsWith('Alpha'), true);
  const first = synth.spoken[0];
  assert.deepEqual([first.voice.name, first.lang, first.rate, first.pitch], ['Ann', 'en-US', 1, 1]);
});

test('Stop speaks nothing more: in the 60 ms gap, and while speaking when cancel reports an end', () => {
  for (const cancelReports of ['end', 'error']) {
    reading({ cancelReports });
    page.synth.start();
    page.synth.finish();
    ttsStop();
    page.clock.advance(1000);
    assert.equal(page.synth.readingTexts().length, 1, `gap (${cancelReports})`);
    assert.equal(page.status(), 'Ready');
    page.close();

    reading({ cancelReports });
    page.synth.start();
    ttsStop(); // the scripted service ends the utterance as the platform does
    page.clock.advance(1000);
    assert.equal(page.synth.readingTexts().length, 1, `speaking (${cancelReports})`);
    assert.deepEqual([tts.speaking, tts.chunkIdx, page.status()], [false, 0, 'Ready']);
    // A new reading after Stop starts again from the first chunk and is heard.
    ttsPlay();
    assert.equal(page.synth.current.text, page.synth.readingTexts()[0]);
    page.close();
  }
});

test('Pause survives a page turn; Play resumes; a late end after Stop never starts a newer reading', () => {
  reading();
  const { synth, clock } = page;
  synth.start();
  ttsPause();
  assert.deepEqual([tts.paused, tts.speaking, page.status(), shown('tts-play')], [true, false, 'Paused', true]);
  const removeHook = beforePageTurn(stopIfSpeaking); // as the subsystem's set-up does
  nextPage();
  assert.equal(tts.paused, true, 'still paused after the page turn');
  ttsPlay();
  assert.deepEqual([synth.calls.at(-1), tts.speaking, page.status()], ['resume', true, 'Speaking…']);

  // Pause, Stop, Play: the new reading is heard (the service is not left paused).
  ttsPause();
  ttsStop();
  assert.equal(synth.paused, false);
  ttsPlay();
  const newest = synth.current;
  assert.ok(newest);
  // An end of the stopped reading arriving late is ignored.
  const old = synth.spoken[0];
  old.onend?.({});
  clock.advance(100);
  assert.equal(synth.current, newest);
  assert.equal(tts.chunkIdx, 0);

  // Speaking: the page turn stops.
  synth.start();
  nextPage();
  removeHook();
  assert.deepEqual([tts.speaking, page.status()], [false, 'Ready']);
});

test('a chunk that ends while paused is followed on resume', () => {
  reading();
  page.synth.start();
  ttsPause();
  page.synth.current.onend({}); // the service finished the utterance just as Pause came
  page.clock.advance(100);
  assert.equal(page.synth.readingTexts().length, 1);
  ttsPlay();
  assert.equal(page.synth.readingTexts().length, 2);
});

test('errors: "synthesis-failed" retries without marking; another kind marks and switches', () => {
  reading();
  const { synth, clock } = page;
  synth.fail('synthesis-failed');
  assert.equal(page.status(), 'Retrying…');
  assert.equal(run.failedVoices.size, 0);
  assert.equal(page.notices.length, 0);
  clock.advance(200);
  assert.equal(synth.current.voice.name, 'Ann', 'the same chunk with the same voice');
  assert.equal(tts.chunkIdx, 0);

  synth.fail('audio-hardware');
  assert.deepEqual([...run.failedVoices], ['Ann']);
  assert.deepEqual(page.notices, ['Voice "Ann" failed: audio-hardware']);
  assert.equal(page.byId('tts-voice').value, 'Bob');
  clock.advance(200);
  assert.equal(synth.current.voice.name, 'Bob');
  assert.equal(synth.current.text, synth.readingTexts()[0]);
  assert.ok(page.warnings.some((w) => w.startsWith('TTS error: audio-hardware voice: Ann')));
});

test(`retries are bounded: after ${MAX_CHUNK_RETRIES} the status says reading stopped and why`, () => {
  reading();
  const { synth, clock } = page;
  for (let i = 0; i < MAX_CHUNK_RETRIES; i += 1) {
    synth.fail('synthesis-failed');
    assert.equal(page.status(), 'Retrying…');
    clock.advance(200);
  }
  synth.fail('synthesis-failed');
  assert.equal(tts.speaking, false);
  assert.equal(page.status(), `Reading stopped: "synthesis-failed" after ${MAX_CHUNK_RETRIES} retries — try a different voice`);
  clock.advance(1000);
  assert.equal(synth.spoken.length, MAX_CHUNK_RETRIES + 1);

  // A chunk that ends well resets the count for the next one.
  reading();
  page.synth.fail('synthesis-failed');
  page.clock.advance(200);
  page.synth.finish();
  page.clock.advance(60);
  assert.equal(run.retries, 0);
});

test('an error while paused is shown and nothing is scheduled', () => {
  reading();
  ttsPause();
  page.synth.fail('network');
  page.clock.advance(1000);
  assert.equal(page.status(), 'Error: network — try a different voice');
  assert.equal(page.synth.readingTexts().length, 1);
});

test('speed: the label follows at once, the next chunk reads the slider, nothing restarts', () => {
  reading();
  const { synth, clock } = page;
  page.byId('tts-rate').value = '1.5';
  ttsSetRate('1.5');
  assert.equal(page.byId('tts-rate-val').textContent, '1.5×');
  assert.equal(synth.spoken.length, 1);
  synth.finish();
  clock.advance(60);
  assert.equal(synth.current.rate, 1.5);
  ttsSetRate('abc');
  assert.equal(page.byId('tts-rate-val').textContent, '1.0×');
});

test('no voices: utterances carry no voice and the language en-US; no page text says so', () => {
  reading({ voices: [] });
  assert.equal(page.synth.current.voice, undefined);
  assert.equal(page.synth.current.lang, 'en-US');
  page.close();
  reading({ text: '' });
  assert.equal(page.status(), 'No text found on this page');
  assert.equal(tts.speaking, false);
});

test('the spoken word is marked on a text page at its first occurrence, and only there', () => {
  page = setUpSpeech({ voices: [voice('Ann', 'en-US')] });
  ttsInit();
  page.showTextPage(
    '<style>p{color:red}</style><p>There is the cat. <b>Bold</b> words.</p><nav class="txt-pg-nav"><span>cat nav</span></nav>',
  );
  ttsPlay();
  const { synth } = page;
  synth.start();
  const text = synth.current.text;
  synth.boundary(text.indexOf('the'), 3);
  const mark = page.document.getElementById('_tts_hl');
  assert.equal(mark.textContent, 'the');
  assert.equal(mark.className, 'tts-word-hl');
  assert.equal(mark.previousSibling.nodeValue, 'There is ');
  synth.boundary(text.indexOf('cat'), 0); // no length: four characters
  assert.equal(page.document.getElementById('_tts_hl').textContent, 'cat.');
  assert.equal(page.document.querySelectorAll('mark').length, 1);
  ttsStop();
  assert.equal(page.document.querySelectorAll('mark').length, 0);
  assert.equal(page.byId('txt-viewer').querySelector('p').textContent, 'There is the cat. Bold words.');
});

test('without boundary events the status and progress still advance per chunk, with no mark', () => {
  reading();
  page.showTextPage('<p>Some text.</p>');
  page.synth.start();
  page.synth.finish();
  page.clock.advance(60);
  page.synth.start();
  assert.equal(page.status(), '2 / 3');
  assert.equal(page.byId('tts-progress').style.width, `${(1 / 3) * 100}%`);
  assert.equal(page.document.getElementById('_tts_hl'), null);
});
