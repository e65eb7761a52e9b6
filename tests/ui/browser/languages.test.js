import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { VOICING_TYPE_IDS } from '../../../ui/theory/voicings.js';
import { LANGS } from '../../../ui/view/languages.js';
import { setUpBrowser, textOf, withoutWebMidi } from './harness.js';

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

/** Every translated text on the page, keyed by what it is. */
const pageTexts = (page) =>
  page.evaluate(() => ({
    marked: [...document.querySelectorAll('[data-i18n]')].map((e) => [
      e.dataset.i18n,
      e.textContent,
    ]),
    options: [...document.querySelectorAll('[data-i18n-opt]')].map((e) => [
      e.dataset.i18nOpt,
      e.textContent,
    ]),
    inversion: chordInversion.textContent,
    midi: midiStatusText.textContent,
    selected: langSelect.selectedIndex === -1 ? null : langSelect.value,
  }));

// Opened without Web MIDI, the status line reads "MIDI not supported" in English until a
// language change writes the language's no-device text.
const expectedTexts = (
  lang,
  { inversionKey = 'rootPos', selected = lang, midi = 'MIDI not supported' } = {},
) => {
  const table = LANGS[lang] ?? LANGS.en;
  return {
    marked: MARKED_KEYS.map((key) => [key, table[key]]),
    options: [
      // The Progress map's filter, then the sidebar's selectors (order as the page has them).
      ...['allTypes', ...VOICING_TYPE_IDS].map((key) => [key, table[key]]),
      ...VOICING_OPTION_KEYS.map((key) => [key, table[key]]),
      ['randomChords', table.randomChords],
      ['myProgAdd', table.myProgAdd],
      ['judgeExact', table.judgeExact],
      ['judgeAnyVoicing', table.judgeAnyVoicing],
      ['randomKeys', table.randomKeys],
      ...['Random', 'Fixed', 'Fourths', 'ChromaticUp', 'ChromaticDown'].map((order) => [
        `keyOrder${order}`,
        table[`keyOrder${order}`],
      ]),
    ],
    inversion: table[inversionKey],
    midi,
    selected,
  };
};

// The voicing type selector's entries, in document order.
const VOICING_OPTION_KEYS = ['close', 'shell', 'rootlessA', 'rootlessB', 'drop2', 'twoHanded'];

// The marked elements in document order.
const MARKED_KEYS = [
  'leadSheet',
  'offerScreenKeyboard',
  'yourPlaying',
  'clear',
  'progressTitle',
  'progressExport',
  'progressClose',
  'progressSessionOnly',
  'progressEmpty',
  'progressMapTitle',
  'voicingType',
  'progressLegendUnseen',
  'progressLegendWeak',
  'progressLegendKnown',
  'progressAnswersTitle',
  'progressTimesTitle',
  'runsTitle',
  'runsEmpty',
  'keysHelp',
  'keySpace',
  'keyHear',
  'keyTapTempo',
  'keyTypingLower',
  'keyTypingUpper',
  'keyTypingOctave',
  'keyPeek',
  'keyEscape',
  'keyHelp',
  'keyTab',
  'progressClose',
  'metronome',
  'barsPerChord',
  'piano',
  'playEachChord',
  'playSound',
  'symbolOnly',
  'voicingType',
  'filters',
  'keys',
  'all',
  'clear',
  'quality',
  'all',
  'clear',
  'inversions',
  'all',
  'clear',
  'focusWeak',
  'mode',
  'myProgEdit',
  'myProgDamaged',
  'myProgNameLabel',
  'myProgChordsLabel',
  'myProgHint',
  'myProgSave',
  'myProgCancel',
  'myProgDelete',
  'midiInput',
  'screenKeyboard',
  'typingPiano',
  'free',
  'check',
  'judging',
  'rootlessAllowed',
  'advanceOnCorrect',
  'progress',
  'startingKey',
  'keyOrder',
  'countIn',
  'smoothVoiceLeading',
  'random',
  'spaceHint',
  'language',
  'pianoCredit',
];

test('first start is English with the selector on English', async () => {
  const page = await env.open({ initScript: withoutWebMidi });
  assert.deepEqual(await pageTexts(page), expectedTexts('en'));
});

test('choosing a language rewrites the page at once, is stored, and applies at the next start', async () => {
  const page = await env.open({ initScript: withoutWebMidi });
  await page.evaluate(() => renderChord('C', 'maj7', 2));
  await page.selectOption('#langSelect', 'ja');
  assert.equal(await page.evaluate(() => localStorage.getItem('kv-lang')), 'ja');
  assert.deepEqual(
    await pageTexts(page),
    expectedTexts('ja', { inversionKey: 'inv2', midi: LANGS.ja.noMidi }),
  );
  assert.equal(await textOf(page, 'chordName'), 'CMaj7', 'chord names are not translated');
  assert.equal(await page.evaluate(() => hearBtn.title), LANGS.ja.hearChord);
  assert.deepEqual(await page.$$eval('.mode-tab', (tabs) => tabs.map((t) => t.textContent)), [
    'Practice',
    'Quiz ✓',
  ]);

  await page.reload();
  await page.waitForSelector('#output svg');
  assert.deepEqual(await pageTexts(page), expectedTexts('ja'));
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');

  // Texts written later use the new language too.
  await page.selectOption('#langSelect', 'ko');
  await page.evaluate(() => renderChord('D', 'min7', 1));
  assert.equal(await textOf(page, 'chordInversion'), '1번 자리바꿈');
});

test('an unknown stored language reads English and leaves the selector empty', async () => {
  const page = await env.open({ storage: { 'kv-lang': 'xx' }, initScript: withoutWebMidi });
  assert.deepEqual(await pageTexts(page), expectedTexts('xx', { selected: null }));
  assert.equal(
    await page.evaluate(() => localStorage.getItem('kv-lang')),
    'xx',
    'kept until the user picks',
  );
});

test('texts that stay English whatever the language', async () => {
  const page = await env.open({ storage: { 'kv-lang': 'zh' } });
  const fixed = await page.evaluate(() => ({
    bpm: document.querySelector('.bpm-label').textContent,
    bar: barLabel.textContent,
    loading: document.querySelector('#themeToggle').title,
    modeOption: modeSelect.options[1].textContent,
    keyOption: iiViKey.options[2].textContent,
    chip: document.querySelector('.chip[data-value="min7b5"]').textContent,
  }));
  assert.deepEqual(fixed, {
    bpm: 'BPM',
    bar: 'Bar 1/2',
    loading: 'Toggle theme',
    modeOption: 'ii → V → I',
    keyOption: 'D♭',
    chip: 'm7♭5',
  });
});
