#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's private prefix (never the user's own).
#   wine-run.sh PROGRAM.exe [ARGS...]
# The prefix is created on first use; scripts/test.sh keeps one wineserver alive for a run.
set -euo pipefail
exe=$1

find_build_root() {
    local d
    d=$(cd "$(dirname "$1")" && pwd)
    while [ "$d" != / ]; do
        [ -e "$d/CMakeCache.txt" ] && { echo "$d"; return; }
        d=$(dirname "$d")
    done
    pwd
}

if [ -z "${WINEPREFIX:-}" ]; then
    WINEPREFIX=$(find_build_root "$exe")/wineprefix
fi
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries or desktop files of Wine's menu builder in the user's home.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree=;mshtml=;winemenubuilder.exe=d}

# PE32+ programs need the 64-bit loader; PE32 ones the 32-bit loader.
machine=$(od -An -tx1 -j "$(( $(od -An -tu4 -j 60 -N 4 "$exe") + 4 ))" -N 2 "$exe" | tr -d ' \n')
if [ "$machine" = "6486" ]; then
    loader=/usr/lib/wine/wine64
else
    loader=/usr/lib/wine/wine
fi
[ -x "$loader" ] || loader=$(command -v wine)
export WINELOADER=$loader

if [ ! -e "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -e "$WINEPREFIX/system.reg" ]; then
            "$loader" wineboot -i >/dev/null 2>&1 || true
            wineserver -w || true
            # Wine links the prefix's desktop, documents and the like to the user's home folder:
            # shortcuts the programs make stay inside the prefix instead.
            for link in "$WINEPREFIX"/drive_c/users/*/*; do
                if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
            done
        fi
    ) 9>"$WINEPREFIX.lock"
fi
exec "$loader" "$@"
