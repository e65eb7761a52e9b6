// The test CA and certificates for the Windows programs under Wine. Wine's crypt32 refuses an
// ECDSA signature whose r or s is shorter than 32 bytes (one with a leading zero byte, about
// one certificate in 128), where Windows verifies it; so these tests take a PKI whose every
// signature is full length, and a refusal always means what the test means.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

import { makeTestPki } from '../e2e/update-fixtures.js';

const run = promisify(execFile);
const CERTIFICATES = ['ca', 'server', 'wrong-host'];
const ATTEMPTS = 20;

// The byte lengths of the INTEGERs (r and s) in a PEM certificate's ECDSA signature.
async function signatureIntegerLengths(pem) {
  const der = `${pem}.der`;
  await run('openssl', ['x509', '-in', pem, '-outform', 'DER', '-out', der]);
  const { stdout: outer } = await run('openssl', ['asn1parse', '-inform', 'DER', '-in', der]);
  // The signature is the certificate's last element, a BIT STRING holding a SEQUENCE of both.
  const offset = outer.trim().split('\n').at(-1).trim().split(':')[0];
  const { stdout: inner } = await run('openssl', [
    'asn1parse',
    '-inform',
    'DER',
    '-in',
    der,
    '-strparse',
    offset,
  ]);
  return [...inner.matchAll(/l=\s*(\d+) prim: INTEGER/g)].map((match) => Number(match[1]));
}

export async function makeWinePki(work) {
  for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
    const pki = await makeTestPki(work);
    const lengths = await Promise.all(
      CERTIFICATES.map((name) => signatureIntegerLengths(work.file(`${name}.pem`))),
    );
    if (lengths.every((pair) => pair.length === 2 && pair.every((length) => length >= 32)))
      return pki;
  }
  throw new Error(`no test PKI with full-length signatures in ${ATTEMPTS} attempts`);
}
