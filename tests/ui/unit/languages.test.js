import assert from 'node:assert/strict';
import { test } from 'node:test';
import { translate } from '../../../ui/view/i18n.js';
import { LANGS, LANGUAGE_CODES } from '../../../ui/view/languages.js';

test('every language defines the same 35 keys, none of them empty', () => {
  assert.deepEqual(Object.keys(LANGS), LANGUAGE_CODES);
  const englishKeys = Object.keys(LANGS.en).sort();
  assert.equal(englishKeys.length, 35);
  for (const code of LANGUAGE_CODES) {
    assert.deepEqual(Object.keys(LANGS[code]).sort(), englishKeys, code);
    for (const [key, text] of Object.entries(LANGS[code])) {
      assert.equal(typeof text, 'string', `${code}.${key}`);
      assert.notEqual(text.trim(), '', `${code}.${key}`);
    }
    assert.ok(Object.isFrozen(LANGS[code]));
  }
});

test('lookup falls back to English, then to the key itself', () => {
  const cases = [
    ['ja', 'next', '次へ'],
    ['ko', 'inv2', '2번 자리바꿈'],
    ['zh', 'free', 'Practice'], // the tabs keep their English names
    ['ja', 'check', 'Quiz ✓'],
    ['fr', 'next', 'Next'], // unknown language: English
    ['', 'rootPos', 'Root Position'],
    ['constructor', 'random', 'Random'], // an altered stored value is just unknown
    ['ko', 'noSuchKey', 'noSuchKey'],
    ['en', 'toString', 'toString'], // inherited names are not texts
  ];
  for (const [lang, key, expected] of cases) {
    assert.equal(translate(lang, key), expected, `${lang}/${key}`);
  }
});
