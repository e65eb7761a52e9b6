#!/usr/bin/env bash
# Builds the host, its tests and the executable with ASan + UBSan in build-sanitize/, then
# runs the host tests and the end-to-end tests against that build. Sanitizer reports go to
# files, so those of the program under WebKitWebDriver are seen too; any report fails the run.
set -uo pipefail
cd "$(dirname "$0")/.."

build=build-sanitize
reports="$PWD/$build/sanitizer-reports"

cmake --preset sanitize || exit 1
cmake --build --preset sanitize || exit 1

rm -rf "$reports"
mkdir -p "$reports"
# Leaks of the libraries under the window (GTK, GLib, fontconfig, WebKit) are theirs, not ours.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitize/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"

status=0
ctest --preset sanitize || status=1
KEYVANE_BUILD_DIR="$build" xvfb-run -a -s "-screen 0 1920x1080x24" \
  node --test --test-reporter=spec --test-concurrency=1 tests/e2e/ || status=1

if compgen -G "$reports/*" >/dev/null; then
  echo "Sanitizer reports:" >&2
  for report in "$reports"/*; do
    echo "--- $report" >&2
    head -60 "$report" >&2
  done
  status=1
fi
exit "$status"
