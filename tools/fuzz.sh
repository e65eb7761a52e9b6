#!/usr/bin/env bash
# Runs every libFuzzer target of the fuzz build for the given number of seconds each, one
# after the other, from its committed seeds (fuzz/corpus/<target>/) plus what earlier runs
# found (kept in the build folder). Prints executions, coverage and findings per target, and
# exits non-zero when any target found something.
#
#   tools/fuzz.sh [seconds per target] [fuzz build folder]
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
build=${2:-build-fuzz}
runs="$build/runs"
failed=0

# Reports are symbolized, and UBSan stops at its first finding so libFuzzer saves the input.
export ASAN_OPTIONS=${ASAN_OPTIONS:-symbolize=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

printf '%-18s %12s %10s %10s %8s %9s\n' target executions coverage features corpus findings
for fuzzer in "$build"/fuzzers/fuzz_*; do
  target=$(basename "$fuzzer")
  target=${target#fuzz_}
  corpus="$runs/$target/corpus"
  findings="$runs/$target/findings"
  log="$runs/$target/last-run.log"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings" fuzz/corpus/"$target"
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2560
           -artifact_prefix="$findings/")
  [ -f fuzz/"$target".dict ] && options+=(-dict=fuzz/"$target".dict)
  # New inputs go into the first folder; the committed seeds are only read.
  "$fuzzer" "${options[@]}" "$corpus" fuzz/corpus/"$target" >"$log" 2>&1
  status=$?
  executions=$(awk '/^stat::number_of_executed_units:/ {print $2}' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  units=$(find "$corpus" -type f | wc -l)
  found=$(find "$findings" -type f | wc -l)
  # A target that died without saving an input still counts as a finding.
  if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then
    found=1
  fi
  printf '%-18s %12s %10s %10s %8s %9s\n' "$target" "${executions:-?}" "${coverage:-?}" \
    "${features:-?}" "$units" "$found"
  if [ "$found" -ne 0 ]; then
    failed=1
    echo "  $target: see $log; inputs in $findings/" >&2
    grep -E '^(property broken|SUMMARY|==[0-9]+==ERROR)' "$log" | head -5 | sed 's/^/  /' >&2
  fi
done
exit "$failed"
