#!/usr/bin/env bash
# Runs every fuzz target of the core for SECONDS each (default 600), one after another. The
# working corpora grow from run to run outside the repository, in $MENDURO_FUZZ_DIR (default
# ~/.cache/menduro-fuzz); the seeds in tests/fuzz/corpus are only read. A finding fails the
# run and leaves its reproducer in the findings folder; replay it with FUZZER REPRODUCER.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
work=${MENDURO_FUZZ_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/menduro-fuzz}
"$root/scripts/setup.sh"
"$root/scripts/build.sh" native
mkdir -p "$work/logs"

status=0
for fuzzer in "$root"/build/native/fuzz/*_fuzz; do
  name=$(basename "$fuzzer")
  log=$work/logs/$name.log
  if "$root/tests/fuzz/run_fuzzer.sh" "$fuzzer" "$seconds" "$work/corpus/$name" \
      "$work/findings" >"$log" 2>&1; then
    result=clean
  else
    result=FINDING
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  printf '%-24s %-8s %12s executions  (log: %s)\n' "$name" "$result" "${runs:-?}" "$log"
done
[ $status = 0 ] || echo "fuzz: findings in $work/findings"
exit $status
