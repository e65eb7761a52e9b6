// The maker's release step. Each artifact is signed with the minisign command and the
// secret key named by KEYVANE_SIGNING_KEY (a file path; the key never enters the repository),
// with a trusted comment naming the file and the version; then update.json is written in the
// current folder with the version, the notes, the publication time and one platform entry per
// artifact: its URL under KEYVANE_RELEASE_BASE_URL (https only) and the Base64 of its
// signature file.
//
// Before anything is written the new manifest is read back by keyvane-manifest-check, the
// program's own manifest parser and signature verifier: it must verify against the public key
// (KEYVANE_VERIFY_PUBKEY when set, else the one the build is configured with), offer only https
// downloads, carry signatures made for its version, and be newer than the update.json it
// replaces. A refusal writes nothing.
import { spawnSync } from 'node:child_process';
import {
  existsSync,
  mkdtempSync,
  readFileSync,
  renameSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPO_ROOT = fileURLToPath(new URL('../', import.meta.url));
const MANIFEST = 'update.json';
const USAGE = 'usage: tools/release <version> <notes-file> <artifact>...';

// The platform key the updater looks for, by the kind of installer: the list the build
// generates the program's own keys from.
const PLATFORM_BY_EXTENSION = Object.freeze(
  Object.fromEntries(
    JSON.parse(
      readFileSync(new URL('../host/updater/update_platforms.json', import.meta.url), 'utf8'),
    ).installers.map(({ key, extension }) => [extension, key]),
  ),
);

// Names that go into a URL as they are, with nothing to escape.
const SAFE_NAME = /^[A-Za-z0-9][A-Za-z0-9._+~-]*$/;

class Refusal extends Error {}

function refuse(message) {
  throw new Refusal(message);
}

function setting(name) {
  const value = process.env[name];
  if (!value) refuse(`${name} is not set`);
  return value;
}

function releaseBaseUrl() {
  const text = setting('KEYVANE_RELEASE_BASE_URL');
  let url;
  try {
    url = new URL(text);
  } catch {
    refuse(`KEYVANE_RELEASE_BASE_URL is not a URL: ${text}`);
  }
  if (url.protocol !== 'https:') refuse(`KEYVANE_RELEASE_BASE_URL must be an https URL: ${text}`);
  if (url.search || url.hash || url.username || url.password) {
    refuse(`KEYVANE_RELEASE_BASE_URL must be a plain folder address: ${text}`);
  }
  return url.href.endsWith('/') ? url.href : `${url.href}/`;
}

function signingKey() {
  const file = setting('KEYVANE_SIGNING_KEY');
  if (!existsSync(file) || !statSync(file).isFile())
    refuse(`KEYVANE_SIGNING_KEY names no file: ${file}`);
  return file;
}

function checkProgram() {
  const program =
    process.env.KEYVANE_MANIFEST_CHECK || path.join(REPO_ROOT, 'build', 'keyvane-manifest-check');
  if (!existsSync(program)) refuse(`${program} is missing: build the project first (make build)`);
  return program;
}

function readNotes(file) {
  let bytes;
  try {
    bytes = readFileSync(file);
  } catch (error) {
    refuse(`cannot read the notes file ${file}: ${error.code ?? error.message}`);
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes).trimEnd();
  } catch {
    return refuse(`the notes file ${file} is not UTF-8 text`);
  }
}

function artifactsOf(files) {
  if (!files.length) refuse(USAGE);
  const platforms = new Map();
  return files.map((file) => {
    const name = path.basename(file);
    if (!existsSync(file) || !statSync(file).isFile()) refuse(`artifact ${file} is not a file`);
    if (!SAFE_NAME.test(name))
      refuse(`artifact name ${name} has characters a URL would have to escape`);
    const platform = PLATFORM_BY_EXTENSION[path.extname(name).toLowerCase()];
    if (!platform) refuse(`artifact ${name} is not an AppImage, an .exe or an .msi`);
    if (platforms.has(platform))
      refuse(`artifacts ${platforms.get(platform)} and ${name} are both for ${platform}`);
    platforms.set(platform, name);
    return { file, name, platform };
  });
}

/** Runs a program; its standard error (minisign's password prompt included) goes to ours. */
function runProgram(program, args, { capture = false } = {}) {
  const result = spawnSync(program, args, {
    stdio: ['inherit', capture ? 'pipe' : 'ignore', 'inherit'],
    encoding: 'utf8',
  });
  if (result.error) refuse(`cannot run ${program}: ${result.error.code ?? result.error.message}`);
  return result;
}

// The signature covers the file; its trusted comment, covered too, says which version the file
// is, so that the updater refuses an older file offered under a newer version.
function trustedComment(artifact, version) {
  return `timestamp:${Math.floor(Date.now() / 1000)} file:${artifact.name} version:${version}`;
}

function sign(artifact, key, version, folder) {
  const signatureFile = path.join(folder, `${artifact.name}.minisig`);
  const signed = runProgram('minisign', [
    '-S',
    '-s',
    key,
    '-m',
    artifact.file,
    '-x',
    signatureFile,
    '-t',
    trustedComment(artifact, version),
  ]);
  if (signed.status !== 0) refuse(`minisign could not sign ${artifact.name}`);
  return Buffer.from(readFileSync(signatureFile)).toString('base64');
}

function verifyingKey(check) {
  if (process.env.KEYVANE_VERIFY_PUBKEY) return process.env.KEYVANE_VERIFY_PUBKEY.trim();
  const configured = runProgram(check, ['--configured-pubkey'], { capture: true });
  if (configured.status !== 0) refuse('cannot read the configured public key');
  return configured.stdout.trim();
}

function release(argv) {
  if (argv.length < 3) refuse(USAGE);
  const [version, notesFile, ...files] = argv;
  const baseUrl = releaseBaseUrl();
  const key = signingKey();
  const check = checkProgram();
  const notes = readNotes(notesFile);
  const artifacts = artifactsOf(files);
  const publicKey = verifyingKey(check);

  const folder = mkdtempSync(path.join(tmpdir(), 'keyvane-release-'));
  try {
    const platforms = {};
    for (const artifact of artifacts) {
      platforms[artifact.platform] = {
        url: baseUrl + artifact.name,
        signature: sign(artifact, key, version, folder),
      };
    }
    const manifest = {
      version,
      notes,
      pub_date: new Date().toISOString().replace(/\.\d+Z$/, 'Z'),
      platforms,
    };
    const draft = path.join(folder, MANIFEST);
    writeFileSync(draft, `${JSON.stringify(manifest, null, 2)}\n`);

    // Run in the draft's folder, so its reasons name update.json and not a temporary path.
    const replaces = existsSync(MANIFEST) ? ['--replaces', path.resolve(MANIFEST)] : [];
    const checked = spawnSync(
      check,
      [MANIFEST, publicKey, ...replaces, ...artifacts.map(({ file }) => path.resolve(file))],
      {
        cwd: folder,
        stdio: ['ignore', 'pipe', 'inherit'],
      },
    );
    if (checked.error)
      refuse(`cannot run ${check}: ${checked.error.code ?? checked.error.message}`);
    if (checked.status !== 0) refuse(`${MANIFEST} was not written`);

    // Written beside its final name and renamed, so update.json is never half written.
    const partial = `.${MANIFEST}.${process.pid}.tmp`;
    try {
      writeFileSync(partial, readFileSync(draft));
      renameSync(partial, MANIFEST);
    } catch (error) {
      rmSync(partial, { force: true });
      refuse(`cannot write ${MANIFEST}: ${error.code ?? error.message}`);
    }
    console.log(
      `${MANIFEST}: version ${version} for ${artifacts.map(({ platform }) => platform).join(', ')}`,
    );
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

try {
  release(process.argv.slice(2));
} catch (error) {
  if (!(error instanceof Refusal)) throw error;
  console.error(`release: ${error.message}`);
  process.exitCode = 1;
}
