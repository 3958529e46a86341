#!/usr/bin/env bash
# lnkinfo (liblnk) reads a shortcut our code wrote under Wine: target, arguments, working
# folder and icon must be what was asked for.
set -euo pipefail
exe=$1
runner=$2
build_root=$(cd "$(dirname "$exe")" && while [ ! -e CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
prefix=${WINEPREFIX:-$build_root/wineprefix}
name=LnkinfoCheck$$
SHORTCUT_LNKINFO_NAME=$name WINEPREFIX=$prefix "$runner" "$exe" --gtest_filter=ShortcutForLnkinfo.*
lnk=$(find "$prefix/drive_c/users/Public" -name "$name.lnk" | head -1)
trap 'rm -f "$lnk"' EXIT
test -n "$lnk" || { echo "shortcut not found"; exit 1; }
info=$(lnkinfo "$lnk")
echo "$info"
grep -q 'Command line arguments[[:space:]]*: -server http://127.0.0.1/' <<<"$info"
grep -qi 'Working directory[[:space:]]*: C:\\LnkinfoGame\\bin$' <<<"$info"
grep -qi 'Icon location[[:space:]]*: C:\\LnkinfoGame\\bin\\Game.exe' <<<"$info"
grep -qi 'Icon index[[:space:]]*: 3' <<<"$info"
grep -qi 'Game.exe' <<<"$info"
echo "lnkinfo agrees"
