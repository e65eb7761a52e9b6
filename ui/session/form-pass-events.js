// The one place that tells who listens when a form is played through in time: a pass began
// (its form and key), chord i of it came on its downbeat, and the pass ended. Only passes run
// by the metronome are told, from their first chord's downbeat: a pass broken off (stopped,
// stepped by hand, another mode chosen) ends with complete: false.
//
// The events, in order for each pass:
//   passStarted({ formId, key, chords })      chords: the pass's steps, as shown
//   chordAtDownbeat({ formId, key, index, chord, time })   time: audio-clock seconds
//   passEnded({ formId, key, complete, time })             time: null when broken off

const listeners = new Set();

/** `listener` gets every event as listener[name](details); answers a function that stops it. */
export function onFormPass(listener) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function tell(name, details) {
  for (const listener of listeners) listener[name]?.(Object.freeze(details));
}

let openPass = null;

export function tellPassStarted(formId, key, chords) {
  if (openPass) tellPassEnded(false, null);
  openPass = { formId, key };
  tell('passStarted', { formId, key, chords });
}

export function tellChordAtDownbeat(index, chord, time) {
  if (openPass) tell('chordAtDownbeat', { ...openPass, index, chord, time });
}

export function tellPassEnded(complete, time) {
  if (!openPass) return;
  const ended = openPass;
  openPass = null;
  tell('passEnded', { ...ended, complete, time });
}

export const formPassOpen = () => openPass !== null;
