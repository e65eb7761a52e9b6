// Updates in the real program: a build whose updater points at a loopback HTTPS server with
// its own CA and signing key. The dialog appears only for a newer version with this
// platform's entry; a failed download offers a retry and says why; a download signed by
// another key, or for another version, changes nothing; a program that merely inherited
// another AppImage's environment never replaces it; a good download replaces the stand-in
// AppImage, starts the new one with the program's arguments, and the program ends with 0.
import assert from 'node:assert/strict';
import {
  chmod,
  copyFile,
  link,
  lstat,
  mkdir,
  readFile,
  readdir,
  stat,
  symlink,
  writeFile,
} from 'node:fs/promises';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';

import { profileFor } from './harness.js';
import {
  UpdateServer,
  buildUpdateTestProgram,
  compileStandIn,
  makeSigningKey,
  makeTestPki,
  makeWorkFolder,
} from './update-fixtures.js';

describe('updates', () => {
  let work;
  let server;
  let maker;
  let other;
  let binary;
  let oldImage;
  let newImage;
  let record;

  before(async () => {
    work = await makeWorkFolder();
    const pki = await makeTestPki(work);
    server = await UpdateServer.start(pki.server);
    maker = await makeSigningKey(work, 'maker');
    other = await makeSigningKey(work, 'other');
    record = work.file('started.txt');
    oldImage = await compileStandIn(work, 'old', record);
    newImage = await compileStandIn(work, 'new', record);
    binary = await buildUpdateTestProgram({
      endpoints: [server.url('/update.json')],
      publicKey: maker.publicKey,
      caFile: pki.caFile,
    });
  });

  after(async () => {
    await server?.stop();
    await work?.remove();
  });

  const manifest = ({
    version = '0.2.0',
    notes,
    key = 'linux-x86_64-appimage',
    signature = 'c2ln',
  } = {}) =>
    JSON.stringify({
      version,
      ...(notes === undefined ? {} : { notes }),
      pub_date: '2024-05-01T08:00:00Z',
      platforms: { [key]: { url: server.url('/Keyvane.AppImage'), signature } },
    });

  // A profile whose program runs from a stand-in AppImage the way an AppImage's runtime runs
  // it: a launcher that sets APPIMAGE to itself and APPDIR to its own folder, and executes the
  // program inside that folder. The launcher is reached through a link elsewhere, and the
  // program has a temporary folder of its own. A wrapper records the arguments and the exit
  // status. With `inherited`, the program is an installation of its own started by another
  // AppImage program: it inherits that program's APPIMAGE and APPDIR and is not inside.
  async function launch(t, { inherited = false } = {}) {
    const profile = await profileFor(t);
    const imageDir = path.join(profile.root, 'apps');
    const tmp = path.join(profile.root, 'tmp');
    const links = path.join(profile.root, 'links');
    await Promise.all([mkdir(imageDir), mkdir(tmp), mkdir(links)]);
    const image = path.join(imageDir, 'Keyvane.AppImage');
    const program = path.join(imageDir, 'keyvane');
    await link(binary, program).catch(() => copyFile(binary, program));
    await writeFile(
      image,
      `#!/bin/sh
APPIMAGE="$0"
APPDIR="$(dirname "$(readlink -f "$0")")"
export APPIMAGE APPDIR
exec "$APPDIR/keyvane" "$@"
`,
    );
    await chmod(image, 0o755);
    const imageLink = path.join(links, 'Keyvane-latest.AppImage');
    await symlink(image, imageLink);
    if (inherited) {
      // The other program's file is the stand-in compiled as "old"; its mount holds nothing of ours.
      await copyFile(oldImage, image);
      Object.assign(profile.env, { APPIMAGE: image, APPDIR: imageDir });
    }
    const wrapper = path.join(profile.root, 'keyvane-wrapper');
    const exitFile = path.join(profile.root, 'exit-status');
    const argsFile = path.join(profile.root, 'arguments');
    // Two arguments of the wrapper's own, one with a space, beside whatever the driver passes.
    await writeFile(
      wrapper,
      `#!/bin/sh
for argument in "$@" --practice 'two words'; do printf '%s|' "$argument"; done > '${argsFile}'
'${inherited ? binary : imageLink}' "$@" --practice 'two words'
echo $? > '${exitFile}'
`,
    );
    await chmod(wrapper, 0o755);
    Object.assign(profile.env, { TMPDIR: tmp });
    const app = await profile.launch({ binary: wrapper });
    await app.waitFor(() => app.text('#chordName'), Boolean);
    return {
      app,
      image,
      imageLink,
      imageDir,
      tmp,
      exitStatus: () =>
        readFile(exitFile, 'utf8').then(
          (text) => text.trim(),
          () => null,
        ),
      argumentsLine: () => readFile(argsFile, 'utf8'),
    };
  }

  const checked = () => server.requests.some((request) => request.url === '/update.json');
  async function waitForCheck(app) {
    const seen = await app.waitFor(async () => checked(), Boolean);
    assert.ok(seen, 'the program asked for the manifest');
    // The answer has had time to reach the page.
    await sleep(500);
  }
  const dialog = (app) =>
    app.execute(`
    const overlay = document.querySelector('.update-overlay');
    return overlay && {
      version: overlay.querySelector('.update-version').textContent,
      notes: overlay.querySelector('.update-notes').innerText,
      now: [updateNow.textContent, updateNow.disabled],
      later: [updateLater.textContent, updateLater.disabled],
    };`);
  const checkAgain = (app) =>
    app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.keyvaneHost.updater.check().then(
      (update) => done({ ok: update && { version: update.version, rid: update.rid } }),
      (error) => done({ err: String(error) }));`);
  const click = async (app, selector) => app.clickElement(await app.findElement(selector));

  test('a newer version opens the dialog with its version and notes; Later closes it', async (t) => {
    server.requests.length = 0;
    server.route('/update.json', {
      body: manifest({ version: 'v0.2.0', notes: 'Faster staves\nQuiz <fixes>' }),
    });
    const { app } = await launch(t);
    const shown = await app.waitFor(() => dialog(app), Boolean);
    assert.deepEqual(shown, {
      version: 'v0.2.0',
      notes: 'Faster staves\nQuiz <fixes>',
      now: ['Update Now', false],
      later: ['Later', false],
    });
    const [request] = server.requests;
    assert.equal(request.headers.accept, 'application/json');
    assert.equal(request.headers['user-agent'], 'Keyvane/0.1.1');
    await click(app, '#updateLater');
    assert.equal(await dialog(app), null);
  });

  test('an equal version shows nothing; nor do a 204 or a manifest without this platform', async (t) => {
    server.requests.length = 0;
    server.route('/update.json', { body: manifest({ version: '0.1.1' }) });
    const { app } = await launch(t);
    await waitForCheck(app);
    assert.equal(await dialog(app), null);
    // The page shows nothing for null and only logs a rejection (browser tests); here, what
    // the real host answers for each.
    const cases = [
      { answer: { body: manifest({ version: '0.1.1' }) }, again: { ok: null } },
      { answer: { status: 204 }, again: { ok: null } },
      {
        answer: { body: manifest({ version: '0.0.9', key: 'windows-x86_64-nsis' }) },
        again: {
          err:
            'None of the fallback platforms `["linux-x86_64-appimage", "linux-x86_64"]` were ' +
            'found in the response `platforms` object',
        },
      },
      {
        answer: { body: manifest({ version: '0.3.0' }) },
        again: { ok: { version: '0.3.0', rid: 1 } },
      },
    ];
    for (const { answer, again } of cases) {
      server.route('/update.json', answer);
      assert.deepEqual(await checkAgain(app), again, JSON.stringify(answer));
    }
  });

  const failureReason = (app) =>
    app.execute(`
    const reason = document.querySelector('.update-reason');
    return reason && !reason.hidden ? reason.textContent : null;`);
  // Calls downloadAndInstall on a fresh handle, as the dialog would; answers its rejection.
  const installAgain = (app) =>
    app.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.keyvaneHost.updater.check()
      .then((update) => update.downloadAndInstall())
      .then(() => done({ ok: true }), (error) => done({ err: String(error) }));`);

  test('a download signed by another key, or for another version, fails with its reason and writes nothing', async (t) => {
    const signature = await other.sign(newImage, { version: '0.2.0' });
    server.route('/update.json', { body: manifest({ signature }) });
    server.route('/Keyvane.AppImage', { body: await readFile(newImage) });
    const run = await launch(t);
    const launcher = await readFile(run.image);
    await run.app.waitFor(() => dialog(run.app), Boolean);
    await click(run.app, '#updateNow');
    const failed = await run.app.waitFor(
      () => dialog(run.app),
      (d) => d?.now[0] === 'Failed — retry',
    );
    assert.deepEqual(failed.now, ['Failed — retry', false]);
    assert.deepEqual(failed.later, ['Later', false]);
    assert.equal(
      await failureReason(run.app),
      'The update failed: The signature was created with a different key than the one provided',
    );

    // The maker's own signature of the file, made for 0.1.0, offered as 0.2.0: a downgrade.
    const older = await maker.sign(newImage, { version: '0.1.0' });
    server.route('/update.json', { body: manifest({ signature: older }) });
    assert.deepEqual(await installAgain(run.app), {
      err: "The update's signature is for version 0.1.0, not 0.2.0",
    });

    assert.deepEqual(await readFile(run.image), launcher);
    assert.deepEqual((await readdir(run.imageDir)).sort(), ['Keyvane.AppImage', 'keyvane']);
    assert.deepEqual(
      (await readdir(run.tmp)).filter((name) => name.startsWith('Keyvane')),
      [],
    );
    assert.equal(await readFile(record, 'utf8').catch(() => ''), '');
  });

  test('started by another AppImage program, it offers no install and never touches that program', async (t) => {
    const signature = await maker.sign(newImage, { version: '0.2.0' });
    server.route('/update.json', { body: manifest({ signature, notes: 'Faster staves' }) });
    server.route('/Keyvane.AppImage', { body: await readFile(newImage) });
    server.requests.length = 0;
    const run = await launch(t, { inherited: true });
    const shown = await run.app.waitFor(
      () =>
        run.app.execute(`
      const overlay = document.querySelector('.update-overlay');
      return overlay && {
        version: overlay.querySelector('.update-version').textContent,
        line: overlay.querySelector('.update-package-manager')?.textContent,
        buttons: [...overlay.querySelectorAll('button')].map((button) => button.textContent),
      };`),
      Boolean,
    );
    assert.deepEqual(shown, {
      version: 'v0.2.0',
      line: 'Update Keyvane with your package manager',
      buttons: ['Later'],
    });
    // Asked directly, the host refuses before downloading anything.
    assert.deepEqual(await installAgain(run.app), {
      err:
        'Keyvane updates itself only when run as an AppImage; this installation is updated by ' +
        'its package manager',
    });
    assert.equal(
      server.requests.some((request) => request.url === '/Keyvane.AppImage'),
      false,
    );
    assert.deepEqual(await readFile(run.image), await readFile(oldImage));
    assert.equal(await readFile(record, 'utf8').catch(() => ''), '');
    await click(run.app, '#updateLater');
    assert.equal(await run.exitStatus(), null, 'still running');
  });

  test('a 404 offers a retry; the retry replaces the AppImage, starts it and ends the program', async (t) => {
    const signature = await maker.sign(newImage, { version: '0.2.0' });
    server.route('/update.json', { body: manifest({ signature }) });
    server.route('/Keyvane.AppImage', { status: 404 });
    const run = await launch(t);
    await run.app.waitFor(() => dialog(run.app), Boolean);
    await click(run.app, '#updateNow');
    const failed = await run.app.waitFor(
      () => dialog(run.app),
      (d) => d?.now[0] === 'Failed — retry',
    );
    assert.deepEqual(failed.later, ['Later', false]);
    assert.equal(
      await failureReason(run.app),
      'The update failed: `Download request failed with status: 404 Not Found`',
    );
    const launcher = await readFile(run.image);

    server.requests.length = 0;
    server.route('/Keyvane.AppImage', { body: await readFile(newImage) });
    await click(run.app, '#updateNow');
    const status = await run.app.waitFor(
      () => run.exitStatus(),
      (s) => s !== null,
      20000,
    );
    assert.equal(status, '0');
    const download = server.requests.find((request) => request.url === '/Keyvane.AppImage');
    assert.equal(download.headers.accept, 'application/octet-stream');
    assert.notDeepEqual(launcher, await readFile(newImage));
    assert.deepEqual(await readFile(run.image), await readFile(newImage));
    assert.equal((await stat(run.image)).mode & 0o777, 0o755);
    // The program was started through a link: the file it names was replaced, the link kept.
    assert.ok((await lstat(run.imageLink)).isSymbolicLink());
    assert.deepEqual((await readdir(run.imageDir)).sort(), ['Keyvane.AppImage', 'keyvane']);
    // The new one ran, with the arguments the program was started with.
    const started = await run.app.waitFor(() => readFile(record, 'utf8'), Boolean);
    const args = (await run.argumentsLine()).split('|').slice(0, -1);
    assert.deepEqual(args.slice(-2), ['--practice', 'two words']);
    assert.equal(started, `${['new', ...args].join('|')}\n`);
  });
});
