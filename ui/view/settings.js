// The two values the page keeps between runs, in the web view's local storage.

export const LANG_SETTING = 'kv-lang';

export function readSetting(key) {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeSetting(key, value) {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage can be unavailable; the choice still applies for this run.
  }
}
