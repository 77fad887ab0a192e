#!/usr/bin/env bash
# Benchmark (not part of the tests): builds both Windows targets, then inside one Wine session
# starts the lab and times the program against a floor program (the same controls, nothing
# else) and a minimal window program side by side, and prints one table: start-up, the run
# after it, CPU and peak working set, the window's worst answers beside an idle control, and
# the exe sizes.
#   scripts/bench.sh [ROUNDS]     (ROUNDS: rounds per figure, the first a warm-up; default 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" win32 win64
exec "$root/scripts/wine-session.sh" python3 "$root/scripts/bench.py" "$root/build" "${1:-15}"
