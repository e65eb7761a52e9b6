// The updater's HTTPS client and check against a real loopback HTTPS server with a test CA:
// certificates and host names verified, https-only redirects, size limits and the stall rule,
// the download status text and the signature check. No window: the probe program runs the
// same code as the application.
import assert from 'node:assert/strict';
import { createServer as createTcpServer } from 'node:net';
import { createServer as createHttpServer } from 'node:http';
import { writeFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import {
  UpdateServer,
  makeSigningKey,
  makeTestPki,
  makeWorkFolder,
  probe,
} from './update-fixtures.js';

describe('updater HTTPS client', () => {
  let work;
  let pki;
  let server;
  let maker;
  let other;
  let payload;
  let ca;

  before(async () => {
    work = await makeWorkFolder();
    pki = await makeTestPki(work);
    server = await UpdateServer.start(pki.server);
    maker = await makeSigningKey(work, 'maker');
    other = await makeSigningKey(work, 'other');
    payload = Buffer.concat([Buffer.from('\x7fELF'), Buffer.alloc(300000, 7)]);
    await writeFile(work.file('payload.AppImage'), payload);
    ca = ['--ca', pki.caFile];
  });

  after(async () => {
    await server?.stop();
    await work?.remove();
  });

  const manifest = (version, url = server.url('/payload'), signature = 'c2ln') =>
    JSON.stringify({
      version,
      platforms: { 'linux-x86_64': { url, signature } },
    });

  test('fetches the manifest with its headers, trusting only the configured CA', async () => {
    server.route('/update.json', { body: manifest('0.2.0') });
    server.requests.length = 0;
    assert.deepEqual(await probe(['check', ...ca, server.url('/update.json')]), {
      ok: { version: '0.2.0', url: server.url('/payload'), signature: 'c2ln' },
    });
    const [request] = server.requests;
    assert.equal(request.headers.accept, 'application/json');
    assert.equal(request.headers['user-agent'], 'Keyvane/0.1.1');

    server.route('/none.json', { status: 204 });
    assert.deepEqual(await probe(['check', ...ca, server.url('/none.json')]), { ok: null });

    // The system's store does not know the test CA.
    const untrusted = await probe(['check', server.url('/update.json')]);
    assert.match(untrusted.err, /SSL certificate problem: unable to get local issuer certificate/);
  });

  test('refuses a certificate for another host name', async (t) => {
    const wrong = await UpdateServer.start(pki.wrongHost);
    t.after(() => wrong.stop());
    wrong.route('/update.json', { body: manifest('0.2.0') });
    const outcome = await probe(['check', ...ca, wrong.url('/update.json')]);
    assert.match(
      outcome.err,
      /no alternative certificate subject name matches target host name 'localhost'/,
    );
    assert.equal(wrong.requests.length, 0);
  });

  test('follows redirects to https only', async (t) => {
    server.route('/moved.json', { status: 302, headers: { location: server.url('/update.json') } });
    assert.equal((await probe(['check', ...ca, server.url('/moved.json')])).ok.version, '0.2.0');

    const plain = createHttpServer((request, response) => {
      response.end(manifest('9.0.0'));
    });
    await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
    t.after(() => new Promise((resolve) => plain.close(resolve)));
    let plainRequests = 0;
    plain.on('request', () => {
      plainRequests += 1;
    });
    server.route('/downgrade.json', {
      status: 302,
      headers: { location: `http://127.0.0.1:${plain.address().port}/update.json` },
    });
    const outcome = await probe(['check', ...ca, server.url('/downgrade.json')]);
    assert.match(outcome.err, /Protocol "http" not supported or disabled in libcurl/);
    assert.equal(plainRequests, 0);
  });

  test('refuses a manifest over 1 MiB, announced or streamed', async () => {
    const big = ' '.repeat((1 << 20) + 1);
    server.route('/announced.json', { body: big });
    server.route('/streamed.json', (request, response) => {
      response.writeHead(200, { 'transfer-encoding': 'chunked' });
      for (let i = 0; i < 17; i += 1) {
        response.write(' '.repeat(64 * 1024));
      }
      response.end(manifest('0.2.0'));
    });
    for (const route of ['/announced.json', '/streamed.json']) {
      assert.deepEqual(
        await probe(['check', ...ca, server.url(route)]),
        {
          err: 'The update manifest is larger than 1 MiB',
        },
        route,
      );
    }
  });

  test('refuses response headers over 64 KiB with a clear text, one giant header or many', async () => {
    const giant = { 'x-filler': 'a'.repeat(1 << 20) };
    const many = Object.fromEntries(
      Array.from({ length: 80 }, (_, i) => [`x-filler-${i}`, 'b'.repeat(1000)]),
    );
    server.route('/giant.json', { body: manifest('0.2.0'), headers: giant });
    server.route('/many.json', { body: manifest('0.2.0'), headers: many });
    // Just under the limit still reads.
    server.route('/fits.json', {
      body: manifest('0.2.0'),
      headers: { 'x-filler': 'c'.repeat(60 * 1024) },
    });
    for (const route of ['/giant.json', '/many.json']) {
      assert.deepEqual(
        await probe(['check', ...ca, server.url(route)]),
        {
          err: "The server's response headers are larger than 64 KiB",
        },
        route,
      );
    }
    assert.equal((await probe(['check', ...ca, server.url('/fits.json')])).ok.version, '0.2.0');
  });

  test('a stalled server fails the check instead of hanging', async (t) => {
    // Sends its head and then nothing.
    server.route('/stalled.json', (request, response) => {
      response.writeHead(200, { 'content-length': '100' });
      response.write('{');
    });
    let started = Date.now();
    const stalled = await probe(['check', ...ca, '--stall', '2', server.url('/stalled.json')]);
    assert.match(
      stalled.err,
      /Operation too slow. Less than 1 bytes\/sec transferred the last 2 seconds/,
    );
    assert.ok(Date.now() - started < 8000);

    // Accepts the connection and never says a word, not even TLS.
    const connections = [];
    const silent = createTcpServer((socket) => connections.push(socket));
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    t.after(
      () =>
        new Promise((resolve) => {
          connections.forEach((socket) => socket.destroy());
          silent.close(resolve);
        }),
    );
    started = Date.now();
    const mute = await probe([
      'check',
      ...ca,
      '--stall',
      '2',
      `https://localhost:${silent.address().port}/update.json`,
    ]);
    assert.equal(mute.err, 'SSL connection timeout');
    assert.ok(Date.now() - started < 8000);
  });

  test('downloads and verifies, or says why not', async () => {
    const signature = await maker.sign(work.file('payload.AppImage'));
    const legacy = await maker.sign(work.file('payload.AppImage'), { legacy: true });
    const foreign = await other.sign(work.file('payload.AppImage'));
    server.route('/payload', { body: payload, headers: { 'content-length': payload.length } });
    server.route('/missing', { status: 404, body: 'gone' });
    server.route('/huge', (request, response) => {
      response.writeHead(200, { 'content-length': String(513 * 1024 * 1024) });
      response.write('\x7fELF');
    });
    const download = (url, sig) =>
      probe(['download', ...ca, '--pubkey', maker.publicKey, url, sig]);

    for (const sig of [signature, legacy]) {
      const { ok } = await download(server.url('/payload'), sig);
      assert.equal(ok.bytes, payload.length);
      assert.equal(ok.started, payload.length);
      assert.ok(ok.progress >= 1);
    }
    assert.deepEqual(await download(server.url('/missing'), signature), {
      err: '`Download request failed with status: 404 Not Found`',
    });
    assert.deepEqual(await download(server.url('/payload'), foreign), {
      err: 'The signature was created with a different key than the one provided',
    });
    assert.deepEqual(await download(server.url('/huge'), signature), {
      err: 'The update download is larger than 512 MiB',
    });
  });
});
