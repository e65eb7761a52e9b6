// The Debian package on this machine: installed with dpkg (its dependencies from apt), its
// files validated, the installed program run, and the package removed again without a file
// left behind. Needs root (or sudo without a password); the other test layers never see
// /usr/bin/keyvane, since they start build/keyvane by its path and this runs after them.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { readdir, stat } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { App, makeProfile } from '../e2e/harness.js';

const run = promisify(execFile);
const REPO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD_DIR = path.join(REPO_ROOT, 'build');

const cache = readFileSync(path.join(BUILD_DIR, 'CMakeCache.txt'), 'utf8');
const VERSION = cache.match(/^CMAKE_PROJECT_VERSION:STATIC=(.+)$/m)[1];
const DEB = path.join(BUILD_DIR, `keyvane_${VERSION}_amd64.deb`);
const APPLICATION_ID = 'app.keyvane.desktop';
const METAINFO = `/usr/share/metainfo/${APPLICATION_ID}.metainfo.xml`;
const DESKTOP_ENTRY = '/usr/share/applications/keyvane.desktop';
const MAN_PAGE = '/usr/share/man/man1/keyvane.1.gz';
const ICON_SIZES = [16, 32, 48, 64, 128, 256];

const isRoot = process.getuid() === 0;
const canSudo =
  isRoot ||
  (await run('sudo', ['-n', 'true']).then(
    () => true,
    () => false,
  ));

function asRoot(command, args, options = {}) {
  const env = { ...process.env, DEBIAN_FRONTEND: 'noninteractive' };
  return isRoot
    ? run(command, args, { env, ...options })
    : run('sudo', ['-n', '-E', command, ...args], { env, ...options });
}

async function installedStatus() {
  const { stdout } = await run('dpkg-query', ['-W', '-f=${Status}', 'keyvane']).catch(() => ({
    stdout: '',
  }));
  return stdout;
}

const alreadyInstalled = canSudo && (await installedStatus()).includes(' installed');
const skip = !canSudo
  ? 'needs root or sudo without a password'
  : alreadyInstalled && 'a keyvane package is installed on this machine; not replacing it';

// What the installed package owns, read while it is installed.
let ownedPaths = [];
let installedHere = false;

before(async () => {
  if (skip) return;
  assert.ok(existsSync(DEB), `${DEB} (make package)`);
  try {
    await asRoot('dpkg', ['-i', DEB]);
  } catch {
    // Dependencies missing on this machine: apt brings them and finishes the configuration.
    await asRoot('apt-get', ['install', '-f', '-y', '-q', '--no-install-recommends']);
  }
  installedHere = true;
  const { stdout } = await run('dpkg', ['-L', 'keyvane']);
  ownedPaths = stdout.split('\n').filter((line) => line.startsWith('/'));
});

// Whatever happens, the machine is left without the package.
after(async () => {
  if (installedHere && (await installedStatus()).includes(' installed'))
    await asRoot('dpkg', ['-r', 'keyvane']);
});

test(
  'the package: name, version, architecture, dependencies and only files under /usr',
  { skip },
  async () => {
    const fields = (
      await run('dpkg-deb', [
        '-f',
        DEB,
        'Package',
        'Version',
        'Architecture',
        'Depends',
        'Maintainer',
      ])
    ).stdout;
    assert.match(fields, /^Package: keyvane$/m);
    assert.match(fields, new RegExp(`^Version: ${VERSION.replaceAll('.', '\\.')}$`, 'm'));
    assert.match(fields, /^Architecture: amd64$/m);
    for (const library of ['libwebkit2gtk-4.1-0', 'libgtk-3-0', 'libbrotli1', 'libc6']) {
      assert.match(fields, new RegExp(`^Depends: .*\\b${library}\\b`, 'm'), library);
    }
    const listing = (await run('dpkg-deb', ['-c', DEB])).stdout.trim().split('\n');
    for (const line of listing) {
      const [mode, owner, , , , file] = line.split(/\s+/);
      assert.equal(owner, 'root/root', line);
      const allowed =
        ['./usr/', './usr/share/'].includes(file) ||
        /^\.\/usr\/(bin|share\/(applications|icons|man|metainfo|doc))\//.test(file);
      assert.ok(allowed, line);
      if (file === './usr/bin/keyvane') assert.equal(mode, '-rwxr-xr-x');
    }
    assert.equal(await installedStatus(), 'install ok installed');
  },
);

test(
  'the installed files: desktop entry, AppStream entry, manual page and icons',
  { skip },
  async () => {
    const expected = [
      '/usr/bin/keyvane',
      DESKTOP_ENTRY,
      METAINFO,
      MAN_PAGE,
      '/usr/share/icons/hicolor/scalable/apps/keyvane.svg',
      ...ICON_SIZES.map((size) => `/usr/share/icons/hicolor/${size}x${size}/apps/keyvane.png`),
    ];
    for (const file of expected) assert.ok(ownedPaths.includes(file), `${file} is installed`);

    // The validators answer non-zero on any error or warning.
    await run('desktop-file-validate', [DESKTOP_ENTRY]);
    const entry = readFileSync(DESKTOP_ENTRY, 'utf8');
    assert.match(entry, /^Exec=keyvane$/m);
    assert.match(entry, /^Icon=keyvane$/m);
    await run('appstreamcli', ['validate', '--no-net', METAINFO]);
    const metainfo = readFileSync(METAINFO, 'utf8');
    assert.match(metainfo, new RegExp(`<id>${APPLICATION_ID}</id>`));
    assert.match(metainfo, /<launchable type="desktop-id">keyvane\.desktop<\/launchable>/);
    assert.match(
      metainfo,
      new RegExp(`<release version="${VERSION}" date="\\d{4}-\\d\\d-\\d\\d"/>`),
    );
    assert.match(metainfo, /<content_rating type="oars-1\.1"\/>/);
    assert.match(
      metainfo,
      /<screenshot type="default">[\s\S]*<image[^>]*>https:\/\/[^<]+\.png<\/image>/,
    );
    for (const element of ['name', 'summary', 'description'])
      assert.match(metainfo, new RegExp(`<${element}>`), element);

    // The manual page renders without a single groff warning.
    const { stderr: manWarnings } = await run('sh', [
      '-c',
      `zcat ${MAN_PAGE} | groff -man -Tutf8 -ww -z`,
    ]);
    assert.equal(manWarnings, '');
    const { stdout: manText } = await run('sh', [
      '-c',
      `zcat ${MAN_PAGE} | groff -man -Tutf8 -P-c -P-b -P-u`,
    ]);
    assert.match(manText, /--version/);
    assert.match(manText, new RegExp(`Keyvane ${VERSION.replaceAll('.', '\\.')}`));

    // Each PNG icon is as large as the folder it sits in says.
    for (const size of ICON_SIZES) {
      const png = readFileSync(`/usr/share/icons/hicolor/${size}x${size}/apps/keyvane.png`);
      assert.equal(png.subarray(1, 4).toString(), 'PNG');
      assert.deepEqual(
        [png.readUInt32BE(16), png.readUInt32BE(20)],
        [size, size],
        `${size}x${size}`,
      );
    }
  },
);

test(
  'the installed program answers --version and --help, and opens its window',
  { skip },
  async (t) => {
    const env = { PATH: '/usr/bin:/bin' };
    assert.equal((await run('keyvane', ['--version'], { env })).stdout, `Keyvane ${VERSION}\n`);
    assert.match(
      (await run('/usr/bin/keyvane', ['--help'])).stdout,
      /^Usage: keyvane \[--version \| --help\]\n/,
    );

    const profile = await makeProfile();
    t.after(() => profile.remove());
    const app = await App.launch(profile, { binary: '/usr/bin/keyvane' });
    try {
      assert.equal(await app.title(), 'Keyvane');
      assert.equal(await app.waitFor(() => app.text('#chordName'), Boolean), 'CMaj7');
    } finally {
      await app.stop();
    }
  },
);

test('removing the package leaves none of its files behind', { skip }, async () => {
  assert.ok(ownedPaths.length > 10);
  await asRoot('dpkg', ['-r', 'keyvane']);
  // No conffiles, so nothing is kept for a purge either.
  assert.doesNotMatch(await installedStatus(), / (installed|config-files)$/);
  for (const owned of ownedPaths) {
    if (!existsSync(owned)) continue;
    // A folder that stays is shared: another package still owns it, or it holds their files.
    const info = await stat(owned);
    assert.ok(info.isDirectory(), `${owned} is left behind`);
    const ownedByOthers = await run('dpkg-query', ['-S', owned]).then(
      () => true,
      () => false,
    );
    assert.ok(ownedByOthers || (await readdir(owned)).length > 0, `${owned} is left behind, empty`);
  }
});
