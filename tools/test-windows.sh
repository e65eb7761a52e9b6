#!/usr/bin/env bash
# Runs the Windows build's tests (build-windows/) under Wine, in a Wine prefix made for this run
# and removed afterwards, without a display: the host tests (arguments go to ctest, e.g.
# -R keyvane_host_tests), then tests/windows/*.test.js.
set -euo pipefail
cd "$(dirname "$0")/.."

# Debian's wine64 package keeps its programs in /usr/lib/wine.
PATH=/usr/lib/wine:$PATH
prefix=$(mktemp -d "${TMPDIR:-/tmp}/keyvane-wine-XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono or Gecko prompt while the prefix is made: the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

wine64 wineboot --init >/dev/null 2>&1
wineserver -w
ctest --preset windows "$@"
# Then the tests that stand up real servers and processes around the Windows programs.
if compgen -G "tests/windows/*.test.js" >/dev/null; then
  node --test --test-concurrency=1 tests/windows/
fi
