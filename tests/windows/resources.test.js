// keyvane.exe as Windows sees it before it runs: a window program needing no DLL of the
// toolchain, with its icon, version record and manifest.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  iconGroup,
  readPe,
  RT_GROUP_ICON,
  RT_MANIFEST,
  RT_VERSION,
  SUBSYSTEM_WINDOWS_GUI,
  versionRecord,
} from './pe.js';
import { WINDOWS_BUILD } from './wine.js';

const exe = readPe(path.join(WINDOWS_BUILD, 'keyvane.exe'));
const VERSION = /project\(keyvane VERSION (\d+\.\d+\.\d+)/.exec(
  readFileSync(fileURLToPath(new URL('../../CMakeLists.txt', import.meta.url)), 'utf8'),
)[1];
const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

test('a window program: GUI subsystem, no runtime DLL of the toolchain', () => {
  assert.equal(exe.subsystem, SUBSYSTEM_WINDOWS_GUI);
  // mingw's runtimes (libgcc_s_seh-1, libstdc++-6, libwinpthread-1) are linked in.
  assert.deepEqual(
    exe.imports.filter((dll) => /^lib|mingw|gcc|pthread/i.test(dll)),
    [],
    exe.imports.join(', '),
  );
  assert.ok(exe.imports.some((dll) => /^kernel32\.dll$/i.test(dll)));
});

test('the application icon in six sizes of 32-bit colour, first of the icon groups', () => {
  const [firstGroup] = [...exe.resources.get(RT_GROUP_ICON).keys()].sort((a, b) => a - b);
  const icons = iconGroup(exe.resources, firstGroup);
  assert.deepEqual(
    icons.map(({ width, height, bitCount }) => [width, height, bitCount]),
    [16, 32, 48, 64, 128, 256].map((size) => [size, size, 32]),
  );
  for (const { width, image } of icons) {
    assert.ok(image.subarray(0, 8).equals(PNG_SIGNATURE), `${width} px: a PNG image`);
    assert.equal(image.readUInt32BE(16), width, `${width} px: the image's own width`);
  }
});

test('the version record names Keyvane and the project version', () => {
  const record = versionRecord(exe.resources.get(RT_VERSION).get(1));
  assert.equal(record.key, 'VS_VERSION_INFO');
  assert.equal(record.signature, 0xfeef04bd);
  const numbers = [...VERSION.split('.').map(Number), 0];
  assert.deepEqual(record.fileVersion, numbers);
  assert.deepEqual(record.productVersion, numbers);
  assert.equal(record.strings.FileDescription, 'Keyvane');
  assert.equal(record.strings.ProductName, 'Keyvane');
  assert.equal(record.strings.FileVersion, VERSION);
  assert.equal(record.strings.ProductVersion, VERSION);
});

test('the manifest asks for common controls 6, per-monitor DPI v2 and the UTF-8 code page', () => {
  const manifest = exe.resources.get(RT_MANIFEST).get(1).toString('utf8');
  assert.match(
    manifest,
    /<assemblyIdentity[^>]*name="Microsoft\.Windows\.Common-Controls"[^>]*version="6\.0\.0\.0"/,
  );
  assert.match(manifest, /<dpiAwareness[^>]*>PerMonitorV2<\/dpiAwareness>/);
  assert.match(manifest, /<dpiAware[^>]*>true\/pm<\/dpiAware>/);
  assert.match(manifest, /<activeCodePage[^>]*>UTF-8<\/activeCodePage>/);
  // Windows 10 and 11: without it the program is treated as written for Windows Vista.
  assert.match(manifest, /<supportedOS Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"\/>/);
});
