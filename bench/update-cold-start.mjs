// Cold start with the update check against a server that accepts the connection and never
// answers: started with APPIMAGE set (inherited, so not an AppImage of ours) and without it.
// Package-managed installations hear of new versions too, so both checks go to the silent
// server; the figures show that a check that never answers costs the first chord nothing.
// Same build, same run, alternating; prints the time from launch to the first chord on the
// staff for each, and their ratio.
// Run under a display: xvfb-run -a node bench/update-cold-start.mjs [runs]
import { mkdir } from 'node:fs/promises';
import { createServer } from 'node:net';
import path from 'node:path';
import { copyFile } from 'node:fs/promises';

import { App, makeProfile } from '../tests/e2e/harness.js';
import {
  buildUpdateTestProgram,
  compileStandIn,
  makeSigningKey,
  makeTestPki,
  makeWorkFolder,
} from '../tests/e2e/update-fixtures.js';

const runs = Number(process.argv[2] ?? 5);
const work = await makeWorkFolder('keyvane-bench-');
const connections = [];
const silent = createServer((socket) => connections.push(socket));
await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));

async function firstChordMs(binary, env) {
  const profile = await makeProfile();
  Object.assign(profile.env, env);
  const started = performance.now();
  const app = await App.launch(profile, { binary });
  try {
    await app.waitFor(
      () => app.execute("return !!document.querySelector('#output svg')"),
      Boolean,
      30000,
    );
    return performance.now() - started;
  } finally {
    await app.stop();
    await profile.remove();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

try {
  const pki = await makeTestPki(work);
  const key = await makeSigningKey(work, 'bench');
  const binary = await buildUpdateTestProgram({
    endpoints: [`https://localhost:${silent.address().port}/update.json`],
    publicKey: key.publicKey,
    caFile: pki.caFile,
  });
  await mkdir(work.file('apps'));
  const image = path.join(work.file('apps'), 'Keyvane.AppImage');
  await copyFile(await compileStandIn(work, 'old', work.file('started.txt')), image);

  const hanging = [];
  const refused = [];
  await firstChordMs(binary, {}); // warm the file cache
  for (let i = 0; i < runs; i += 1) {
    hanging.push(await firstChordMs(binary, { APPIMAGE: image }));
    refused.push(await firstChordMs(binary, {}));
  }
  const a = median(hanging);
  const b = median(refused);
  console.log(`cold start to the first chord, median of ${runs} alternating runs`);
  console.log(`  silent server, APPIMAGE set                    ${a.toFixed(0)} ms`);
  console.log(`  silent server, no APPIMAGE                     ${b.toFixed(0)} ms`);
  console.log(`  ratio                                          ${(a / b).toFixed(3)}`);
  console.log(`  connections the silent server accepted: ${connections.length}`);
} finally {
  connections.forEach((socket) => socket.destroy());
  await new Promise((resolve) => silent.close(resolve));
  await work.remove();
}
