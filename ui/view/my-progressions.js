// The player's own progressions on the page: their group in the mode selector with its
// "Add…" entry, the editor that adds, changes and deletes them, and their stored value.

import {
  ADD_ENTRY,
  decodeMyProgressions,
  encodeMyProgressions,
  findMyProgression,
  isMyProgression,
  myProgressions,
  setMyProgressions,
  withRemoved,
  withSaved,
} from '../session/my-progressions.js';
import { currentMode } from '../session/mode.js';
import { doSetMode } from '../session/progression.js';
import { onLanguageChange, t } from './i18n.js';
import { errorTextKey, fillIn } from './my-progression-texts.js';
import { MY_PROGRESSIONS_SETTING, readSetting, removeSetting, writeSetting } from './settings.js';

const DAMAGED_SETTING = `${MY_PROGRESSIONS_SETTING}.damaged`;

const byId = (id) => document.getElementById(id);

// The entry being changed, or null while a new one is written.
let editingId = null;
// The error on the editor's error line, kept to be rewritten at a change of language.
let shownError = null;

function option(value, label) {
  const entry = document.createElement('option');
  entry.value = value;
  entry.textContent = label;
  return entry;
}

// The saved progressions by name, ahead of the group's "Add…" entry.
function fillGroup() {
  const group = byId('myProgGroup');
  for (const entry of group.querySelectorAll(`option:not([value="${ADD_ENTRY}"])`)) entry.remove();
  group
    .querySelector(`option[value="${ADD_ENTRY}"]`)
    .before(...myProgressions.map(({ id, name }) => option(id, name)));
  byId('modeSelect').value = currentMode;
}

function showEditAction() {
  byId('myProgActions').hidden = !isMyProgression(currentMode) || !byId('myProgEditor').hidden;
}

function showError(error) {
  shownError = error;
  byId('myProgError').textContent = error ? fillIn(t(errorTextKey(error.key)), error) : '';
}

function openEditor(entry) {
  editingId = entry?.id ?? null;
  byId('myProgName').value = entry?.name ?? '';
  byId('myProgChords').value = entry?.chords ?? '';
  byId('myProgDelete').hidden = !entry;
  showError(null);
  byId('myProgEditor').hidden = false;
  byId('myProgNotice').hidden = true;
  showEditAction();
  byId('myProgName').focus();
}

export function closeMyProgressionEditor() {
  byId('myProgEditor').hidden = true;
  editingId = null;
  showError(null);
  showEditAction();
}

/** Stores `list` and takes it over; on a failed write nothing changes and the editor says so. */
function store(list) {
  if (!writeSetting(MY_PROGRESSIONS_SETTING, encodeMyProgressions(list))) {
    showError({ key: 'storage' });
    return false;
  }
  setMyProgressions(list);
  return true;
}

function switchTo(mode) {
  byId('modeSelect').value = mode;
  doSetMode(mode);
}

export function saveMyProgression() {
  const draft = { name: byId('myProgName').value, chords: byId('myProgChords').value };
  if (editingId) draft.id = editingId;
  const saved = withSaved(myProgressions, draft);
  if (!saved.ok) {
    showError(saved.error);
    return;
  }
  if (!store(saved.list)) return;
  closeMyProgressionEditor();
  fillGroup();
  // Saved chords take effect at once: the progression starts afresh.
  switchTo(saved.entry.id);
  showEditAction();
}

export function deleteMyProgression() {
  const id = editingId;
  if (!id || !store(withRemoved(myProgressions, id))) return;
  closeMyProgressionEditor();
  if (currentMode === id) switchTo('random');
  fillGroup();
  showEditAction();
}

export function editMyProgression() {
  const entry = findMyProgression(currentMode);
  if (entry) openEditor(entry);
}

/** The mode selector's action: "Add…" opens the editor and leaves the mode as it is. */
export function chooseMode(mode) {
  byId('myProgNotice').hidden = true;
  if (mode === ADD_ENTRY) {
    byId('modeSelect').value = currentMode;
    openEditor(null);
    return;
  }
  doSetMode(mode);
  showEditAction();
}

// A free backup key: an earlier damaged value is never overwritten.
function backupKey() {
  let key = DAMAGED_SETTING;
  for (let n = 2; readSetting(key) !== null; n += 1) key = `${DAMAGED_SETTING}-${n}`;
  return key;
}

/**
 * Reads the stored progressions once at start. A damaged value is moved to a backup key
 * (whatever could still be read stays in use) and reported on the page this once.
 */
export function initMyProgressions() {
  const raw = readSetting(MY_PROGRESSIONS_SETTING);
  const { list, damaged } = decodeMyProgressions(raw);
  if (damaged) {
    const key = backupKey();
    // The stored value is only replaced once its copy is safe.
    if (writeSetting(key, raw)) {
      if (list.length) writeSetting(MY_PROGRESSIONS_SETTING, encodeMyProgressions(list));
      else removeSetting(MY_PROGRESSIONS_SETTING);
      console.warn(`Saved progressions could not be read; the stored value was moved to ${key}`);
    } else {
      console.warn('Saved progressions could not be read, nor set aside');
    }
    byId('myProgNotice').hidden = false;
  }
  setMyProgressions(list);
  byId('myProgEditor').addEventListener('keydown', (event) => {
    if (event.key === 'Escape') closeMyProgressionEditor();
  });
  fillGroup();
}

onLanguageChange(() => {
  byId('myProgGroup').label = t('myProgressions');
  showError(shownError);
});
