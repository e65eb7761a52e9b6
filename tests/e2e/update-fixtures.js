// What the update tests (and the update benchmarks) stand up for real: a test CA and server
// certificates made by openssl, minisign key pairs and signatures made by minisign, a loopback
// HTTPS server whose answers each test sets, and the program built against all of them.
import { execFile } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { fileURLToPath } from 'node:url';

const run = promisify(execFile);
const REPO_ROOT = fileURLToPath(new URL('../../', import.meta.url));
const BUILD_DIR = path.join(REPO_ROOT, 'build');
export const UPDATE_TEST_BINARY = path.join(BUILD_DIR, 'keyvane_update_e2e');
export const UPDATER_PROBE = path.join(BUILD_DIR, 'keyvane_updater_probe');

export async function makeWorkFolder(prefix = 'keyvane-update-') {
  const root = await mkdtemp(path.join(tmpdir(), prefix));
  return {
    root,
    file: (name) => path.join(root, name),
    remove: () => rm(root, { recursive: true, force: true }),
  };
}

const EC_KEY = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];

// A CA of the test's own and certificates it issued: `server` for localhost and 127.0.0.1,
// `wrongHost` for a name the server is never reached by.
export async function makeTestPki(work) {
  const f = work.file;
  await run('openssl', [
    'req',
    '-x509',
    ...EC_KEY,
    '-keyout',
    f('ca.key'),
    '-out',
    f('ca.pem'),
    '-days',
    '2',
    '-subj',
    '/CN=Keyvane Test CA',
  ]);
  const issue = async (name, altNames) => {
    await writeFile(f(`${name}.ext`), `subjectAltName=${altNames}\n`);
    await run('openssl', [
      'req',
      ...EC_KEY,
      '-keyout',
      f(`${name}.key`),
      '-out',
      f(`${name}.csr`),
      '-subj',
      `/CN=${name}`,
    ]);
    await run('openssl', [
      'x509',
      '-req',
      '-in',
      f(`${name}.csr`),
      '-CA',
      f('ca.pem'),
      '-CAkey',
      f('ca.key'),
      '-CAcreateserial',
      '-out',
      f(`${name}.pem`),
      '-days',
      '2',
      '-extfile',
      f(`${name}.ext`),
    ]);
    return { key: await readFile(f(`${name}.key`)), cert: await readFile(f(`${name}.pem`)) };
  };
  return {
    caFile: f('ca.pem'),
    server: await issue('server', 'DNS:localhost,IP:127.0.0.1'),
    wrongHost: await issue('wrong-host', 'DNS:wrong.example'),
  };
}

const base64OfFile = async (file) => (await readFile(file)).toString('base64');

// A minisign key pair; `publicKey` is the Base64 of the public-key file as the program is
// configured with it.
export async function makeSigningKey(work, name) {
  const pub = work.file(`${name}.pub`);
  const secret = work.file(`${name}.key`);
  await run('minisign', ['-G', '-W', '-p', pub, '-s', secret]);
  return {
    publicKey: await base64OfFile(pub),
    // The Base64 of the signature file for `file`, as a manifest carries it. `legacy` signs the
    // file itself rather than its hash; `version` goes into the trusted comment as the release
    // tool writes it (without it, minisign's own comment names no version).
    async sign(file, { legacy = false, version } = {}) {
      const signature = `${file}.${name}.minisig`;
      const comment =
        version === undefined
          ? []
          : [
              '-t',
              `timestamp:${Math.floor(Date.now() / 1000)} file:${path.basename(file)} version:${version}`,
            ];
      await run('minisign', [
        '-S',
        ...(legacy ? ['-l'] : []),
        '-s',
        secret,
        '-m',
        file,
        '-x',
        signature,
        ...comment,
      ]);
      return base64OfFile(signature);
    },
  };
}

// Loopback HTTPS. Each route answers {status, headers, body} or runs its own handler; every
// request is recorded with its headers.
export class UpdateServer {
  #server;
  #routes = new Map();
  requests = [];

  static async start(tls) {
    const server = new UpdateServer();
    server.#server = createServer(tls, (request, response) => server.#answer(request, response));
    await new Promise((resolve) => server.#server.listen(0, '127.0.0.1', resolve));
    return server;
  }

  get port() {
    return this.#server.address().port;
  }

  url(route) {
    return `https://localhost:${this.port}${route}`;
  }

  route(route, answer) {
    this.#routes.set(route, answer);
  }

  #answer(request, response) {
    this.requests.push({ url: request.url, headers: request.headers });
    const answer = this.#routes.get(request.url) ?? { status: 404, body: 'no such route' };
    if (typeof answer === 'function') {
      answer(request, response);
      return;
    }
    response.writeHead(answer.status ?? 200, answer.headers ?? {});
    response.end(answer.body ?? '');
  }

  async stop() {
    this.#server.closeAllConnections();
    await new Promise((resolve) => this.#server.close(resolve));
  }
}

// Builds the program with these updater settings through the same three variables as a real
// build; only the settings are compiled again.
export async function buildUpdateTestProgram({ endpoints, publicKey, caFile }) {
  await run('cmake', [
    `-DKEYVANE_UPDATE_ENDPOINTS=${endpoints.join(';')}`,
    `-DKEYVANE_UPDATE_PUBKEY=${publicKey}`,
    `-DKEYVANE_UPDATE_CA_FILE=${caFile}`,
    `-DOUTPUT=${path.join(BUILD_DIR, 'update-e2e', 'update_settings.inc')}`,
    '-P',
    path.join(REPO_ROOT, 'cmake', 'update_settings.cmake'),
  ]);
  await run('cmake', ['--build', BUILD_DIR, '--target', 'keyvane_update_e2e'], {
    maxBuffer: 16 << 20,
  });
  return UPDATE_TEST_BINARY;
}

// A tiny program standing in for an AppImage: when started it writes its name and arguments
// to `record`, so a test can see which one ran and how.
export async function compileStandIn(work, name, record) {
  const source = work.file(`${name}.c`);
  const binary = work.file(name);
  await writeFile(
    source,
    `#include <stdio.h>
int main(int argc, char** argv) {
  FILE* out = fopen(${JSON.stringify(record)}, "a");
  if (!out) return 1;
  fprintf(out, "${name}");
  for (int i = 1; i < argc; ++i) fprintf(out, "|%s", argv[i]);
  fprintf(out, "\\n");
  return fclose(out) != 0;
}
`,
  );
  await run('cc', ['-O1', '-o', binary, source]);
  return binary;
}

// Runs the probe; answers its JSON outcome. `command` starts another build of it, e.g. the
// Windows one through Wine: [loader, probe].
export async function probe(args, { command = [UPDATER_PROBE] } = {}) {
  const [program, ...before] = command;
  const { stdout } = await run(program, [...before, ...args], { maxBuffer: 16 << 20 });
  return JSON.parse(stdout);
}
