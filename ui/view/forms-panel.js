// The controls of keys in an order and of forms in time: the key order (stored), the starting
// key taken at the next pass, the count-in switch (on until switched off), the translated
// label of the Forms group, and T for tap tempo.

import { setCountIn } from '../session/form-timing.js';
import { doPickStartingKey, doSetKeyOrder } from '../session/progression.js';
import { TapTempo } from '../session/tap-tempo.js';
import { typingTakes } from '../session/typing-piano.js';
import { KEY_ORDER_IDS } from '../theory/key-order.js';
import { announce } from './access.js';
import { onLanguageChange, t } from './i18n.js';
import { COUNT_IN_SETTING, KEY_ORDER_SETTING, readSetting, writeSetting } from './settings.js';
import { typesText } from './space-key.js';

const byId = (id) => document.getElementById(id);

function installKeyOrder() {
  const select = byId('keyOrder');
  const stored = readSetting(KEY_ORDER_SETTING);
  select.value = KEY_ORDER_IDS.includes(stored) ? stored : 'random';
  doSetKeyOrder(select.value);
  select.addEventListener('change', () => {
    writeSetting(KEY_ORDER_SETTING, select.value);
    doSetKeyOrder(select.value);
  });
}

// On at first start: a form is played from a bar of clicks unless the player says otherwise.
function installCountIn() {
  const box = byId('countIn');
  box.checked = readSetting(COUNT_IN_SETTING) !== 'off';
  setCountIn(box.checked);
  box.addEventListener('change', () => {
    writeSetting(COUNT_IN_SETTING, box.checked ? 'on' : 'off');
    setCountIn(box.checked);
  });
}

const tapper = new TapTempo();

/**
 * T, pressed four times in time, sets the tempo slider as if it had been moved; Shift+T while
 * the computer keyboard plays notes, T being one of its keys.
 */
function installTapKey() {
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'KeyT' || event.repeat || typesText(event.target)) return;
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (typingTakes('KeyT') && !event.shiftKey) return;
    const bpm = tapper.tap(performance.now());
    if (bpm === null) return;
    const slider = byId('bpmSlider');
    slider.value = String(bpm);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    announce(t('tempoTapped').replace('{bpm}', String(bpm)));
  });
}

export function installFormControls() {
  installKeyOrder();
  installCountIn();
  byId('iiViKey').addEventListener('change', (event) => doPickStartingKey(event.target.value));
  installTapKey();
}

onLanguageChange(() => {
  byId('formsGroup').label = t('forms');
});
