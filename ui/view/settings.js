// The values the page keeps between runs, in the web view's local storage.

export const LANG_SETTING = 'kv-lang';
// The player's own progressions, a versioned JSON value.
export const MY_PROGRESSIONS_SETTING = 'kv-my-progressions';
// The practice switches, "on" or "off"; off when absent.
export const FOCUS_WEAK_SETTING = 'kv-focus-weak';
export const ADVANCE_ON_CORRECT_SETTING = 'kv-advance-on-correct';
// The piano and "Symbol only": "on" or "off", and the volume 0 to 100.
export const PLAY_EACH_CHORD_SETTING = 'kv-play-each-chord';
export const SYMBOL_ONLY_SETTING = 'kv-symbol-only';
export const PIANO_VOLUME_SETTING = 'kv-piano-volume';
// Whether the player's own keys sound on the piano: "on" or "off".
export const PLAY_SOUND_SETTING = 'kv-play-sound';
// The voicing type (an id of voicings.js, "close" when absent), the judging rule ("exact" or
// "any") and the switches "Rootless allowed" and "Smooth voice leading" ("on" or "off").
export const VOICING_TYPE_SETTING = 'kv-voicing-type';
export const JUDGING_SETTING = 'kv-judging';
export const ROOTLESS_ALLOWED_SETTING = 'kv-rootless-allowed';
export const SMOOTH_VOICE_LEADING_SETTING = 'kv-smooth-voice-leading';
// The key order (an id of key-order.js, "random" when absent) and the count-in before a form
// ("on" or "off"; on when absent).
export const KEY_ORDER_SETTING = 'kv-key-order';
export const COUNT_IN_SETTING = 'kv-count-in';
// Playing without a MIDI keyboard: the on-screen keyboard shown, the computer keyboard as
// piano ("on" or "off").
export const SCREEN_KEYBOARD_SETTING = 'kv-screen-keyboard';
export const TYPING_PIANO_SETTING = 'kv-typing-piano';

export function readSetting(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** False when the value could not be stored (storage unavailable or full). */
export function writeSetting(key, value) {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    // Storage can be unavailable; the choice still applies for this run.
    return false;
  }
}

/**
 * The checkbox `id` as a stored "on"/"off" switch: set from the setting (off when absent),
 * handed to `apply` now and at every change, and stored at every change.
 */
export function installStoredSwitch(id, setting, apply) {
  const box = document.getElementById(id);
  box.checked = readSetting(setting) === 'on';
  apply(box.checked);
  box.addEventListener('change', () => {
    writeSetting(setting, box.checked ? 'on' : 'off');
    apply(box.checked);
  });
}

export function removeSetting(key) {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing to do: a value that cannot be removed cannot be read either.
  }
}
