#!/usr/bin/env bash
# Builds the three configurations: native (core and unit tests), win32 (the shipped
# program) and win64 (the program, its driver and tests, run under wine64).
#   scripts/build.sh [native] [win32] [win64]     (default: all three)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(native win32 win64)

count=${#targets[@]}
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  dir=$root/build/$target
  case $target in
    native) args=(-DMENDURO_SANITIZE=ON) ;;
    win32) args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-i686.cmake) ;;
    win64) args=(-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-x86_64.cmake) ;;
    *) echo "build: unknown target $target" >&2; exit 2 ;;
  esac
  # One line per target: make's percentages ("[ 42%] Building CXX object ...") start again
  # from 0 for each.
  echo "build: $target ($((i + 1)) of $count)"
  started=$SECONDS
  [ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" "${args[@]}" >/dev/null
  cmake --build "$dir" -j"$(nproc)" -- --no-print-directory
  echo "build: $target done in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
done
