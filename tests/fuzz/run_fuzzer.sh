#!/usr/bin/env bash
# Runs one fuzz target for SECONDS over its seeds (tests/fuzz/corpus/NAME, only read) and a
# working corpus that keeps what it finds. A finding ends the run with a failure and leaves its
# reproducer in FINDINGS_DIR; replay it with: FUZZER REPRODUCER
#   run_fuzzer.sh FUZZER SECONDS WORK_CORPUS FINDINGS_DIR
set -euo pipefail
fuzzer=$1
seconds=$2
corpus=$3
findings=$4
name=$(basename "$fuzzer")
seeds=$(cd "$(dirname "$0")" && pwd)/corpus/${name%_fuzz}
mkdir -p "$corpus" "$findings"
exec "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/$name-" "$corpus" "$seeds"
