#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the core's unit tests
# natively (under AddressSanitizer), the build checks of both Windows targets, and the
# Windows-side and end-to-end tests under wine64.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh"

status=0
for target in native win32 win64; do
  echo "== tests: $target"
  ctest --test-dir "$root/build/$target" --output-on-failure -j2 || status=1
done
exit $status
