#!/usr/bin/env bash
# COSInfo under the Windows versions Wine can pretend to be, in a prefix of its own, and the
# module version text against what pefile reads from Launcher.exe.
set -euo pipefail
exe=$1
runner=$2
launcher=$3
# shellcheck source=../../scripts/wine-loaders.sh
. "$(dirname "$runner")/wine-loaders.sh"
build_root=$(cd "$(dirname "$exe")" && while [ ! -e CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
export WINEPREFIX=$build_root/wineprefix-osinfo
"$runner" "$exe" --gtest_filter=NONE >/dev/null 2>&1 || true
for pair in "win7:Windows 7" "win81:Windows 8.1" "win10:Windows 10"; do
    version=${pair%%:*}
    WINEDEBUG=-all "$runner" --like "$exe" winecfg /v "$version" >/dev/null 2>&1
    "$(wine_server)" -w || true
    OSINFO_EXPECT="Microsoft ${pair#*:} " "$runner" "$exe" --gtest_filter=OsInfo.QueryDescribesThisSystem
done
expected=$(/usr/bin/python3 - "$launcher" <<'PY'
import sys, pefile
pe = pefile.PE(sys.argv[1])
ms, ls = pe.VS_FIXEDFILEINFO[0].FileVersionMS, pe.VS_FIXEDFILEINFO[0].FileVersionLS
print("%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF))
PY
)
echo "pefile: $expected"
cp "$launcher" "$WINEPREFIX/drive_c/Launcher.exe"
OSINFO_VERSION_FILE='C:\Launcher.exe' OSINFO_VERSION_EXPECT=$expected "$runner" "$exe" --gtest_filter=OsInfo.ModuleVersion
