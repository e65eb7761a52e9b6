import assert from 'node:assert/strict';
import { test } from 'node:test';
import { translate } from '../../../ui/view/i18n.js';
import { LANGS, LANGUAGE_CODES } from '../../../ui/view/languages.js';
import { assertDeepFrozen } from './frozen.js';

test('every language defines the same keys, none of them empty', () => {
  assertDeepFrozen(LANGS, 'LANGS');
  assert.deepEqual(Object.keys(LANGS), LANGUAGE_CODES);
  const englishKeys = Object.keys(LANGS.en).sort();
  for (const code of LANGUAGE_CODES) {
    assert.deepEqual(Object.keys(LANGS[code]).sort(), englishKeys, code);
    for (const [key, text] of Object.entries(LANGS[code])) {
      assert.equal(typeof text, 'string', `${code}.${key}`);
      assert.notEqual(text.trim(), '', `${code}.${key}`);
    }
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
