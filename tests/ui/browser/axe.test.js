// An automated accessibility audit (axe-core) over the page in both themes and every
// language, as it starts and with each of its overlays open: any serious or critical
// finding fails.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { after, before, test } from 'node:test';
import { setUpBrowser, transitionsEnded } from './harness.js';

const AXE_SCRIPT = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

let env;
before(async () => {
  env = await setUpBrowser();
});
after(() => env?.close());

// Each state the page is audited in: how to reach it from the page as it starts.
const STATES = Object.freeze({
  'as it starts': async () => {},
  'with the Progress view open': async (page) => {
    await page.evaluate(() => openProgress());
    await page.waitForFunction(() => progressView.dataset.state === 'drawn');
  },
  'with a run through a form summarised and listed': async (page) => {
    await page.evaluate(async () => {
      setCheckMode('check');
      const run = await import('/session/form-run.js');
      run.formPassStarted({ form: 'jazzBlues', key: 'Bb', name: 'Jazz blues' });
      renderChord('Bb', 'dom7', 0);
      run.formChordShown(0, { root: 'Bb', quality: 'dom7', inversion: 0, voicing: 'close' });
      (await import('/session/quiz.js')).showCheckResult(true, 80);
      run.formPassEnded();
      openProgress();
    });
    await page.waitForFunction(() => progressView.dataset.state === 'drawn');
  },
  'with the update dialog open': (page) =>
    page.evaluate(async () => {
      const { showUpdateDialog } = await import('/view/update-dialog.js');
      showUpdateDialog({
        version: '0.2.0',
        body: 'Faster staves',
        downloadAndInstall: () => new Promise(() => {}),
      });
    }),
  'with the progression editor open': (page) => page.evaluate(() => setMode('my-add')),
  'with the keys help open': (page) => page.evaluate(() => showKeysHelp()),
  // A keyboard connected: the live staff shows.
  'with the live staff shown': async (page) => {
    await page.evaluate(async () =>
      (await import('/session/held-notes.js')).wantLiveStaff('midi', true),
    );
    await transitionsEnded(page);
  },
  // The live staff comes with the keyboard, and fades in.
  'with the on-screen keyboard shown, a key latched': async (page) => {
    await page.evaluate(() => {
      offerScreenKeyboard();
      document.activeElement.click();
    });
    await transitionsEnded(page);
  },
});

/** Serious and critical findings, one line each: rule, impact, and the elements. */
async function audit(page) {
  await page.addScriptTag({ path: AXE_SCRIPT });
  // The footer's "Keyvane" beside the logo is a logotype, which has no contrast minimum; it is
  // hidden from assistive technology and faint by design.
  const { violations } = await page.evaluate(() =>
    window.axe.run({ exclude: [['footer']] }, { resultTypes: ['violations'] }),
  );
  return violations
    .filter(({ impact }) => impact === 'serious' || impact === 'critical')
    .map(
      ({ id, impact, nodes }) =>
        `${id} (${impact}): ${nodes.map((node) => node.target.join(' ')).join(', ')}`,
    );
}

for (const theme of ['light', 'dark']) {
  for (const lang of ['en', 'ko', 'ja', 'zh']) {
    test(`no serious finding in the ${theme} theme in "${lang}"`, async () => {
      const findings = [];
      for (const [state, reach] of Object.entries(STATES)) {
        const page = await env.open({ storage: { 'kv-theme': theme, 'kv-lang': lang } });
        // Colours fade in over 0.3 s; the audit reads them as they are shown.
        await reach(page);
        await transitionsEnded(page);
        findings.push(...(await audit(page)).map((finding) => `${state}: ${finding}`));
        await page.context().close();
      }
      assert.deepEqual(findings, []);
    });
  }
}

test('the audit finds a fault when there is one', async () => {
  const page = await env.open();
  await page.evaluate(() => {
    document.getElementById('playBtn').removeAttribute('aria-label');
    document.getElementById('playBtn').textContent = '';
  });
  const findings = await audit(page);
  assert.ok(
    findings.some((finding) => finding.startsWith('button-name (critical)')),
    findings.join('\n'),
  );
  await page.context().close();
});
