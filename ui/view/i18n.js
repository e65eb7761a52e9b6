// Interface languages: the lookup `t`, the language change, and rewriting the marked texts.
// A module that writes translated texts of its own registers with onLanguageChange and
// rewrites them itself.

import { LANGS } from './languages.js';
import { LANG_SETTING, readSetting, writeSetting } from './settings.js';

export let currentLang = 'en';

const rewriters = [];
// Ids of marked elements whose owner writes them: their text depends on more than the key.
const ownedIds = new Set();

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

/** `rewrite` runs at every language change; the marked elements named by id are left to it. */
export function onLanguageChange(rewrite, ...ownedElementIds) {
  rewriters.push(rewrite);
  for (const id of ownedElementIds) ownedIds.add(id);
}

export function applyLang() {
  for (const element of document.querySelectorAll('[data-i18n]')) {
    if (!ownedIds.has(element.id)) element.textContent = t(element.dataset.i18n);
  }
  for (const option of document.querySelectorAll('[data-i18n-opt]')) {
    option.textContent = t(option.dataset.i18nOpt);
  }
  for (const rewrite of rewriters) rewrite();
  // An unknown stored code leaves the selector without a selection.
  document.getElementById('langSelect').value = currentLang;
}

export function doSetLang(lang) {
  currentLang = lang;
  writeSetting(LANG_SETTING, lang);
  applyLang();
}
