// The chord heard on the sampled piano: the speaker button and H play the chord on
// screen, and "Play each new chord" plays every chord as it appears.

import { existingAudio, openAudio, prepareAudio } from './audio-context.js';
import { currentExpectedNotes } from './held-notes.js';
import { Sampler } from './sampler.js';

/** Whether every chord shown is played; off until the player turns it on. */
export let playEachChord = false;
/** The piano's own volume, 0 to 1. */
export let pianoVolume = 0.8;

let sampler = null;

async function fetchBytes(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return response.arrayBuffer();
}

/** The sampler on the page's audio context, made at its first use (a player's press). */
export function pianoSampler() {
  openAudio();
  return preparedSampler();
}

/**
 * The sampler without opening the audio: its samples can be decoded ahead on a context that
 * no press has let run yet.
 */
export function preparedSampler() {
  sampler ??= new Sampler({ context: prepareAudio(), loadBytes: fetchBytes, volume: pianoVolume });
  return sampler;
}

/** Every sample decoded, as the buffers by note. */
export function loadAllSamples() {
  return pianoSampler().loadAll();
}

/** Plays the chord on screen; a sample that cannot be had is reported and skipped. */
export function doHearChord() {
  return pianoSampler()
    .playVoicing(currentExpectedNotes)
    .catch((error) => {
      console.error('Piano samples unavailable:', error);
      return [];
    });
}

export function doSetPlayEachChord(on) {
  playEachChord = on;
}

export function doSetPianoVolume(volume) {
  pianoVolume = volume;
  sampler?.setVolume(volume);
}

/**
 * A new chord is shown. Played only when the audio can run: the context exists already,
 * or the chord comes from a press (so not the first chord at start).
 */
export function playNewChord() {
  if (!playEachChord) return;
  if (!existingAudio() && !navigator.userActivation?.isActive) return;
  doHearChord();
}
