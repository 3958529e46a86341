#!/usr/bin/env bash
# The main job: sets up the machine, builds both programs and runs the launcher under Wine in a
# private prefix against the local update server, on the machine's display or, without one, on a
# private Xvfb display with a screenshot of each page; ends with a summary and stops every server.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# shellcheck source=wine-loaders.sh
. "$root/scripts/wine-loaders.sh"
# (Already done when the demo came back on the emulated 32-bit route, below.)
[ -n "${LAUNCHER_SETUP_DONE:-}" ] || "$root/scripts/setup.sh"
choose_32bit_route
enter_32bit_route "$0" "$@"
describe_32bit_route

# The product is the 32-bit build; only without a 32-bit route is the x86-64 build of the same
# code run instead. Only what the demo runs is built: the two programs (the launcher carries the
# assistant and the sample theme) and the helpers the run calls.
preset=win32
[ "$LAUNCHER_32BIT_ROUTE" != none ] || preset=win64
build=$root/build/$preset
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$(nproc)" --target \
    Launcher Kelvash game_client_standin set_resource forge_messages close_boxes click_buttons
file "$build/launcher/Launcher.exe" "$build/assistant/Kelvash.exe"

# A fresh private prefix for every demo.
export WINEPREFIX=$build/demo-prefix WINEDEBUG=-all
rm -rf "$WINEPREFIX"
work=$(mktemp -d)
cleanup() {
    WINEPREFIX=$WINEPREFIX "$(wine_server)" -k >/dev/null 2>&1 || true
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# The machine's display when there is one; else a private Xvfb on a free display number, and a
# screenshot of every page the wizard shows.
shots=()
if [ -z "${DISPLAY:-}" ] || ! xdotool getdisplaygeometry >/dev/null 2>&1; then
    for n in $(seq 97 150); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
        export DISPLAY=":$n"
        break
    done
    rm -rf "$build/demo-shots" && mkdir -p "$build/demo-shots"
    shots=("$build/demo-shots")
fi

cp "$build/launcher/Launcher.exe" "$work/"
echo "== Launcher.exe /crc (the image CRC every distributed copy of this build shares)"
(cd "$work" && timeout 120 "$root/scripts/wine-run.sh" "$work/Launcher.exe" /crc) || true
if [ -e "$work/crc.txt" ]; then echo "crc.txt: $(cat "$work/crc.txt")"; else echo "no crc.txt written"; fi
echo "== Launcher.exe installs the sample build from the local update server and starts the game client"
py=/usr/bin/python3; [ -x "$py" ] || py=python3
if ! WINEPREFIX=$WINEPREFIX timeout 400 "$py" "$root/tests/e2e/demo_run.py" "$build" "${shots[@]}"; then
    echo "the demo run failed"
    exit 1
fi
