// The player's own progressions: a name and the chords as written, kept as one versioned
// JSON value. Each is offered in the mode selector under its id ("my-1", "my-2", ...) and
// steps through getProgressionChords like a built-in template. Chords written with bar lines
// are kept as written too, so lists stored before bar lines existed read back unchanged.

import { parseNumerals } from '../theory/numerals.js';

export const ADD_ENTRY = 'my-add';
// The name field in index.html has the same maxlength.
export const MAX_NAME_LENGTH = 40;
const STORE_VERSION = 1;
const ID_PATTERN = /^my-[1-9][0-9]{0,8}$/;

/**
 * Frozen entries { id, name, chords, steps, bars }, in the order they were added; `bars` is
 * null for chords written without bar lines.
 */
export let myProgressions = Object.freeze([]);

export const isMyProgression = (mode) => ID_PATTERN.test(mode);

/** Template id -> steps, for getProgressionChords. */
export function myTemplates() {
  return Object.fromEntries(myProgressions.map(({ id, steps }) => [id, steps]));
}

/** The bars of one of the player's progressions, or null when it has none. */
export function myProgressionBars(id) {
  return findMyProgression(id)?.bars ?? null;
}

export function findMyProgression(id) {
  return myProgressions.find((entry) => entry.id === id);
}

const tidyName = (name) => String(name).trim().replace(/\s+/g, ' ');
const tidyChords = (chords) => String(chords).trim().replace(/\s+/g, ' ');
const reject = (key, details = {}) => ({ ok: false, error: { key, ...details } });

/** The entry as it would be saved, or the first thing wrong with it. */
function checkedEntry(list, { id, name, chords }) {
  const cleanName = tidyName(name);
  if (!cleanName) return reject('noName');
  if ([...cleanName].length > MAX_NAME_LENGTH)
    return reject('nameTooLong', { max: MAX_NAME_LENGTH });
  if (list.some((other) => other.id !== id && other.name === cleanName))
    return reject('nameTaken', { name: cleanName });
  const parsed = parseNumerals(chords);
  if (!parsed.ok) return parsed;
  return {
    ok: true,
    entry: Object.freeze({
      id,
      name: cleanName,
      chords: tidyChords(chords),
      steps: parsed.steps,
      bars: parsed.bars,
    }),
  };
}

function nextId(list) {
  const numbers = list.map(({ id }) => Number(id.slice(3)));
  return `my-${Math.max(0, ...numbers) + 1}`;
}

/**
 * The list with `draft` ({ id?, name, chords }) saved: a draft with the id of an entry
 * replaces it in place, one without an id is added at the end under a new id. Answers
 * { ok, list, entry } or { ok: false, error }; nothing changes until `setMyProgressions`.
 */
export function withSaved(list, draft) {
  const id = draft.id ?? nextId(list);
  const checked = checkedEntry(list, { ...draft, id });
  if (!checked.ok) return checked;
  const { entry } = checked;
  const replaced = list.some((other) => other.id === id);
  const updated = replaced
    ? list.map((other) => (other.id === id ? entry : other))
    : [...list, entry];
  return { ok: true, list: Object.freeze(updated), entry };
}

export function withRemoved(list, id) {
  return Object.freeze(list.filter((entry) => entry.id !== id));
}

export function setMyProgressions(list) {
  myProgressions = list;
}

/** The stored value of `list`. */
export function encodeMyProgressions(list) {
  return JSON.stringify({
    version: STORE_VERSION,
    progressions: list.map(({ id, name, chords }) => ({ id, name, chords })),
  });
}

/**
 * The stored value read back: { list, damaged }. Absent means none. A value that is not
 * ours to read (bad JSON, another version, an entry that no longer checks) is damaged:
 * every entry that still checks is kept, and the caller sets the value aside.
 */
export function decodeMyProgressions(raw) {
  if (raw === null || raw === undefined) return { list: Object.freeze([]), damaged: false };
  let stored;
  try {
    stored = JSON.parse(raw);
  } catch {
    return { list: Object.freeze([]), damaged: true };
  }
  if (stored?.version !== STORE_VERSION || !Array.isArray(stored.progressions)) {
    return { list: Object.freeze([]), damaged: true };
  }
  let list = Object.freeze([]);
  let damaged = false;
  for (const item of stored.progressions) {
    const valid =
      item !== null &&
      typeof item === 'object' &&
      typeof item.id === 'string' &&
      ID_PATTERN.test(item.id) &&
      typeof item.name === 'string' &&
      typeof item.chords === 'string' &&
      !list.some(({ id }) => id === item.id);
    const saved = valid ? withSaved(list, item) : { ok: false };
    if (saved.ok) list = saved.list;
    else damaged = true;
  }
  return { list, damaged };
}
