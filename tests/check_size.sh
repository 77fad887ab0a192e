#!/usr/bin/env bash
# Fails when the shipped executable is larger than 1 MiB: it is built for size and stripped,
# with its debug information in a separate file.
#   tests/check_size.sh EXE
set -euo pipefail
exe=$1
limit=$((1024 * 1024))
size=$(stat -c %s "$exe")
if [ "$size" -ge "$limit" ]; then
  echo "$exe is $size bytes, not under $limit"
  exit 1
fi
echo "$exe is $size bytes, under $limit"
