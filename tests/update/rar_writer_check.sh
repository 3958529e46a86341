#!/usr/bin/env bash
# Checks the build tool tools/rar4store.py: its output equals the golden archive of
# rar_writer_test.cpp, and bsdtar, lsar and unar list and extract what went in.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/src/theme" "$work/big/theme/images"
printf '<config/>\n' > "$work/src/config.xml"
: > "$work/src/empty.txt"
printf '<skin/>\n' > "$work/src/theme/skin.xml"
python3 "$top/tools/rar4store.py" -o "$work/golden.rar" -C "$work/src" config.xml empty.txt theme
cmp "$work/golden.rar" "$top/tests/update/data/rar4_golden.rar"

# A larger tree: every file comes back equal through three outside readers.
python3 - "$work/big" <<'PY'
import os, sys
root = sys.argv[1]
open(os.path.join(root, "config.xml"), "w").write("<config>\n" + "  <x/>\n" * 500 + "</config>\n")
open(os.path.join(root, "theme", "skin.xml"), "w").write("<skin/>\n")
open(os.path.join(root, "theme", "images", "bg.bin"), "wb").write(bytes((i * 37 + (i >> 7)) & 0xFF for i in range(300000)))
open(os.path.join(root, "theme", "images", "empty.png"), "wb").close()
PY
python3 "$top/tools/rar4store.py" -o "$work/big.rar" -C "$work/big"
lsar -t "$work/big.rar" | grep -q '6 passed, 0 failed' || { lsar -t "$work/big.rar"; exit 1; }
test "$(bsdtar -tf "$work/big.rar" | sort | tr '\n' ' ')" = "config.xml theme theme/images theme/images/bg.bin theme/images/empty.png theme/skin.xml " \
  || { bsdtar -tvf "$work/big.rar"; exit 1; }
mkdir "$work/by-bsdtar" "$work/by-unar"
bsdtar -xf "$work/big.rar" -C "$work/by-bsdtar"
unar -q -D -o "$work/by-unar" "$work/big.rar" >/dev/null
diff -r "$work/big" "$work/by-bsdtar"
diff -r "$work/big" "$work/by-unar"
echo "rar4store output checked with bsdtar, lsar and unar"
