// MIDI connection state shared with the rest of the page.

/** Whether a MIDI input is taken as connected. */
export let midiConnected = false;
