#!/usr/bin/env bash
# Sets up the machine, builds every preset and runs every test: the portable code natively with
# sanitizers, the Windows programs under Wine (windows on a private Xvfb display), the fuzz
# targets over their seed inputs. Ends with one line: "tests: N passed, N failed".
#
# While working on one part, two variables narrow a run (the full run is the default):
#   TEST_PRESETS="host win32"  builds and tests only these presets (fuzz included only if named)
#   TEST_REGEX=Checker         runs only the tests whose names match (ctest -R)
# and one end-to-end scenario (tests/e2e/scenarios) runs alone, on the preset that runs here:
#   scripts/test.sh --e2e NAME   or   TEST_E2E=NAME scripts/test.sh   (NAME may be a regex)
set -uo pipefail
if [ "${1:-}" = "--e2e" ] && [ -n "${2:-}" ]; then
    TEST_E2E=$2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
# The Windows tests spend much of their time waiting (on Wine's start, on loopback servers, on the
# time limits they test), so two more run at once than there are cores: on two cores that keeps
# the cores busy. Many more than that (twice the cores on eight) is slower again: the scenarios'
# prefix copies and Wine starts get in each other's way.
windows_test_jobs=$((jobs + 2))

# (Already done when the run came back on the emulated 32-bit route, below.)
if [ -z "${LAUNCHER_SETUP_DONE:-}" ]; then
    "$root/scripts/setup.sh" || { echo "tests: 0 passed, 1 failed"; exit 1; }
fi
# shellcheck source=wine-loaders.sh
. "$root/scripts/wine-loaders.sh"
choose_32bit_route
enter_32bit_route "$0" "$@"
describe_32bit_route

passed=0
failed=0
failures=()

build_preset() {
    echo "== building $1"
    cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"
}

# run_ctest NAME CTEST-ARGS...: runs ctest and adds its counts to the totals.
run_ctest() {
    local name=$1 parallel=$jobs; shift
    local out
    [[ $name == win* ]] && parallel=$windows_test_jobs
    echo "== testing $name"
    out=$(mktemp)
    ctest --output-on-failure -j "$parallel" "$@" 2>&1 | tee "$out"
    local line total bad
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$out" | tail -n 1)
    if [ -n "$line" ]; then
        bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
        total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
        passed=$((passed + total - bad))
        failed=$((failed + bad))
        [ "$bad" = 0 ] || failures+=("$name")
    elif ! grep -q 'No tests were found' "$out"; then
        failed=$((failed + 1)); failures+=("$name (ctest did not run)")
    elif [ -n "${TEST_E2E:-}" ]; then
        # A scenario asked for by name that matches nothing is a mistake, not a pass.
        failed=$((failed + 1)); failures+=("$name (no scenario matches ${TEST_E2E})")
    fi
    rm -f "$out"
}

cleanup() {
    for p in "${wine_prefixes[@]:-}"; do
        [ -n "$p" ] && WINEPREFIX=$p "$wineserver" -k >/dev/null 2>&1
    done
    [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT

# One X display for every program that opens a window, on a display number that is free.
start_xvfb() {
    local n
    for n in $(seq 91 150); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [ -e "/tmp/.X11-unix/X$n" ] && { export DISPLAY=":$n"; return 0; }
            sleep 0.1
        done
        kill "$xvfb_pid" 2>/dev/null; xvfb_pid=""
    done
    echo "test: no X display could be started" >&2
    return 1
}

# A private prefix per build folder and one wineserver kept alive for the whole run.
wineserver=$(wine_server)
wine_prefixes=()
prepare_wine() {
    local prefix=$root/build/$1/wineprefix loader=$2
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
    if [ ! -e "$prefix/system.reg" ]; then
        WINEPREFIX=$prefix WINELOADER=$loader "$loader" wineboot -i >/dev/null 2>&1
        WINEPREFIX=$prefix "$wineserver" -w
        # The prefix's desktop and documents are its own folders, not links to the user's home:
        # shortcuts the tests make never land there.
        for link in "$prefix"/drive_c/users/*/*; do
            if [ -L "$link" ]; then rm "$link" && mkdir "$link"; fi
        done
    fi
    WINEPREFIX=$prefix "$wineserver" -p </dev/null >/dev/null 2>&1
    # Start Wine's background services now, with their streams on /dev/null: started by the first
    # test they would inherit ctest's output pipe and keep every test waiting for it.
    WINEPREFIX=$prefix WINELOADER=$loader "$loader" wineboot </dev/null >/dev/null 2>&1
    # The same for the desktop process, which the first program to ask for the desktop window
    # starts: it would keep that test's error stream, and ctest waiting on it, until the run ends.
    WINEPREFIX=$prefix WINELOADER=$loader "$loader" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1
    wine_prefixes+=("$prefix")
}

# One code format for the whole tree (.clang-format).
echo "== checking the code format"
if git -C "$root" ls-files -z '*.cpp' '*.h' | (cd "$root" && xargs -0 clang-format --dry-run --Werror) 2>/tmp/format.$$; then
    passed=$((passed + 1))
else
    head -n 20 /tmp/format.$$
    failed=$((failed + 1)); failures+=("code format")
fi
rm -f /tmp/format.$$

# Where this machine runs 32-bit programs natively the product's own build runs every Windows
# test, and the 64-bit build only compiles the two programs (the code stays 64-bit clean without a
# second suite). On the emulated route, where each 32-bit program runs several times slower, the
# 64-bit build runs every Windows test and the 32-bit build the tests labelled route32: those of
# what can differ between the builds (pointer and size widths, the wire between the two programs,
# the registry view and program files folder of a 32-bit program, the image checks of a PE32
# image). Without a 32-bit route the 32-bit build has its image checks only.
route=$LAUNCHER_32BIT_ROUTE
if [ -n "${TEST_E2E:-}" ]; then
    TEST_REGEX="^E2E_(${TEST_E2E})\$"
    if [ -z "${TEST_PRESETS:-}" ]; then
        if [ "$route" = native ]; then TEST_PRESETS=win32; else TEST_PRESETS=win64; fi
    fi
fi
presets=${TEST_PRESETS:-host win32 win64 fuzz}
wanted() { [[ " $presets " == *" $1 "* ]]; }
win64_programs_only=false
[ -z "${TEST_PRESETS:-}" ] && [ "$route" = native ] && win64_programs_only=true
regex=()
[ -n "${TEST_REGEX:-}" ] && regex=(-R "$TEST_REGEX")
# On the emulated route the 32-bit tests run are the route32 set and the image checks, unless a
# run names its tests (TEST_REGEX, --e2e): then they are chosen among all.
win32_labels=()
[ "$route" = emulated ] && [ -z "${TEST_REGEX:-}" ] && win32_labels=(-L '^(static|route32)$')

for preset in host win32 win64; do
    wanted "$preset" || continue
    if [ "$preset" = win64 ] && $win64_programs_only; then
        echo "== building win64 (the programs only, to keep the code 64-bit clean)"
        cmake --preset win64-check >/dev/null && cmake --build --preset win64-check -j "$jobs" --target Launcher Kelvash ||
            { failed=$((failed + 1)); failures+=("build win64"); }
        continue
    fi
    if [ "$preset" = win32 ] && [ "$route" = none ]; then
        echo "== building win32 (the programs and their image checks; this machine cannot run 32-bit programs)"
        cmake --preset win32 >/dev/null &&
            cmake --build --preset win32 -j "$jobs" --target Launcher Kelvash LauncherTestSeams KelvashTestSeams ||
            { failed=$((failed + 1)); failures+=("build win32"); }
        continue
    fi
    if [ "$preset" = win32 ] && [ ${#win32_labels[@]} -gt 0 ]; then
        echo "== building win32 (what the route32 tests and the image checks need)"
        cmake --preset win32 >/dev/null && cmake --build --preset win32 -j "$jobs" --target route32_tests ||
            { failed=$((failed + 1)); failures+=("build win32"); }
        continue
    fi
    build_preset "$preset" || { failed=$((failed + 1)); failures+=("build $preset"); }
done

wanted host && run_ctest host --preset host "${regex[@]}"

start_xvfb || { failed=$((failed + 1)); failures+=("Xvfb"); }

# Wine's heap warnings of this run (scripts/wine-run.sh writes them beside each prefix). A test
# fails on its own when its program printed one; a program whose output a test script keeps to
# itself is caught here.
heap_logs() {
    ls "$root"/build/win*/wineprefix*.heap.log "$root"/build/win*/e2e-prefixes/*.heap.log 2>/dev/null
}
heap_logs | xargs -r rm -f

if wanted win64 && ! $win64_programs_only; then
    prepare_wine win64 "$WINE_LOADER_64"
    run_ctest win64 --preset win64 "${regex[@]}"
fi

if ! wanted win32; then
    :
elif [ "$route" != none ]; then
    prepare_wine win32 "$WINE_LOADER_32"
    run_ctest win32 --preset win32 "${win32_labels[@]}" "${regex[@]}"
else
    echo "== win32: only the image checks run; this machine cannot run 32-bit programs (the win64 build runs the same tests)"
    run_ctest win32 --preset win32 -L static "${regex[@]}"
fi

heap_tests=$(heap_logs | xargs -r cat | sed 's/: .*//' | sort -u | tr '\n' ' ')
if [ -n "$heap_tests" ]; then
    echo "== Wine's heap checking found faults in: $heap_tests(lines in build/win*/*.heap.log)"
    failed=$((failed + 1)); failures+=("heap faults in: $heap_tests")
fi

if ! wanted fuzz; then
    :
elif build_preset fuzz; then
    run_ctest fuzz --test-dir "$root/build/fuzz" "${regex[@]}"
else
    failed=$((failed + 1)); failures+=("build fuzz")
fi

[ ${#failures[@]} -eq 0 ] || echo "failed: ${failures[*]}"
echo "tests: $passed passed, $failed failed"
[ "$failed" = 0 ]
