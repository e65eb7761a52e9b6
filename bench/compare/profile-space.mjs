// Where the show-chord step's time goes in the real window. The page's clock steps 1 ms in
// WebKit, so each figure is the mean over a batch of 20 chords, and the batches' median and
// spread are printed: the whole step (title, target staff, live staff), the live-staff redraw
// alone, and the style and layout the step leaves for the next frame.
// Run under a display: xvfb-run -a node bench/compare/profile-space.mjs [batches] [executable]
import { App, APP_BINARY, makeProfile } from '../../tests/e2e/harness.js';
import { summarise } from '../stats.mjs';

const batches = Number(process.argv[2] ?? 20);
const binary = process.argv[3] ?? APP_BINARY;
const profile = await makeProfile();
const app = await App.launch(profile, { binary });
try {
  await app.waitFor(
    () => app.execute("return !!document.querySelector('#output svg')"),
    Boolean,
    60000,
  );
  const samples = await app.execute(
    `
    const ROOTS = ['C', 'Db', 'D', 'Eb', 'E', 'F', 'Gb', 'G', 'Ab', 'A', 'Bb', 'B'];
    const QUALITIES = ['maj7', 'min7', 'dom7', 'minmaj7'];
    const BATCH = 20;
    const parts = { whole: [], live: [], layout: [] };
    let n = 0;
    for (let b = 0; b < arguments[0]; b += 1) {
      let whole = 0, layout = 0, live = 0;
      for (let i = 0; i < BATCH; i += 1, n += 1) {
        const t0 = performance.now();
        renderChord(ROOTS[n % 12], QUALITIES[(n * 7) % 4], n % 4);
        const t1 = performance.now();
        document.body.getBoundingClientRect();
        const t2 = performance.now();
        _midi.renderLiveStaff();
        const t3 = performance.now();
        document.body.getBoundingClientRect();
        whole += t1 - t0; layout += t2 - t1; live += t3 - t2;
      }
      parts.whole.push(whole / BATCH); parts.layout.push(layout / BATCH); parts.live.push(live / BATCH);
    }
    return parts;`,
    [batches],
  );
  console.log(`${batches} batches of 20 chords in the real window, per chord:`);
  console.log(`  show-chord step (title + target + live staff)  ${summarise(samples.whole)}`);
  console.log(`  then style + layout                            ${summarise(samples.layout)}`);
  console.log(`  live-staff redraw alone                        ${summarise(samples.live)}`);
} finally {
  await app.stop();
  await profile.remove();
}
