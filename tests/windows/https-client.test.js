// The Windows updater's WinHTTP client and check under Wine, against the same loopback HTTPS
// server and test CA as the Linux client: the CA file as the only trust, host names, https-only
// redirects, the size limits and the stall rule.
import assert from 'node:assert/strict';
import { createServer as createHttpServer } from 'node:http';
import { connect, createServer as createTcpServer } from 'node:net';
import path from 'node:path';
import { writeFile } from 'node:fs/promises';
import { after, before, describe, test } from 'node:test';

import { UpdateServer, makeSigningKey, makeWorkFolder, probe } from '../e2e/update-fixtures.js';
import { makeWinePki } from './wine-pki.js';
import { WINDOWS_BUILD, WINE, windowsPath } from './wine.js';

const PROBE = [WINE, path.join(WINDOWS_BUILD, 'keyvane_updater_probe.exe')];
const probeWindows = (args) => probe(args, { command: PROBE });
// Wine's WinHTTP gives no reason for a refused certificate (Windows names it).
const TLS_REFUSED =
  'the TLS connection to the server failed: its certificate is not trusted for this host name, ' +
  'or the handshake broke off';

describe('Windows updater HTTPS client', () => {
  let work;
  let pki;
  let server;
  let ca;

  before(async () => {
    work = await makeWorkFolder();
    pki = await makeWinePki(work);
    server = await UpdateServer.start(pki.server);
    ca = ['--ca', windowsPath(pki.caFile)];
  });

  after(async () => {
    await server?.stop();
    await work?.remove();
  });

  const manifest = (version, url = server.url('/payload'), signature = 'c2ln') =>
    JSON.stringify({ version, platforms: { 'windows-x86_64': { url, signature } } });

  test('fetches the manifest with its headers, trusting only the configured CA', async () => {
    server.route('/update.json', { body: manifest('0.2.0') });
    server.requests.length = 0;
    assert.deepEqual(await probeWindows(['check', ...ca, server.url('/update.json')]), {
      ok: { version: '0.2.0', url: server.url('/payload'), signature: 'c2ln' },
    });
    const [request] = server.requests;
    assert.equal(request.headers.accept, 'application/json');
    assert.equal(request.headers['user-agent'], 'Keyvane/0.1.1');

    server.route('/none.json', { status: 204 });
    assert.deepEqual(await probeWindows(['check', ...ca, server.url('/none.json')]), { ok: null });

    // The system's store does not know the test CA.
    assert.deepEqual(await probeWindows(['check', server.url('/update.json')]), {
      err: TLS_REFUSED,
    });
  });

  test('refuses a certificate for another host name', async (t) => {
    const wrong = await UpdateServer.start(pki.wrongHost);
    t.after(() => wrong.stop());
    wrong.route('/update.json', { body: manifest('0.2.0') });
    assert.deepEqual(await probeWindows(['check', ...ca, wrong.url('/update.json')]), {
      err: TLS_REFUSED,
    });
    assert.equal(wrong.requests.length, 0);
  });

  test('with a CA file, trusts no other CA', async (t) => {
    const elsewhere = await makeWorkFolder();
    t.after(() => elsewhere.remove());
    const foreign = await makeWinePki(elsewhere);
    server.route('/update.json', { body: manifest('0.2.0') });
    assert.deepEqual(
      await probeWindows([
        'check',
        '--ca',
        windowsPath(foreign.caFile),
        server.url('/update.json'),
      ]),
      { err: "the server's certificate is not issued by the trusted CA" },
    );
    await writeFile(elsewhere.file('empty.pem'), 'no certificate here\n');
    assert.deepEqual(
      await probeWindows([
        'check',
        '--ca',
        windowsPath(elsewhere.file('empty.pem')),
        server.url('/update.json'),
      ]),
      {
        err: `cannot use the CA file ${windowsPath(elsewhere.file('empty.pem'))}: it holds no certificate`,
      },
    );
  });

  test('follows redirects to https only', async (t) => {
    server.route('/moved.json', { status: 302, headers: { location: server.url('/update.json') } });
    server.route('/relative.json', { status: 301, headers: { location: 'update.json' } });
    for (const route of ['/moved.json', '/relative.json']) {
      const outcome = await probeWindows(['check', ...ca, server.url(route)]);
      assert.equal(outcome.ok?.version, '0.2.0', route);
    }

    let plainRequests = 0;
    const plain = createHttpServer((request, response) => {
      plainRequests += 1;
      response.end(manifest('9.0.0'));
    });
    await new Promise((resolve) => plain.listen(0, '127.0.0.1', resolve));
    t.after(() => new Promise((resolve) => plain.close(resolve)));
    const target = `http://127.0.0.1:${plain.address().port}/update.json`;
    server.route('/downgrade.json', { status: 302, headers: { location: target } });
    assert.deepEqual(await probeWindows(['check', ...ca, server.url('/downgrade.json')]), {
      err: `refused a non-https address: ${target}`,
    });
    assert.equal(plainRequests, 0);
  });

  test('refuses a manifest over 1 MiB, announced or streamed, and headers over 64 KiB', async () => {
    server.route('/announced.json', { body: ' '.repeat((1 << 20) + 1) });
    server.route('/streamed.json', (request, response) => {
      response.writeHead(200, { 'transfer-encoding': 'chunked' });
      for (let i = 0; i < 17; i += 1) {
        response.write(' '.repeat(64 * 1024));
      }
      response.end(manifest('0.2.0'));
    });
    // One giant header line is not here: Wine's WinHTTP drops an overlong line by itself
    // (Windows refuses it through the client's head limit).
    server.route('/many.json', {
      body: manifest('0.2.0'),
      headers: Object.fromEntries(
        Array.from({ length: 80 }, (_, i) => [`x-filler-${i}`, 'b'.repeat(1000)]),
      ),
    });
    const cases = [
      ['/announced.json', 'The update manifest is larger than 1 MiB'],
      ['/streamed.json', 'The update manifest is larger than 1 MiB'],
      ['/many.json', "The server's response headers are larger than 64 KiB"],
    ];
    for (const [route, err] of cases) {
      assert.deepEqual(await probeWindows(['check', ...ca, server.url(route)]), { err }, route);
    }
    // Just under the limit still reads.
    server.route('/fits.json', {
      body: manifest('0.2.0'),
      headers: { 'x-filler': 'c'.repeat(60 * 1024) },
    });
    const fits = await probeWindows(['check', ...ca, server.url('/fits.json')]);
    assert.equal(fits.ok?.version, '0.2.0');
  });

  test('a stalled server fails the check instead of hanging', async (t) => {
    // Well under the 30 s default: the 2 s given holds, with Wine's start-up on a busy machine.
    // Sends its head and then nothing; never answers at all.
    server.route('/stalled.json', (request, response) => {
      response.writeHead(200, { 'content-length': '100' });
      response.write('{');
    });
    server.route('/headless.json', () => {});
    let started;
    for (const route of ['/stalled.json', '/headless.json']) {
      started = Date.now();
      assert.deepEqual(
        await probeWindows(['check', ...ca, '--stall', '2', server.url(route)]),
        { err: 'the server sent nothing for 2 seconds' },
        route,
      );
      assert.ok(Date.now() - started < 20000, route);
    }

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
    assert.deepEqual(
      await probeWindows([
        'check',
        ...ca,
        '--stall',
        '2',
        `https://localhost:${silent.address().port}/update.json`,
      ]),
      { err: 'the connection to the server was not set up within 2 seconds' },
    );
    assert.ok(Date.now() - started < 20000);
  });

  test('downloads through the body observer and verifies, and stops when asked', async () => {
    const maker = await makeSigningKey(work, 'maker');
    const payload = Buffer.concat([Buffer.from('MZ'), Buffer.alloc(300000, 7)]);
    await writeFile(work.file('payload.exe'), payload);
    const signature = await maker.sign(work.file('payload.exe'));
    server.route('/payload', { body: payload, headers: { 'content-length': payload.length } });
    server.route('/missing', { status: 404, body: 'gone' });
    const download = (url) =>
      probeWindows(['download', ...ca, '--pubkey', maker.publicKey, url, signature]);

    const { ok } = await download(server.url('/payload'));
    assert.equal(ok.bytes, payload.length);
    assert.equal(ok.started, payload.length);
    assert.ok(ok.progress >= 1);
    assert.deepEqual(await download(server.url('/missing')), {
      err: '`Download request failed with status: 404 Not Found`',
    });

    // A stop ends the transfer as stopped, not as failed. Wine's WinHTTP does not cancel a
    // waiting read when its handle is closed (Windows does), so here the stop is seen when the
    // stall ends the wait.
    server.route('/slow', (request, response) => {
      response.writeHead(200, { 'content-length': payload.length });
      response.write(payload.subarray(0, 1000));
    });
    assert.deepEqual(
      await probeWindows([
        'download',
        ...ca,
        '--stall',
        '3',
        '--stop-after',
        '500',
        '--pubkey',
        maker.publicKey,
        server.url('/slow'),
        signature,
      ]),
      { err: 'stopped' },
    );
  });

  test('a stop while the connection is set up ends the request as stopped', async (t) => {
    // Hands each connection to the server a second late: the stop comes during the handshake.
    const connections = [];
    const late = createTcpServer((socket) => {
      connections.push(socket);
      setTimeout(() => {
        const upstream = connect(server.port, '127.0.0.1');
        connections.push(upstream);
        socket.pipe(upstream).pipe(socket);
      }, 1000);
    });
    await new Promise((resolve) => late.listen(0, '127.0.0.1', resolve));
    t.after(
      () =>
        new Promise((resolve) => {
          connections.forEach((socket) => socket.destroy());
          late.close(resolve);
        }),
    );
    server.route('/update.json', { body: manifest('0.2.0') });
    const url = `https://localhost:${late.address().port}/update.json`;
    assert.equal((await probeWindows(['check', ...ca, url])).ok?.version, '0.2.0');
    assert.deepEqual(
      await probeWindows([
        'download',
        ...ca,
        '--stop-after',
        '300',
        '--pubkey',
        'unused',
        url,
        'unused',
      ]),
      { err: 'stopped' },
    );
  });
});
