#!/usr/bin/env bash
# Keys and signatures made by the real minisign command, once per build, for the signature and
# updater tests: the Windows build's tests read them too, where no minisign runs.
#   make_signing_fixtures.sh OUT_DIR
set -euo pipefail
out=$1
rm -rf "$out.new"
mkdir -p "$out.new"
cd "$out.new"

for key in maker other; do
  minisign -G -W -p "$key.pub" -s "$key.key" >/dev/null
done
sign() { # key file signature [trusted comment]; more options before the key: SIGN_OPTIONS
  minisign -S ${SIGN_OPTIONS:-} -s "$1.key" -m "$2" -x "$3" ${4:+-t "$4"} >/dev/null
}

# A random download in both algorithms: -l signs the file itself ("Ed"), -H its BLAKE2b-512
# hash ("ED"); and the same download signed by another key.
head -c 200000 /dev/urandom >download.bin
SIGN_OPTIONS=-l sign maker download.bin legacy.sig 'legacy build'
SIGN_OPTIONS=-H sign maker download.bin hashed.sig 'hashed build'
sign other download.bin other.sig

# A release of version 0.2.0 as the release tool signs it, and the ways it can be wrong.
printf '\177ELF new Keyvane' >payload
printf '#!/bin/sh\necho new\n' >script
sign maker payload release.sig 'timestamp:1714550400 file:payload version:0.2.0'
sign other payload foreign.sig 'timestamp:1714550400 version:0.2.0'
sign maker payload older.sig 'timestamp:1700000000 version:0.1.0'
sign maker payload unversioned.sig
sign maker script script.sig 'version:0.2.0'

rm -f maker.key other.key
cd ..
rm -rf "$out"
mv "$out.new" "$out"
