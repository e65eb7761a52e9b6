// Interface languages: the lookup `t` and rewriting the page's texts.

import { midiConnected } from '../session/midi.js';
import { nextButtonTextKey } from '../session/progression.js';
import { inversionTextKey, lastChordInversion } from '../session/show-chord.js';
import { LANGS } from './languages.js';
import { LANG_SETTING, readSetting, writeSetting } from './settings.js';

export let currentLang = 'en';

function textIn(table, key) {
  return Object.hasOwn(table, key) && table[key] ? table[key] : undefined;
}

/** Text of `key` in `lang`, else in English, else the key itself. */
export function translate(lang, key) {
  const table = Object.hasOwn(LANGS, lang) ? LANGS[lang] : LANGS.en;
  return textIn(table, key) ?? textIn(LANGS.en, key) ?? key;
}

export function t(key) {
  return translate(currentLang, key);
}

/** Reads the stored language once, when the main script starts. */
export function initLang() {
  currentLang = readSetting(LANG_SETTING) || 'en';
}

export function applyLang() {
  for (const element of document.querySelectorAll('[data-i18n]')) {
    // The Next button's label follows the mode, not its markup key.
    const key = element.id === 'nextBtnLabel' ? nextButtonTextKey() : element.dataset.i18n;
    element.textContent = t(key);
  }
  for (const option of document.querySelectorAll('[data-i18n-opt]')) {
    option.textContent = t(option.dataset.i18nOpt);
  }
  document.getElementById('chordInversion').textContent = t(inversionTextKey(lastChordInversion ?? 0));
  // A connected port keeps its own name.
  if (!midiConnected) document.getElementById('midiStatusText').textContent = t('noMidi');
  // An unknown stored code leaves the selector without a selection.
  document.getElementById('langSelect').value = currentLang;
}

export function doSetLang(lang) {
  currentLang = lang;
  writeSetting(LANG_SETTING, lang);
  applyLang();
}
