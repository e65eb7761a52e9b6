import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  decodeMyProgressions,
  encodeMyProgressions,
  withRemoved,
  withSaved,
} from '../../../ui/session/my-progressions.js';

const summary = (list) =>
  list.map(({ id, name, chords, steps }) => [id, name, chords, steps.length]);

function saved(list, draft) {
  const result = withSaved(list, draft);
  assert.ok(result.ok, JSON.stringify(result.error));
  return result.list;
}

test('saving adds under a new id, replaces in place by id, and checks the name', () => {
  let list = saved([], { name: '  Blue   Bossa ', chords: ' iimin7  V7 IMaj7 ' });
  list = saved(list, { name: 'Tune B', chords: 'I6/9' });
  assert.deepEqual(summary(list), [
    ['my-1', 'Blue Bossa', 'iimin7 V7 IMaj7', 3],
    ['my-2', 'Tune B', 'I6/9', 1],
  ]);
  assert.ok(Object.isFrozen(list) && Object.isFrozen(list[0]));

  list = saved(list, { id: 'my-1', name: 'Blue Bossa', chords: 'iim7♭5 V7♭9 imin7' });
  assert.deepEqual(summary(list), [
    ['my-1', 'Blue Bossa', 'iim7♭5 V7♭9 imin7', 3],
    ['my-2', 'Tune B', 'I6/9', 1],
  ]);
  // Ids are never reused while a higher one is taken.
  assert.equal(saved(withRemoved(list, 'my-1'), { name: 'C', chords: 'V7' }).at(-1).id, 'my-3');

  const rejected = [
    [{ name: ' ', chords: 'V7' }, { key: 'noName' }],
    [
      { name: 'x'.repeat(41), chords: 'V7' },
      { key: 'nameTooLong', max: 40 },
    ],
    [
      { name: 'Tune B', chords: 'V7' },
      { key: 'nameTaken', name: 'Tune B' },
    ],
    [
      { name: 'New', chords: 'V7 Imaj13' },
      { key: 'unknownQuality', token: 'maj13', chord: 2 },
    ],
  ];
  for (const [draft, error] of rejected)
    assert.deepEqual(withSaved(list, draft), { ok: false, error }, draft.name);
  // Keeping its own name is no clash; 40 characters (not UTF-16 units) are allowed.
  assert.equal(withSaved(list, { id: 'my-2', name: 'Tune B', chords: 'V7' }).ok, true);
  assert.equal(withSaved(list, { name: '♭'.repeat(40), chords: 'V7' }).ok, true);
});

test('the stored value reads back; what cannot be read is reported as damaged, keeping what can', () => {
  const list = saved(saved([], { name: 'A', chords: 'iimin7 V7 IMaj7' }), {
    name: 'B',
    chords: '♭IIMaj7 I6/9',
  });
  const raw = encodeMyProgressions(list);
  assert.deepEqual(JSON.parse(raw), {
    version: 1,
    progressions: [
      { id: 'my-1', name: 'A', chords: 'iimin7 V7 IMaj7' },
      { id: 'my-2', name: 'B', chords: '♭IIMaj7 I6/9' },
    ],
  });
  const back = decodeMyProgressions(raw);
  assert.equal(back.damaged, false);
  assert.deepEqual(back.list, list);
  assert.deepEqual(decodeMyProgressions(null), { list: [], damaged: false });

  const good = { id: 'my-4', name: 'Good', chords: 'V7' };
  const cases = [
    ['not json', []],
    ['', []],
    ['null', []],
    ['[]', []],
    [JSON.stringify({ version: 2, progressions: [good] }), []],
    [JSON.stringify({ version: 1, progressions: {} }), []],
    [
      JSON.stringify({
        version: 1,
        progressions: [good, { id: 'my-5', name: 'Bad', chords: 'V7 Imaj13' }],
      }),
      ['my-4'],
    ],
    [JSON.stringify({ version: 1, progressions: [good, { ...good, name: 'Same id' }] }), ['my-4']],
    [
      JSON.stringify({
        version: 1,
        progressions: [good, { id: 'my-5', name: 'Good', chords: 'V7' }],
      }),
      ['my-4'],
    ],
    [
      JSON.stringify({
        version: 1,
        progressions: [
          null,
          7,
          { id: '251', name: 'X', chords: 'V7' },
          { id: 'my-0', name: 'X', chords: 'V7' },
          good,
        ],
      }),
      ['my-4'],
    ],
    [
      JSON.stringify({
        version: 1,
        progressions: [
          { id: 'my-6', name: 3, chords: 'V7' },
          { id: 'my-7', name: 'Y', chords: ['V7'] },
        ],
      }),
      [],
    ],
  ];
  for (const [stored, ids] of cases) {
    const read = decodeMyProgressions(stored);
    assert.equal(read.damaged, true, stored);
    assert.deepEqual(
      read.list.map(({ id }) => id),
      ids,
      stored,
    );
  }
});

test('chords with bar lines are stored as written and read back into their bars', () => {
  const list = saved([], { name: 'Turnaround', chords: '  | IΔ7 VI7 |  ii-7 V7 | ' });
  const [entry] = list;
  assert.equal(entry.chords, '| IΔ7 VI7 | ii-7 V7 |');
  assert.deepEqual(
    entry.bars.map((bar) => bar.map(({ label }) => label)),
    [
      ['I', 'VI'],
      ['ii', 'V'],
    ],
  );
  const back = decodeMyProgressions(encodeMyProgressions(list));
  assert.equal(back.damaged, false);
  assert.deepEqual(back.list, list);

  // A list stored before bar lines existed reads as it always did: no bars.
  const old = JSON.stringify({
    version: 1,
    progressions: [{ id: 'my-3', name: 'Old', chords: 'iimin7 V7 IMaj7' }],
  });
  const { list: oldList, damaged } = decodeMyProgressions(old);
  assert.equal(damaged, false);
  assert.deepEqual(summary(oldList), [['my-3', 'Old', 'iimin7 V7 IMaj7', 3]]);
  assert.equal(oldList[0].bars, null);

  const refused = withSaved([], { name: 'Full', chords: 'I7 | ii-7 V7 I7' });
  assert.deepEqual(refused, { ok: false, error: { key: 'barTooFull', bar: 2, max: 2 } });
});
