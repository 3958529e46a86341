#!/usr/bin/env bash
# Runs every benchmark natively (host build) and under Wine (win64 build). Not part of the tests:
# each benchmark prints its figures and its ratio against a reference measured in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=wine-loaders.sh
. "$root/scripts/wine-loaders.sh"
"$root/scripts/setup.sh" >/dev/null
choose_32bit_route
describe_32bit_route
# The Windows benchmarks that open windows get a private X display when there is none.
xvfb_pid=""
trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null' EXIT
if [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    exec {display_fd}<> <(:)
    Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    read -r -t 20 -u "$display_fd" display_number
    exec {display_fd}<&-
    export DISPLAY=":$display_number"
fi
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
# The launcher updating a build of 256 MiB from nginx on loopback, against plain blocking WinINet
# in the same run (bench/update_road_bench.py), on the product's 32-bit build where this machine
# runs 32-bit programs natively (under the emulator its speed says nothing of a player's).
preset=win64
[ "$LAUNCHER_32BIT_ROUTE" = native ] && preset=win32
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
echo "== $preset: update_road_bench"
# The system's python, which has the packages scripts/setup.sh installs.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" "$root/bench/update_road_bench.py" "$root/build/$preset"
