#!/usr/bin/env bash
# Launcher.exe under Wine with the controller steps as they are: every start command ends
# with exit code 0; "/crc" creates no log and no window.
set -euo pipefail
launcher=$1
runner=$2
build_root=$(cd "$(dirname "$launcher")" && while [ ! -e CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
export WINEPREFIX=${WINEPREFIX:-$build_root/wineprefix}
"$runner" "$launcher" /crc >/dev/null 2>&1 || true   # creates the prefix on first use
dir=$WINEPREFIX/drive_c/entry_test_$$
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir"
cp "$launcher" "$dir/Launcher.exe"
for args in "/crc" "" "/fast" "/restart /auto" "/download 12345" "/u C:\\nowhere" \
            "/ug \"C:\\x\\Game.lnk\" C:\\nowhere" "/setlongname \"C:\\a\" \"b\" \"c\""; do
    set +e
    eval "timeout 60 \"$runner\" \"$dir/Launcher.exe\" $args"
    code=$?
    set -e
    echo "Launcher.exe $args -> $code"
    test "$code" -eq 0 || { echo "unexpected exit code"; exit 1; }
done
if ls "$dir"/*.log >/dev/null 2>&1; then echo "a log was written without the configuration asking for it"; exit 1; fi
echo "entry point ends cleanly"
