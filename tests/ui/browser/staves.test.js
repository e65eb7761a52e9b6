import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { getExpectedMidiNotes } from '../../../ui/theory/chords.js';
import { setUpBrowser } from './harness.js';
import { readStaff } from './staff-reader.js';

let env;
let page;
before(async () => {
  env = await setUpBrowser();
  page = await env.open();
});
after(() => env?.close());

/** "c#/4"-style text of each head: the written letter with the sign drawn beside it. */
const heads = (notes) => notes.flatMap((note) => note.heads.map((h) => (h.accidental ? `${h.written}(${h.accidental})` : h.written)));
const xs = (staff) => [...staff.treble, ...staff.bass].flatMap((note) => note.heads.map((h) => h.x));

describe('target staff', () => {
  // [root, quality, inversion, signature glyphs per staff, treble heads, bass head]
  const cases = [
    ['C', 'maj7', 0, 0, ['c/4', 'e/4', 'g/4', 'b/4'], ['c/3']],
    ['Gb', 'dom7', 0, 6, ['g/4', 'b/4', 'd/5', 'e/5(n)'], ['g/3']],
    ['B', 'dom7', 0, 5, ['b/4', 'd/5', 'f/5', 'a/5(n)'], ['b/3']],
    ['D', 'dom7s9', 0, 2, ['d/4', 'f/4', 'a/4', 'c/5(n)', 'f/5(n)'], ['d/3']],
    ['Db', 'min7', 0, 0, ['c/4(#)', 'e/4', 'g/4(#)', 'b/4'], ['c/3(#)']],
    ['C', 'dom7', 0, 0, ['c/4', 'e/4', 'g/4', 'a/4(#)'], ['c/3']],
    ['G', 'dom7b9', 0, 1, ['g/4', 'b/4', 'd/5', 'f/5(n)', 'g/5(#)'], ['g/3']],
    ['C', 'minmaj7', 0, 3, ['c/4', 'e/4', 'g/4', 'b/4(n)'], ['c/3']],
    ['C', 'maj7', 3, 0, ['b/4', 'c/5', 'e/5', 'g/5'], ['c/3']],
  ];
  for (const [root, quality, inversion, signature, treble, bass] of cases) {
    test(`${root} ${quality} inversion ${inversion}`, async () => {
      await page.evaluate((chord) => renderChord(...chord), [root, quality, inversion]);
      const staff = await readStaff(page, 'output');
      assert.deepEqual([staff.width, staff.height], ['400', '210']);
      assert.deepEqual(staff.signatures, [signature, signature]);
      assert.deepEqual(heads(staff.treble), treble);
      assert.deepEqual(heads(staff.bass), bass);
      // Treble chord and bass note stand at one x (a displaced second sits beside it).
      const x = staff.bass[0].heads[0].x;
      assert.ok(staff.treble[0].heads.some((h) => Math.abs(h.x - x) < 0.01), 'same x');
    });
  }

  test('a wider signature moves the chord right, keeping it centred in the room left', async () => {
    const noteX = async (chord) => {
      await page.evaluate((c) => renderChord(...c), chord);
      return (await readStaff(page, 'output')).bass[0].heads[0].x;
    };
    const plain = await noteX(['C', 'maj7', 0]);
    const sixFlats = await noteX(['Gb', 'maj7', 0]);
    assert.ok(sixFlats > plain + 20, `${sixFlats} vs ${plain}`);
    assert.ok(sixFlats < 370 - 40, 'still inside the staff');
  });
});

describe('redrawing', () => {
  // A chord after another keeps the staves and redraws only the notes, and the signatures when
  // they change; the SVG must be the one a drawing from an empty container gives.
  test('each chord in a sequence is drawn exactly as from scratch', async () => {
    const sequence = [
      ['C', 'maj7', 0], ['C', 'dom7', 0], ['C', 'dom7', 0], ['Db', 'min7', 2],
      ['Gb', 'dom7', 0], ['Gb', 'maj7', 1], ['C', 'maj7', 3],
    ];
    for (const chord of sequence) {
      const [kept, whole] = await page.evaluate((c) => {
        renderChord(...c);
        // The library numbers every element it draws; only the numbers may differ.
        const drawing = () => output.innerHTML.replace(/ id="vf-auto\d+"/g, '');
        const keptSvg = drawing();
        output.replaceChildren();
        renderChord(...c);
        return [keptSvg, drawing()];
      }, chord);
      assert.ok(kept === whole, `${chord.join(' ')} drawn differently after the chord before it`);
      assert.equal((kept.match(/class="vf-stavenote"/g) ?? []).length, 2, chord.join(' '));
    }
  });
});

describe('warm-up', () => {
  test('the chords drawn ahead are drawn off screen, as many as each idle period allows', async () => {
    const result = await page.evaluate(async () => {
      const { warmUpStaffDrawing } = await import('/view/staff.js');
      const shown = output.innerHTML;
      const svgs = document.querySelectorAll('svg').length;
      // Each idle period has room for three chords more after the first.
      let periods = 0;
      const whenIdle = (task) =>
        setTimeout(() => {
          periods += 1;
          let room = 3;
          task({ timeRemaining: () => (room-- > 0 ? 10 : 0) });
        }, 0);
      const chords = [['C', 'maj7', 0], ['Gb', 'dom7', 1], ['A', 'min7', 2], ['Eb', 'maj7', 3], ['B', 'dom7', 0], ['F', 'min7', 1]];
      await warmUpStaffDrawing(chords, whenIdle);
      return { periods, unchanged: output.innerHTML === shown, svgs: document.querySelectorAll('svg').length - svgs };
    });
    assert.deepEqual(result, { periods: 2, unchanged: true, svgs: 0 });
  });
});

describe('live staff', () => {
  // The panel must be visible for its drawing to be measured.
  const hold = async (chord, notes) => {
    await page.evaluate(
      ([c, n]) => {
        _midi.showLiveStaff();
        renderChord(...c);
        for (const note of n) _midi.currentPressedNotes.add(note);
        _midi.renderLiveStaff();
      },
      [chord, notes],
    );
    return readStaff(page, 'liveOutput');
  };

  test('held notes split at 48, spelled under the signature of the chord shown', async () => {
    const cases = [
      // [chord shown, held notes, treble heads, bass heads, signature glyphs]
      [['C', 'maj7', 0], [], [], [], 0],
      [['C', 'maj7', 0], [48, 47], ['c/4'], ['b/3'], 0],
      [['F', 'maj7', 0], [47], [], ['b/3(n)'], 1],
      [['C', 'maj7', 0], [70], ['a/5(#)'], [], 0],
      [['F', 'maj7', 0], [70], ['b/5'], [], 1],
      [['C', 'maj7', 0], [40, 43, 36], [], ['c/3', 'e/3', 'g/3'], 0],
      [['C', 'maj7', 0], [21, 108], ['c/9'], ['a/1'], 0],
    ];
    for (const [chord, notes, treble, bass, signature] of cases) {
      const staff = await hold(chord, notes);
      const label = `${chord.join(' ')} holding ${notes}`;
      assert.deepEqual(heads(staff.treble), treble, label);
      assert.deepEqual(heads(staff.bass), bass, label);
      assert.deepEqual(staff.signatures, [signature, signature], label);
      assert.deepEqual([staff.width, staff.height], ['400', '210'], label);
    }
  });

  test('a correct performance is drawn exactly like the target staff', async () => {
    const chord = ['Bb', 'dom13', 2];
    const live = await hold(chord, [...getExpectedMidiNotes(...chord)]);
    const target = await readStaff(page, 'output');
    assert.deepEqual(heads(live.treble), heads(target.treble));
    assert.deepEqual(heads(live.bass), heads(target.bass));
    assert.deepEqual(xs(live), xs(target));
  });

  test('the first chord shown leaves an empty live staff in its signature', async () => {
    const fresh = await env.open();
    await fresh.evaluate(() => _midi.showLiveStaff());
    const staff = await readStaff(fresh, 'liveOutput');
    assert.deepEqual([staff.treble, staff.bass], [[], []]);
    assert.deepEqual(staff.signatures, [0, 0]);
    await fresh.context().close();
  });
});
