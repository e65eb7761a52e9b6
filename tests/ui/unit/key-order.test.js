import { test } from 'node:test';
import assert from 'node:assert/strict';

import { firstKey, KEY_ORDER_IDS, keyAfterPass } from '../../../ui/theory/key-order.js';

// Twelve passes from `key`, the first included.
function passes(order, key, options = {}) {
  const keys = [key];
  while (keys.length < 13) keys.push(keyAfterPass(order, keys.at(-1), options));
  return keys;
}

test('the walking orders go through all twelve keys and back', () => {
  const cases = [
    ['fourths', 'C', 'C F Bb Eb Ab Db Gb B E A D G C'],
    ['chromaticUp', 'A', 'A Bb B C Db D Eb E F Gb G Ab A'],
    ['chromaticDown', 'Db', 'Db C B Bb A Ab G Gb F E Eb D Db'],
  ];
  for (const [order, key, expected] of cases) {
    assert.equal(passes(order, key).join(' '), expected, order);
    // A starting key picked on the way does not bend the walk.
    assert.equal(passes(order, key, { fixedKey: 'E' }).join(' '), expected, order);
  }
});

test('random and fixed orders: a picked key holds, else random draws anew and fixed stays', () => {
  const draws = [0, 0.999, 0.6];
  const random = () => draws.shift();
  assert.equal(keyAfterPass('random', 'C', { fixedKey: 'random', random }), 'C');
  assert.equal(keyAfterPass('random', 'C', { fixedKey: 'random', random }), 'B');
  assert.equal(keyAfterPass('random', 'C', { fixedKey: 'random', random }), 'G');
  const never = () => assert.fail('no draw when a key is picked');
  assert.equal(keyAfterPass('random', 'D', { fixedKey: 'Ab', random: never }), 'Ab');
  assert.equal(keyAfterPass('fixed', 'D', { fixedKey: 'Ab', random: never }), 'Ab');
  assert.equal(keyAfterPass('fixed', 'D', { fixedKey: 'random', random: never }), 'D');
});

test('the first key is the starting key, or drawn when it says random', () => {
  assert.equal(
    firstKey('Gb', () => assert.fail('no draw')),
    'Gb',
  );
  assert.equal(
    firstKey('random', () => 0.25),
    'Eb',
  );
  assert.ok(Object.isFrozen(KEY_ORDER_IDS));
  assert.deepEqual(KEY_ORDER_IDS, ['random', 'fixed', 'fourths', 'chromaticUp', 'chromaticDown']);
});
