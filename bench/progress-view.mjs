// Opening the Progress view in the real program with a record of 100,000 answers over a
// year: the time from the click on "Progress" to the map and both plots drawn (the host's
// two summaries, the map, uPlot loaded the first time and drawn), measured in the page on
// its own clock up to the next frame. The first opening loads uPlot; later ones do not.
// Run under a display: xvfb-run -a node bench/progress-view.mjs [openings]
import { execFile } from 'node:child_process';
import { stat } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { App, makeProfile } from '../tests/e2e/harness.js';

const openings = Number(process.argv[2] ?? 15);
const ANSWERS = 100_000;
const DAYS = 365;
const FILL = fileURLToPath(new URL('../build/practice_fill', import.meta.url));

const profile = await makeProfile();
const record = path.join(profile.env.XDG_DATA_HOME, 'app.keyvane.desktop', 'practice.sqlite3');
await promisify(execFile)(FILL, [record, String(ANSWERS), String(DAYS)]);
const bytes = (await stat(record)).size;

const app = await App.launch(profile);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Click to drawn, in the page: the click runs the view's own opening.
const openOnce = () =>
  app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const observer = new MutationObserver(() => {
      if (progressView.dataset.state !== 'drawn') return;
      observer.disconnect();
      requestAnimationFrame(() => done(performance.now() - started));
    });
    observer.observe(progressView, { attributes: true, attributeFilter: ['data-state'] });
    const started = performance.now();
    progressOpen.click();`);

try {
  await app.waitFor(
    () => app.execute("return !!document.querySelector('#output svg')"),
    Boolean,
    30000,
  );
  const first = await openOnce();
  const cells = await app.execute(
    "return progressMap.querySelectorAll('.progress-cell:not(.unseen)').length",
  );
  const later = [];
  for (let i = 0; i < openings; i += 1) {
    await app.execute('closeProgress()');
    later.push(await openOnce());
  }
  console.log(
    `Progress view with ${ANSWERS.toLocaleString('en')} answers over ${DAYS} days (${cells} chords shown)`,
  );
  console.log(`  first opening (uPlot loaded)            ${first.toFixed(1)} ms`);
  console.log(
    `  later openings, median of ${openings}            ${median(later).toFixed(1)} ms (min ${Math.min(...later).toFixed(1)}, max ${Math.max(...later).toFixed(1)})`,
  );
  console.log(`  record file                             ${(bytes / 1024 / 1024).toFixed(2)} MiB`);
} finally {
  await app.stop();
  await profile.remove();
}
