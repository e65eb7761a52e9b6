// Reads a drawn grand staff back from its SVG: the key-signature glyphs of each staff,
// and every note head as the written key (such as "eb/4") with the accidental drawn
// beside it, and the note number it stands for as a musician reads it: the sign drawn,
// else the signature's (MIDI octaves: c/4 is 60). Positions are decoded from the geometry
// the page draws with: treble lines from y 55 to 95, bass lines from y 150 to 190, 10
// units apart. The end-to-end tests run the same function in the real window.

const STAVES = Object.freeze({
  // y of the bottom line and the diatonic index written there (e/4 and g/2 in key form).
  treble: { bottomLineY: 95, bottomLineStep: 4 * 7 + 2 },
  bass: { bottomLineY: 190, bottomLineStep: 2 * 7 + 4 },
});
const LETTERS = 'cdefgab';

export function inPage({ containerId, staves, letters }) {
  const fingerprint = (path) => path.getAttribute('d').replace(/[^A-Za-z]/g, '');
  // Reference outlines of the three accidentals, drawn by the same library.
  const reference = async () => {
    const VF = await import('/vendor/vexflow.js');
    const scratch = document.createElement('div');
    document.body.append(scratch);
    const renderer = new VF.Renderer(scratch, VF.Renderer.Backends.SVG);
    renderer.resize(200, 120);
    const context = renderer.getContext();
    const stave = new VF.Stave(0, 0, 200).setContext(context);
    const note = new VF.StaveNote({ keys: ['c/4', 'e/4', 'g/4'], duration: 'w' });
    ['n', '#', 'b'].forEach((type, index) => note.addModifier(new VF.Accidental(type), index));
    VF.Formatter.FormatAndDraw(context, stave, [note]);
    const heads = scratch.querySelectorAll('.vf-notehead');
    const types = new Map(
      ['n', '#', 'b'].map((type, i) => [fingerprint(heads[i].querySelectorAll('path')[1]), type]),
    );
    scratch.remove();
    return types;
  };

  window.__accidentalTypes ??= reference();
  return window.__accidentalTypes.then((accidentalTypes) => {
    const svg = document.getElementById(containerId).querySelector('svg');
    const signatureGroups = [...svg.querySelectorAll('.vf-keysignature')];
    const signatures = signatureGroups.map((g) => g.querySelectorAll('path').length);
    // The letters the (treble) signature alters, in the order signatures are written.
    const firstSign = signatureGroups[0]?.querySelector('path');
    const signatureSign = firstSign ? accidentalTypes.get(fingerprint(firstSign)) : null;
    const altered = (signatureSign === '#' ? 'fcgdaeb' : 'beadgcf').slice(0, signatures[0] ?? 0);
    const SHIFT = { n: 0, '#': 1, b: -1 };
    const PITCH = { c: 0, d: 2, e: 4, f: 5, g: 7, a: 9, b: 11 };
    const sounding = (written, accidental) => {
      const [letter, octave] = written.split('/');
      const sign = accidental ?? (altered.includes(letter) ? signatureSign : 'n');
      return PITCH[letter] + SHIFT[sign] + 12 * (Number(octave) + 1);
    };
    const notes = [...svg.querySelectorAll('.vf-stavenote')].map((noteGroup) => {
      const heads = [...noteGroup.querySelectorAll('.vf-notehead')].map((head) => {
        const [glyph, ...signs] = head.querySelectorAll('path');
        const box = glyph.getBBox();
        const centreY = box.y + box.height / 2;
        const staff = centreY < 125 ? 'treble' : 'bass';
        const { bottomLineY, bottomLineStep } = staves[staff];
        const step = bottomLineStep + Math.round((bottomLineY - centreY) / 5);
        const written = `${letters[((step % 7) + 7) % 7]}/${Math.floor(step / 7)}`;
        const accidental =
          signs.map((path) => accidentalTypes.get(fingerprint(path)) ?? '?').join('') || null;
        return { staff, written, accidental, x: box.x, midi: sounding(written, accidental) };
      });
      return { staff: heads[0]?.staff, heads };
    });
    return {
      width: svg.getAttribute('width'),
      height: svg.getAttribute('height'),
      signatures,
      signatureSign,
      treble: notes.filter((n) => n.staff === 'treble'),
      bass: notes.filter((n) => n.staff === 'bass'),
    };
  });
}

export const READER_ARGUMENTS = Object.freeze({ staves: STAVES, letters: LETTERS });

/** The staff drawn in `containerId`, decoded. */
export function readStaff(page, containerId) {
  return page.evaluate(inPage, { containerId, ...READER_ARGUMENTS });
}
