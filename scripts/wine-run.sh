#!/usr/bin/env bash
# Runs a Windows program under Wine in the build folder's private prefix (never the user's own).
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --like PROGRAM.exe TOOL [ARGS...]   runs one of Wine's tools (reg, winecfg, ...)
#                                                  with the loader PROGRAM.exe needs
#   wine-run.sh --loader PROGRAM.exe               prints the loader PROGRAM.exe needs
# The prefix is created on first use; scripts/test.sh keeps one wineserver alive for a run.
# With LAUNCHER_HEAP_CHECK=1 Wine checks the heap, and its heap warnings are also appended to
# $WINEPREFIX.heap.log (with $LAUNCHER_TEST, the test that ran), where scripts/test.sh finds them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-loaders.sh
. "$here/wine-loaders.sh"

mode=run
case "${1:-}" in
    --like) mode=tool; shift ;;
    --loader) mode=loader; shift ;;
esac
exe=$1
[ "$mode" = tool ] && shift

loader=$(wine_loader_for "$exe")
[ -x "$loader" ] || loader=$(command -v wine)
if [ "$mode" = loader ]; then
    echo "$loader"
    exit 0
fi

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
export WINELOADER=$loader

if [ ! -e "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -e "$WINEPREFIX/system.reg" ]; then
            "$loader" wineboot -i >/dev/null 2>&1 || true
            "$(wine_server)" -w || true
            # Wine links the prefix's desktop, documents and the like to the user's home folder:
            # shortcuts the programs make stay inside the prefix instead.
            for link in "$WINEPREFIX"/drive_c/users/*/*; do
                if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
            done
        fi
    ) 9>"$WINEPREFIX.lock"
fi

if [ "${LAUNCHER_HEAP_CHECK:-}" = 1 ]; then
    # Wine forgives a bad free or a freed block used again where Windows does not; with heap
    # checking on it says so on its error stream.
    export WINEDEBUG="$WINEDEBUG,err+heap,warn+heap"
    heap_log="$WINEPREFIX.heap.log"
    test_name=${LAUNCHER_TEST:-$(basename "$exe")}
    exec "$loader" "$@" 2> >(while IFS= read -r line; do
        printf '%s\n' "$line" >&2
        case "$line" in
            *err:heap:* | *warn:heap:*) printf '%s: %s\n' "$test_name" "$line" >>"$heap_log" ;;
        esac
    done)
fi
exec "$loader" "$@"
