#!/usr/bin/env bash
# Fails when the executable imports a DLL that Windows itself does not provide (a mingw
# run-time DLL, for example): the program must run from a bare copy of menduro.exe.
#   tests/check_imports.sh OBJDUMP EXE
set -euo pipefail
objdump=$1 exe=$2
system='^(advapi32|comctl32|comdlg32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|urlmon|user32|version|ws2_32)\.dll$'
imports=$("$objdump" -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
[ -n "$imports" ] || { echo "no imports read from $exe"; exit 1; }
bad=$(grep -v -E "$system" <<<"$imports" || true)
if [ -n "$bad" ]; then echo "$exe imports non-system DLLs: $bad"; exit 1; fi
echo "$exe imports only system DLLs: $(echo $imports)"
