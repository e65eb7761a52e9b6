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
const heads = (notes) =>
  notes.flatMap((note) =>
    note.heads.map((h) => (h.accidental ? `${h.written}(${h.accidental})` : h.written)),
  );
const xs = (staff) =>
  [...staff.treble, ...staff.bass].flatMap((note) => note.heads.map((h) => h.x));

describe('target staff', () => {
  // [root, quality, inversion, signature glyphs per staff, treble heads, bass head]
  const cases = [
    ['C', 'maj7', 0, 0, ['c/4', 'e/4', 'g/4', 'b/4'], ['c/3']],
    ['Gb', 'dom7', 0, 6, ['g/4', 'b/4', 'd/5', 'f/5(b)'], ['g/3']],
    ['B', 'dom7', 0, 5, ['b/4', 'd/5', 'f/5', 'a/5(n)'], ['b/3']],
    ['D', 'dom7s9', 0, 2, ['d/4', 'f/4', 'a/4', 'c/5(n)', 'e/5(#)'], ['d/3']],
    ['Db', 'min7', 0, 0, ['c/4(#)', 'e/4', 'g/4(#)', 'b/4'], ['c/3(#)']],
    ['Gb', 'min7', 0, 0, ['f/4(#)', 'a/4', 'c/5(#)', 'e/5'], ['f/3(#)']],
    ['Bb', 'dim7', 0, 0, ['b/4(b)', 'd/5(b)', 'f/5(b)', 'g/5'], ['b/3(b)']],
    ['C', 'dom7', 0, 0, ['c/4', 'e/4', 'g/4', 'b/4(b)'], ['c/3']],
    ['G', 'dom7b9', 0, 1, ['g/4', 'b/4', 'd/5', 'f/5(n)', 'a/5(b)'], ['g/3']],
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
      assert.ok(
        staff.treble[0].heads.some((h) => Math.abs(h.x - x) < 0.01),
        'same x',
      );
    });
  }

  test('every chord is drawn as the notes it judges, each head with one sign at most', async () => {
    const chords = await page.evaluate(async () => {
      const { QUALITY_IDS, noteCount } = await import('/theory/chords.js');
      const { ROOTS_ARRAY } = await import('/theory/notes.js');
      return ROOTS_ARRAY.flatMap((root) =>
        QUALITY_IDS.flatMap((quality) =>
          Array.from({ length: Math.min(4, noteCount(quality)) }, (_, inversion) => [
            root,
            quality,
            inversion,
          ]),
        ),
      );
    });
    assert.equal(chords.length, 12 * 26 * 4);
    for (const chord of chords) {
      await page.evaluate((c) => renderChord(...c), chord);
      const staff = await readStaff(page, 'output');
      const drawn = [...staff.treble, ...staff.bass].flatMap((note) => note.heads);
      const label = chord.join(' ');
      assert.deepEqual(new Set(drawn.map((h) => h.midi)), getExpectedMidiNotes(...chord), label);
      for (const head of drawn)
        assert.ok(
          head.accidental === null || head.accidental.length === 1,
          `${label}: ${head.accidental}`,
        );
    }
  });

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
      ['C', 'maj7', 0],
      ['C', 'dom7', 0],
      ['C', 'dom7', 0],
      ['Db', 'min7', 2],
      ['Gb', 'dom7', 0],
      ['Gb', 'maj7', 1],
      ['C', 'maj7', 3],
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
      const chords = [
        ['C', 'maj7', 0],
        ['Gb', 'dom7', 1],
        ['A', 'min7', 2],
        ['Eb', 'maj7', 3],
        ['B', 'dom7', 0],
        ['F', 'min7', 1],
      ];
      await warmUpStaffDrawing(chords, whenIdle);
      return {
        periods,
        unchanged: output.innerHTML === shown,
        svgs: document.querySelectorAll('svg').length - svgs,
      };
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
        // A new chord keeps the keys held: these are the only ones down.
        _midi.currentPressedNotes.clear();
        for (const note of n) _midi.currentPressedNotes.add(note);
        _midi.renderLiveStaff();
      },
      [chord, notes],
    );
    return readStaff(page, 'liveOutput');
  };

  test('held notes split at middle C, drawn where they sound; tones of the chord shown written as it writes them', async () => {
    const cases = [
      // [chord shown, held notes, treble heads, bass heads, signature glyphs]
      [['C', 'maj7', 0], [], [], [], 0],
      [['C', 'maj7', 0], [60, 59], ['c/4'], ['b/3'], 0],
      [['F', 'maj7', 0], [59], [], ['b/3(n)'], 1],
      [['C', 'maj7', 0], [70], ['a/4(#)'], [], 0],
      [['F', 'maj7', 0], [70], ['b/4'], [], 1],
      [['C', 'maj7', 0], [52, 55, 48], [], ['c/3', 'e/3', 'g/3'], 0],
      [['C', 'maj7', 0], [21, 108], ['c/8'], ['a/0'], 0],
      // B♭ is the seventh of C7 and of Cmin7, which writes it in its signature.
      [['C', 'dom7', 0], [70, 61], ['c/4(#)', 'b/4(b)'], [], 0],
      [['C', 'min7', 0], [63, 70], ['e/4', 'b/4'], [], 3],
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
