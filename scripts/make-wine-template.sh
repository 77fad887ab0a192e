#!/usr/bin/env bash
# Builds the template Wine prefix that every test session copies: a booted prefix with
# Chinese fonts mapped to WenQuanYi Micro Hei and no crash dialog.
#   scripts/make-wine-template.sh DIR
set -euo pipefail
dir=$1
export WINEPREFIX=$dir
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export PATH="/usr/lib/wine:$PATH"
wine=${WINE:-/usr/lib/wine/wine64}

# wineboot needs no display to create a prefix.
DISPLAY= "$wine" wineboot --init >/dev/null 2>&1

reg=$(mktemp --suffix=.reg)
{
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in SimSun 宋体 NSimSun 新宋体 SimHei 黑体 "Microsoft YaHei" 微软雅黑 Tahoma; do
    printf '"%s"="WenQuanYi Micro Hei"\r\n' "$face"
  done
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n"ShowCrashDialog"=dword:00000000\r\n'
} | iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } > "$reg"
DISPLAY= "$wine" regedit /S "$reg" >/dev/null 2>&1
rm -f "$reg"
wineserver -w
touch "$dir/.menduro-ready"
