// Download and signature check of a 100 MiB update over loopback HTTPS, through the same
// client and verifier as the program (tests/e2e/probe/updater_probe.cpp), for both minisign
// algorithms. Prints the time of each step and the process's peak memory.
// Run: node bench/update-verify.mjs [MiB]
import { writeFile } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';

import {
  UpdateServer,
  makeSigningKey,
  makeTestPki,
  makeWorkFolder,
  probe,
} from '../tests/e2e/update-fixtures.js';

const mebibytes = Number(process.argv[2] ?? 100);
const work = await makeWorkFolder('keyvane-bench-');
const server = await UpdateServer.start((await makeTestPki(work)).server);
try {
  const pki = { caFile: work.file('ca.pem') };
  const key = await makeSigningKey(work, 'bench');
  const payload = Buffer.concat([Buffer.from('\x7fELF'), randomBytes(mebibytes * 1024 * 1024 - 4)]);
  await writeFile(work.file('update.AppImage'), payload);
  server.route('/update.AppImage', {
    body: payload,
    headers: { 'content-length': String(payload.length) },
  });
  const signatures = {
    'ED (BLAKE2b-512 of the file)': await key.sign(work.file('update.AppImage')),
    'Ed (the file itself)': await key.sign(work.file('update.AppImage'), { legacy: true }),
  };
  console.log(`update of ${mebibytes} MiB over loopback HTTPS, held in memory, then verified`);
  for (const [name, signature] of Object.entries(signatures)) {
    const runs = [];
    for (let i = 0; i < 3; i += 1) {
      const { ok, err } = await probe([
        'download',
        '--ca',
        pki.caFile,
        '--pubkey',
        key.publicKey,
        server.url('/update.AppImage'),
        signature,
      ]);
      if (!ok) throw new Error(err);
      runs.push(ok);
    }
    const median = (pick) => runs.map(pick).sort((a, b) => a - b)[1];
    console.log(
      `  ${name.padEnd(30)} download ${median((r) => r.downloadMs).toFixed(0)} ms  ` +
        `verify ${median((r) => r.verifyMs).toFixed(0)} ms  ` +
        `peak memory ${(median((r) => r.maxRssKiB) / 1024).toFixed(1)} MiB  (median of 3)`,
    );
  }
} finally {
  await server.stop();
  await work.remove();
}
