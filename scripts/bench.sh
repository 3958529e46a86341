#!/usr/bin/env bash
# Runs every benchmark natively (host build) and under Wine (win64 build). Not part of the tests:
# each benchmark prints its figures and its ratio against a reference measured in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" >/dev/null
for preset in host win64; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
    for exe in "$root/build/$preset"/bench/bench_*; do
        [ -x "$exe" ] || continue
        echo "== $preset: $(basename "$exe")"
        case $exe in
            *.exe) "$root/scripts/wine-run.sh" "$exe" ;;
            *) "$exe" ;;
        esac
    done
done
