// The page inside the real window: the staff is drawn, and the theme and language chosen
// in one run are the ones of the next.
import assert from 'node:assert/strict';
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { profileFor } from './harness.js';

const ARTIFACTS_DIR = fileURLToPath(new URL('../../test-results/', import.meta.url));

const pageState = (app) =>
  app.execute(`
    const svg = document.querySelector('#output svg');
    return {
      staff: svg && [svg.getAttribute('width'), svg.getAttribute('height'), svg.querySelectorAll('.vf-notehead').length],
      theme: document.documentElement.dataset.theme,
      glyph: themeToggle.textContent,
      inversion: chordInversion.textContent,
      next: nextBtnLabel.textContent,
      language: langSelect.value,
      background: getComputedStyle(output).backgroundColor,
    };`);

test('the staff is drawn, and the stored theme and language survive a restart', async (t) => {
  const profile = await profileFor(t);
  // WebKitWebDriver's screenshot waits for a composited frame and never gets one from a view
  // painted directly (the program's default; the window itself paints either way).
  profile.env.KEYVANE_HARDWARE_ACCELERATION = 'always';
  let app = await profile.launch();
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  assert.deepEqual(await pageState(app), {
    staff: ['400', '210', 5],
    theme: 'light',
    glyph: '◑',
    inversion: 'Root Position',
    next: 'Random',
    language: 'en',
    background: 'rgb(255, 255, 255)',
  });

  await app.clickElement(await app.findElement('#themeToggle'));
  await app.execute(`
    langSelect.value = 'ko';
    langSelect.dispatchEvent(new Event('change'));`);
  await new Promise((resolve) => setTimeout(resolve, 500)); // the colours fade over 0.3 s
  await mkdir(ARTIFACTS_DIR, { recursive: true });
  await writeFile(path.join(ARTIFACTS_DIR, 'e2e-window-dark-ko.png'), await app.screenshot());
  await app.quit();

  app = await profile.launch();
  await app.waitFor(() => app.execute('return !!document.querySelector("#output svg")'), Boolean);
  assert.deepEqual(await pageState(app), {
    staff: ['400', '210', 5],
    theme: 'dark',
    glyph: '◐',
    inversion: '기본형',
    next: '랜덤',
    language: 'ko',
    background: 'rgb(26, 26, 26)',
  });
  await app.quit();
});
