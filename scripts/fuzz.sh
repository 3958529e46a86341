#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan/UBSan) and runs each for a while from its seeds.
#   scripts/fuzz.sh [SECONDS-PER-TARGET]   (default 180)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-180}
cd "$root"
"$root/scripts/setup.sh" >/dev/null
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" >/dev/null
for exe in "$root"/build/fuzz/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    name=$(basename "$exe")
    seeds="$root/fuzz/seeds/${name#fuzz_}"
    corpus="$root/build/fuzz/corpus/$name"
    mkdir -p "$corpus"
    echo "== $name for ${seconds}s"
    args=("$corpus")
    [ -d "$seeds" ] && args+=("$seeds")
    dict="$root/fuzz/${name#fuzz_}.dict"
    [ -f "$dict" ] && args=("-dict=$dict" "${args[@]}")
    "$exe" -max_total_time="$seconds" -print_final_stats=1 "${args[@]}" 2>&1 | tail -n 4
done
