// Grand-staff drawings: the target staff for a chord and the live staff for the keys held.
// Each call leaves its container showing exactly what its arguments describe; what is already
// drawn there for the same arguments, or the staves for the same signature, is kept.

import {
  Accidental,
  Formatter,
  GhostNote,
  KeySignature,
  Renderer,
  Stave,
  StaveConnector,
  StaveModifierPosition,
  StaveNote,
  Voice,
} from '/vendor/vexflow.js';
import {
  accidentalFor,
  buildChord,
  chordNoteSpeller,
  getKeySig,
  getRootNote,
  spellNoteInKey,
} from '../theory/spelling.js';

const STAFF_SVG_W = 400;
const STAFF_SVG_H = 210;
const STAFF_X = 30;
const STAFF_W = 340;
const STAFF_TREBLE_Y = 15;
const STAFF_BASS_Y = 110;
const FORMAT_WIDTH = 60;
const CENTRING_OFFSET = 20;
/** Held notes from middle C up go on the treble staff, like every voicing. */
const LIVE_SPLIT = 60;

function chordNote(spelledNotes, clef) {
  const note = new StaveNote({ keys: spelledNotes.map((n) => n.vexKey), duration: 'w', clef });
  spelledNotes.forEach((spelled, index) => {
    const type = accidentalFor(spelled);
    if (type) note.addModifier(new Accidental(type), index);
  });
  return note;
}

function wholeBar(note) {
  return new Voice({ num_beats: 4, beat_value: 4 }).addTickables([note]);
}

// What each container shows: its SVG, the staves in it, their signature, the nodes drawn for
// the notes and the drawing's arguments. A drawing asked for again is left as it is; a new
// chord keeps the staves and redraws only the notes, which are drawn last, and under another
// signature the signatures' glyphs too, in their places: the SVG is the same as one drawn
// whole, and the document restyles and repaints only what changed.
const shownIn = new WeakMap();

function drawNotes(shown, trebleNotes, bassNotes) {
  const { context, treble, bass, svg } = shown;
  const firstNoteNode = svg.childNodes.length;
  const noteFor = (spelled, clef) =>
    spelled.length ? chordNote(spelled, clef) : new GhostNote({ duration: 'w' });
  const trebleVoice = wholeBar(noteFor(trebleNotes, 'treble'));
  const bassVoice = wholeBar(noteFor(bassNotes, 'bass'));
  new Formatter()
    .joinVoices([trebleVoice])
    .joinVoices([bassVoice])
    .format([trebleVoice, bassVoice], FORMAT_WIDTH);
  trebleVoice.draw(context, treble);
  bassVoice.draw(context, bass);
  shown.noteNodes = [...svg.childNodes].slice(firstNoteNode);
  const chordOf = (voice, notes) => (notes.length ? voice.getTickables()[0] : null);
  shown.chords = [chordOf(trebleVoice, trebleNotes), chordOf(bassVoice, bassNotes)];
}

function detachedContext() {
  const renderer = new Renderer(document.createElement('div'), Renderer.Backends.SVG);
  renderer.resize(STAFF_SVG_W, STAFF_SVG_H);
  return renderer.getContext();
}

function staves(keySig) {
  return {
    treble: new Stave(STAFF_X, STAFF_TREBLE_Y, STAFF_W).addClef('treble').addKeySignature(keySig),
    bass: new Stave(STAFF_X, STAFF_BASS_Y, STAFF_W).addClef('bass').addKeySignature(keySig),
  };
}

// Centre the chord in the room right of clef and signature, measured on the treble stave.
// Both staves start their notes there, so the two notes share one x and each accidental
// stays beside its note (a note's own x-shift would leave them behind).
function centreNotes({ treble, bass }) {
  const noteStart = treble.getNoteStartX();
  const shift = (STAFF_X + STAFF_W - noteStart) / 2 - CENTRING_OFFSET;
  treble.setNoteStartX(noteStart + shift);
  bass.setNoteStartX(noteStart + shift);
}

// Staves, signature and connectors, drawn into a detached SVG so the document takes the whole
// drawing in one insertion.
function drawStaves(keySig) {
  const context = detachedContext();
  const { treble, bass } = staves(keySig);
  treble.setContext(context).draw();
  bass.setContext(context).draw();
  new StaveConnector(treble, bass).setType(StaveConnector.type.BRACE).setContext(context).draw();
  new StaveConnector(treble, bass)
    .setType(StaveConnector.type.SINGLE_LEFT)
    .setContext(context)
    .draw();
  centreNotes({ treble, bass });
  return {
    svg: context.svg,
    context,
    treble,
    bass,
    keySig,
    noteNodes: [],
    chords: [null, null],
    drawing: null,
  };
}

// Only the signatures of the staves under `keySig`, drawn detached as the staves' own drawing
// draws them, with the staves laid out for the notes.
function drawSignatures(keySig) {
  const context = detachedContext();
  const drawn = staves(keySig);
  for (const stave of [drawn.treble, drawn.bass]) {
    stave.setContext(context).format();
    stave
      .getModifiers(StaveModifierPosition.BEGIN, KeySignature.CATEGORY)
      .forEach((signature) => signature.draw());
  }
  centreNotes(drawn);
  return { svg: context.svg, ...drawn, keySig };
}

// The staves of `fresh` (another signature's, drawn detached) take the place of those shown;
// of their drawing only the signatures differ, so only those nodes are exchanged.
function takeSignatures(shown, fresh) {
  const signatures = (svg) => svg.querySelectorAll(':scope > .vf-keysignature');
  const incoming = signatures(fresh.svg);
  signatures(shown.svg).forEach((node, index) => node.replaceWith(incoming[index]));
  Object.assign(shown, { treble: fresh.treble, bass: fresh.bass, keySig: fresh.keySig });
}

/**
 * Draws a grand staff under `keySig` into `container`; each part is a list of spelled
 * notes, and an empty part leaves its staff without a note. `marksKey` names what the caller
 * marks on the notes afterwards, so a drawing with other marks is made anew. Returns the two
 * chords drawn (null for an empty part), treble first, or null when the drawing asked for is
 * already there.
 */
function drawGrandStaff(container, keySig, trebleNotes, bassNotes, marksKey = '') {
  const drawing = JSON.stringify([keySig, trebleNotes, bassNotes, marksKey]);
  let shown = shownIn.get(container);
  const intact = shown && shown.svg.parentNode === container && container.childNodes.length === 1;
  if (intact && shown.drawing === drawing) return null;
  if (intact) {
    // Forgotten first: a drawing that fails halfway is not taken for the one asked for.
    shown.drawing = null;
    shown.noteNodes.forEach((node) => node.remove());
    if (shown.keySig !== keySig) takeSignatures(shown, drawSignatures(keySig));
    drawNotes(shown, trebleNotes, bassNotes);
  } else {
    shown = drawStaves(keySig);
    drawNotes(shown, trebleNotes, bassNotes);
    container.replaceChildren(shown.svg);
    shownIn.set(container, shown);
  }
  shown.drawing = drawing;
  return shown.chords;
}

// Without a voicing, today's close one: the bass root under the chord. With one, its left
// hand on the bass staff and its right hand on the treble staff, each tone as its degree.
function drawChord(container, root, quality, inversion, voicing = null) {
  const keySig = getKeySig(root, quality);
  if (!voicing) {
    drawGrandStaff(container, keySig, buildChord(root, quality, inversion), [
      getRootNote(root, quality),
    ]);
    return;
  }
  const spell = chordNoteSpeller(root, quality);
  drawGrandStaff(container, keySig, voicing.right.map(spell), voicing.left.map(spell));
}

export function drawTargetStaff(root, quality, inversion, voicing = null) {
  drawChord(document.getElementById('output'), root, quality, inversion, voicing);
}

/**
 * Draws `chords` ([root, quality, inversion] each) into a staff outside the document, as
 * many as fit in each idle period of `whenIdle` (requestIdleCallback's contract), so the
 * engine has compiled the drawing code before a user asks for a chord: until then each
 * chord takes two to three times as long. Answers when all are drawn.
 */
export function warmUpStaffDrawing(chords, whenIdle) {
  const container = document.createElement('div');
  let next = 0;
  return new Promise((resolve) => {
    const drawSome = (deadline) => {
      do drawChord(container, ...chords[next++]);
      while (next < chords.length && deadline.timeRemaining() > 1);
      if (next < chords.length) whenIdle(drawSome);
      else resolve();
    };
    whenIdle(drawSome);
  });
}

/** The classes of a note's head group on the live staff, by what was wrong with it. */
function markClasses(note, heldNotes, marks) {
  if (!marks) return [];
  if (!heldNotes.has(note)) return marks.missing.has(note) ? ['note-missing'] : [];
  if (!marks.extra.has(note)) return [];
  return marks.displaced.has(note) ? ['note-extra', 'note-displaced'] : ['note-extra'];
}

/**
 * The held notes, split at LIVE_SPLIT, under the key signature `keySig`, each written by
 * `spell` (the chord shown writes its own tones; by default plainly under the signature).
 * With `marks` (after "Try again": sets `missing`, `extra`, `displaced`), the missing notes
 * that are still not held are drawn in the same chords, so spacing stays right, and the note
 * heads are marked by class for the style sheet to colour.
 */
export function renderLiveStaff(
  keySig,
  heldNotes,
  marks = null,
  spell = (semi) => spellNoteInKey(semi, keySig),
) {
  const shown = new Set(heldNotes);
  for (const note of marks?.missing ?? []) shown.add(note);
  const notes = Array.from(shown).sort((a, b) => a - b);
  const container = document.getElementById('liveOutput');
  const parts = [notes.filter((n) => n >= LIVE_SPLIT), notes.filter((n) => n < LIVE_SPLIT)];
  const classesOf = parts.map((part) => part.map((note) => markClasses(note, heldNotes, marks)));
  const chords = drawGrandStaff(
    container,
    keySig,
    parts[0].map(spell),
    parts[1].map(spell),
    JSON.stringify(classesOf),
  );
  // Already drawn with these marks.
  if (!chords) return;
  parts.forEach((part, p) => {
    part.forEach((note, index) => {
      const classes = classesOf[p][index];
      if (!classes.length) return;
      const id = chords[p].noteHeads[index].getAttribute('id');
      container.querySelector(`[id="vf-${id}"]`)?.classList.add(...classes);
    });
  });
}
