#!/usr/bin/env bash
# Builds what is needed and runs Menduro under wine64. On a desktop the window appears there
# and the command ends when it is closed; without a display the program runs on a private
# Xvfb and the command saves a screenshot of the window and prints its path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" win64
exec "$root/scripts/wine-session.sh" python3 "$root/scripts/show_program.py" "$root/build/win64"
