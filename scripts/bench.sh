#!/usr/bin/env bash
# Benchmark (not part of the tests): builds both Windows targets, then inside one Wine session
# starts the lab and times the program against a minimal window program side by side, and
# prints one table: whole runs, start-up, the window's worst answer time and the exe sizes.
#   scripts/bench.sh [STARTS]     (STARTS: starts per start-up figure, default 5)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" win32 win64
exec "$root/scripts/wine-session.sh" python3 "$root/scripts/bench.py" "$root/build" "${1:-5}"
