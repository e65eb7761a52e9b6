// "Sound for my playing": every key from any source of notes, heard on the sampled piano
// through the same output and volume as the chord played with H, for keyboards that make
// no sound of their own.

import { openAudio } from './audio-context.js';
import { onNoteInput } from './note-input.js';
import { nearestSample } from './piano-samples.js';
import { pianoSampler, preparedSampler } from './piano.js';
import { PlayedVoices } from './played-sound.js';

/** Whether the player's keys sound; off until the player turns it on. */
export let playSound = false;

let voices = null;
// Keys struck before their sample was decoded, by note: they start once it is, if still down.
const waiting = new Map();

function playedVoices() {
  if (!voices) {
    const sampler = preparedSampler();
    voices = new PlayedVoices({
      context: sampler.context,
      output: sampler.output,
      bufferOf: (sample) => sampler.decoded.get(sample),
    });
  }
  return voices;
}

const reportMissing = (error) => console.error('Piano samples unavailable:', error);

/**
 * Turned on by a press, the audio opens and every sample is decoded now, so the first key
 * need not wait for its own; turned on at start-up, the decoding waits for idle time, as
 * creating the context blocks the page for a moment.
 */
export function doSetPlaySound(on) {
  playSound = on;
  if (!on) {
    waiting.clear();
    voices?.releaseAll();
    return;
  }
  if (navigator.userActivation?.isActive) {
    pianoSampler().loadAll().catch(reportMissing);
  } else {
    const whenIdle = globalThis.requestIdleCallback ?? ((task) => setTimeout(task, 0));
    whenIdle(() => preparedSampler().loadAll().catch(reportMissing));
  }
}

/**
 * A press anywhere in the page: an engine lets audio run only from one, and a keyboard's keys
 * are none, so with the sound on (stored from an earlier run) the first press opens it.
 */
export function doWakePlayedSound() {
  if (playSound && voices?.context.state !== 'running') openAudio();
}

function keyDown(note, velocity) {
  const played = playedVoices();
  // A context that no press has let run would keep the notes and play them all at the next
  // press: such a key stays silent, and the audio is opened where the page may.
  if (played.context.state !== 'running') {
    if (navigator.userActivation?.hasBeenActive) openAudio();
    return;
  }
  if (played.noteOn(note, velocity)) return;
  const token = {};
  waiting.set(note, token);
  preparedSampler()
    .buffer(nearestSample(note).sample)
    .then(() => {
      if (waiting.get(note) !== token || !playSound) return;
      waiting.delete(note);
      played.noteOn(note, velocity);
    }, reportMissing);
}

function listen(event) {
  // The pedal is followed even while silent, so it is right when the sound is turned on.
  if (event.type === 'control')
    (playSound ? playedVoices() : voices)?.control(event.controller, event.value);
  if (!playSound) return;
  if (event.type === 'on') keyDown(event.note, event.velocity);
  else if (event.type === 'off') {
    waiting.delete(event.note);
    voices?.noteOff(event.note);
  }
}

/** Listens to every source of notes; called once at start-up. */
export function initPlayedSound() {
  onNoteInput(listen, { first: true });
}
