#!/usr/bin/env bash
# Wine cannot create junctions, but reports a symbolic link to a folder as a directory
# reparse point. This prepares tree\link -> precious inside the test prefix and runs the
# link test of the helpers on it; the target must survive.
set -euo pipefail
exe=$1
runner=$2
build_root=$(cd "$(dirname "$exe")" && while [ ! -e CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
prefix=${WINEPREFIX:-$build_root/wineprefix}
"$runner" "$exe" --gtest_filter=NONE >/dev/null 2>&1 || true   # creates the prefix on first use
name=link_test_$$
base=$prefix/drive_c/$name
trap 'rm -rf "$base"' EXIT
mkdir -p "$base/precious" "$base/tree"
printf keep > "$base/precious/keep.txt"
printf own > "$base/tree/own.txt"
ln -s "$base/precious" "$base/tree/link"
HELPERS_LINK_ROOT="C:\\$name" WINEPREFIX=$prefix "$runner" "$exe" \
    --gtest_filter=HelpersFiles.JunctionIsRemovedAsLinkAndTargetIsUntouched
test "$(cat "$base/precious/keep.txt")" = keep || { echo "target was touched"; exit 1; }
test ! -e "$base/tree/own.txt" || { echo "tree not emptied"; exit 1; }
echo "target untouched"
