#!/usr/bin/env bash
# Fails when the executable imports a DLL that Windows itself does not provide (a mingw
# run-time DLL, for example): the program must run from a bare copy of menduro.exe.
# Given a list of allowed functions (tests/xp_imports.txt), it also fails on any imported
# function missing from that list, and on a subsystem version above Windows XP's 5.1: either
# one keeps the program from starting on Windows XP.
# The functions of delay-loaded DLLs appear in no import table that objdump reads (GNU ld
# leaves the delay-import directory empty), so they are read from the .def lists the
# delay-import libraries are made from, given after the allowed list.
#   tests/check_imports.sh OBJDUMP EXE [ALLOWED_FUNCTIONS [DELAY_IMPORT_DEF...]]
set -euo pipefail
objdump=$1 exe=$2 allowed=${3:-}
delay_defs=("${@:4}")
system='^(advapi32|comctl32|comdlg32|gdi32|kernel32|msvcrt|ole32|oleaut32|shell32|shlwapi|urlmon|user32|version|ws2_32)\.dll$'
headers=$("$objdump" -p "$exe")
# "dll function" for every function of a delay-import list.
delayed=$(for def in "${delay_defs[@]}"; do
            awk '/^LIBRARY/ { dll = tolower($2); next } /^EXPORTS/ { listed = 1; next }
                 listed && /^[A-Za-z_]/ { sub(/@[0-9]+$/, "", $1); print dll " " $1 }' "$def"
          done)
imports=$( (sed -n 's/^\s*DLL Name: //p' <<<"$headers"; cut -s -d' ' -f1 <<<"$delayed") |
          tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || { echo "no imports read from $exe"; exit 1; }
bad=$(grep -v -E "$system" <<<"$imports" || true)
if [ -n "$bad" ]; then echo "$exe imports non-system DLLs: $bad"; exit 1; fi
echo "$exe imports only system DLLs: $(echo $imports)"
[ -n "$allowed" ] || exit 0

# "dll function" for every function imported by name.
functions=$( (awk '/DLL Name:/ { dll = tolower($3); next }
                   dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/ { print dll " " $3 }' <<<"$headers"
              [ -z "$delayed" ] || echo "$delayed") | sort -u)
[ -n "$functions" ] || { echo "no imported functions read from $exe"; exit 1; }
unknown=$(comm -23 <(echo "$functions") <(grep -v '^#' "$allowed" | sort -u))
if [ -n "$unknown" ]; then
  echo "$exe imports functions not known to be on Windows XP SP3 (see $allowed):"
  echo "$unknown"
  exit 1
fi
subsystem=$(awk '/MajorSubsystemVersion/ { major = $2 } /MinorSubsystemVersion/ { minor = $2 }
                 END { printf "%d.%d", major, minor }' <<<"$headers")
if [ "${subsystem%.*}" -gt 5 ] || { [ "${subsystem%.*}" -eq 5 ] && [ "${subsystem#*.}" -gt 1 ]; }; then
  echo "$exe asks for subsystem version $subsystem; Windows XP runs 5.1 and lower"
  exit 1
fi
echo "$exe imports $(wc -l <<<"$functions") functions, all on Windows XP SP3; subsystem $subsystem"
