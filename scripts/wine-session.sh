#!/usr/bin/env bash
# Runs a command inside a fresh Wine session: a new prefix copied from a template built once,
# Chinese text set up (zh_CN.UTF-8, code page 936, WenQuanYi Micro Hei for the CJK faces),
# an X display (Xvfb when none is set), and a private network namespace with only loopback,
# so nothing the program sends can leave the machine.
#
#   scripts/wine-session.sh COMMAND [ARGS...]
#
# The command sees WINE (the wine64 loader), WINEPREFIX, DISPLAY and LANG,
# MENDURO_ON_XVFB=1 when the display is a private Xvfb, and MENDURO_WINE_TEMPLATE (the
# template prefix, from which the tests' harness can replace a session that hangs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")

if [ "${MENDURO_IN_NETNS:-}" != 1 ] && [ "${MENDURO_NETNS:-1}" = 1 ]; then
  exec unshare --net --mount -- env MENDURO_IN_NETNS=1 "$0" "$@"
fi
if [ "${MENDURO_IN_NETNS:-}" = 1 ]; then
  ip link set lo up
  # Name look-ups fail fast and never leave the machine: only the hosts file answers.
  hosts=$(mktemp)
  printf '127.0.0.1 localhost\n' > "$hosts"
  mount --bind "$hosts" /etc/hosts
  resolv=$(mktemp)
  mount --bind "$resolv" /etc/resolv.conf
fi

export WINE=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export PATH="/usr/lib/wine:$PATH"

export MENDURO_WINE_TEMPLATE=${MENDURO_WINE_TEMPLATE:-$root/build/wine-template}
template=$MENDURO_WINE_TEMPLATE
# Sessions may start side by side (ctest -j): one builds the template, the others wait.
mkdir -p "$(dirname "$template")"
exec 9>"$template.lock"
flock 9
if [ ! -f "$template/.menduro-ready" ]; then
  rm -rf "$template"
  mkdir -p "$template"
  "$here/make-wine-template.sh" "$template"
fi
flock -u 9
exec 9>&-

session=$(mktemp -d /tmp/menduro-wine.XXXXXX)
export WINEPREFIX=$session/prefix
cp -a "$template" "$WINEPREFIX"

xvfb_pid=
if [ -z "${DISPLAY:-}" ] || [ "${MENDURO_XVFB:-}" = 1 ]; then
  # Xvfb picks a free display itself, so sessions can run side by side.
  exec 3<> <(:)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  read -r -t 10 number <&3
  exec 3>&-
  export DISPLAY=:$number MENDURO_ON_XVFB=1
fi

cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$session"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The session's wineserver lives until the session ends (-p without a delay), however long
# the command waits between two Wine programs (a lab starting slowly on a busy machine): a
# server that expired meanwhile would be started afresh by the next program, and the system
# processes it starts (services.exe, explorer.exe) would inherit that program's pipes and
# hold them open. A watcher in a session of its own ends the server, the display and the
# prefix should this script be killed outright (its prefix then outlives it).
wineserver -p >/dev/null 2>&1
setsid bash -c 'while kill -0 "$1" 2>/dev/null; do sleep 2; done
  [ -d "$3" ] || exit 0
  wineserver -k; [ -n "$2" ] && kill "$2"; rm -rf "$3"' watcher $$ "$xvfb_pid" "$session" \
  </dev/null >/dev/null 2>&1 &
# Start the prefix's services before the command so that none holds its output open.
"$WINE" wineboot >/dev/null 2>&1
status=0
"$@" || status=$?
exit $status
