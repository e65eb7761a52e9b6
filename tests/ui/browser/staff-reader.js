// Reads a drawn grand staff back from its SVG: the key-signature glyphs of each staff,
// and every note head as the written key (such as "eb/4") with the accidental drawn
// beside it. Positions are decoded from the geometry the page draws with: treble lines
// from y 55 to 95, bass lines from y 150 to 190, 10 units apart.

const STAVES = Object.freeze({
  // y of the bottom line and the diatonic index written there (e/4 and g/2 in key form).
  treble: { bottomLineY: 95, bottomLineStep: 4 * 7 + 2 },
  bass: { bottomLineY: 190, bottomLineStep: 2 * 7 + 4 },
});
const LETTERS = 'cdefgab';

function inPage({ containerId, staves, letters }) {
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
    const types = new Map(['n', '#', 'b'].map((type, i) => [fingerprint(heads[i].querySelectorAll('path')[1]), type]));
    scratch.remove();
    return types;
  };

  return reference().then((accidentalTypes) => {
    const svg = document.getElementById(containerId).querySelector('svg');
    const signatures = [...svg.querySelectorAll('.vf-keysignature')].map((g) => g.querySelectorAll('path').length);
    const notes = [...svg.querySelectorAll('.vf-stavenote')].map((noteGroup) => {
      const heads = [...noteGroup.querySelectorAll('.vf-notehead')].map((head) => {
        const [glyph, ...signs] = head.querySelectorAll('path');
        const box = glyph.getBBox();
        const centreY = box.y + box.height / 2;
        const staff = centreY < 125 ? 'treble' : 'bass';
        const { bottomLineY, bottomLineStep } = staves[staff];
        const step = bottomLineStep + Math.round((bottomLineY - centreY) / 5);
        const written = `${letters[((step % 7) + 7) % 7]}/${Math.floor(step / 7)}`;
        const accidental = signs.map((path) => accidentalTypes.get(fingerprint(path)) ?? '?').join('') || null;
        return { staff, written, accidental, x: box.x };
      });
      return { staff: heads[0]?.staff, heads };
    });
    return {
      width: svg.getAttribute('width'),
      height: svg.getAttribute('height'),
      signatures,
      treble: notes.filter((n) => n.staff === 'treble'),
      bass: notes.filter((n) => n.staff === 'bass'),
    };
  });
}

/** The staff drawn in `containerId`, decoded. */
export function readStaff(page, containerId) {
  return page.evaluate(inPage, { containerId, staves: STAVES, letters: LETTERS });
}
