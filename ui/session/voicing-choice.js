// The voicing the page shows and judges, and the player's three choices about it: the voicing
// type, the judging rule (with "Rootless allowed") and smooth voice leading. The view stores
// the choices and hands them in at start and at every change.
//
// The inversion chips pick the variant. Close and drop 2 have one variant per inversion;
// shell, rootless and two-handed have two, and take the inversion modulo two (root position
// and 2nd inversion the first form, 1st and 3rd the second), so every chip keeps meaning
// something and the draw still varies.

import { VOICING_TYPES, VOICING_TYPE_IDS, voicingFor } from '../theory/voicings.js';
import { notesOf, smoothestVariant } from '../theory/voice-leading.js';

export const JUDGING_RULES = Object.freeze(['exact', 'any']);

/** One of VOICING_TYPE_IDS; close is today's voicing. */
export let voicingType = 'close';
/** 'exact' (the notes as written) or 'any' (any voicing of the chord). */
export let judgingRule = 'exact';
export let rootlessAllowed = false;
export let smoothVoiceLeading = false;

/** An unknown type (a stored value from another version) is taken as close. */
export function setVoicingType(type) {
  voicingType = VOICING_TYPE_IDS.includes(type) ? type : 'close';
  return voicingType;
}

export function setJudgingRule(rule) {
  judgingRule = JUDGING_RULES.includes(rule) ? rule : 'exact';
  return judgingRule;
}

export function setRootlessAllowed(on) {
  rootlessAllowed = on;
}

export function setSmoothVoiceLeading(on) {
  smoothVoiceLeading = on;
}

const INVERSION_TYPES = new Set(['close', 'drop2']);

/** The variant an inversion chip picks for a type (see the top). */
export function variantForInversion(type, quality, inversion) {
  if (INVERSION_TYPES.has(type)) return inversion;
  return inversion % VOICING_TYPES[type][quality].variants;
}

/**
 * The voicing of a chord as the page shows it: the type's variant for the inversion, or,
 * with `previousNotes` (the notes of the chord before it in a progression, smooth voice
 * leading on), the placement that moves least from them. A voicing as voicingFor gives it.
 */
export function chooseVoicing(type, root, quality, inversion, previousNotes = null) {
  if (previousNotes && notesOf(previousNotes).length > 0)
    return smoothestVariant(type, previousNotes, root, quality);
  return voicingFor(type, root, quality, variantForInversion(type, quality, inversion));
}
