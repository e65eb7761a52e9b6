// Time of one target-staff drawing and one live-staff drawing (six held notes) in
// Chromium, each including the style and layout it forces. Prints median and p99.
// Run: node bench/staff-drawing.mjs [draws]
import { launchBrowser, openPage, startServer } from '../tests/ui/browser/harness.js';
import { summarise } from './stats.mjs';

const draws = Number(process.argv[2] ?? 400);
const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await openPage(browser, server.origin);
  const samples = await page.evaluate(async (count) => {
    const staff = await import('/view/staff.js');
    const chords = [
      ['C', 'maj7', 0],
      ['Gb', 'dom7s9', 1],
      ['B', 'dom13', 3],
      ['Db', 'min7', 2],
    ];
    const time = (draw) => {
      const start = performance.now();
      draw();
      void document.body.offsetHeight; // include the layout the drawing forces
      return performance.now() - start;
    };
    // Warm-up draws (compilation, first layout) are not counted.
    const measure = (draw) => {
      for (let i = 0; i < 30; i += 1) draw(i);
      return Array.from({ length: count }, (_, i) => time(() => draw(i)));
    };
    const target = measure((i) => staff.drawTargetStaff(...chords[i % chords.length]));
    _midi.showLiveStaff();
    const held = [36, 48, 52, 55, 59, 62];
    const live = measure(() => staff.renderLiveStaff('C', held));
    return { target, live };
  }, draws);
  console.log(`staff drawing in Chromium, ${draws} draws each (budget: one 16.7 ms frame)`);
  console.log(`  target staff            ${summarise(samples.target)}`);
  console.log(`  live staff, 6 notes     ${summarise(samples.live)}`);
} finally {
  await browser.close();
  await server.close();
}
