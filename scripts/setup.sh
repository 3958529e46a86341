#!/usr/bin/env bash
# Installs everything the build and the tests need, from Debian's packages only, and builds the
# third-party libraries into the cache. Safe to run again: it only does what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo

PACKAGES=(
    # toolchains and build tools
    cmake ninja-build make perl clang-format xz-utils dpkg-dev g++ clang libclang-rt-14-dev
    g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-i686-dev mingw-w64-x86-64-dev libz-mingw-w64-dev
    # native libraries for the host build
    googletest libgtest-dev libssl-dev zlib1g-dev libpng-dev libtinyxml2-dev
    # running and checking the Windows programs
    wine wine64 xvfb xauth xdotool python3 python3-pefile python3-cryptography
    # a window manager for the update-road benchmark's display (as a player's desktop has one)
    evilwm
    # outside references used by the tests
    nginx openssl curl imagemagick libarchive-tools unar liblnk-utils zip unzip
    # the sample theme's PNGs stored losslessly at their smallest when the program is built
    optipng
    # the sample theme's fonts cut down to the characters the theme can show
    python3-fonttools
    # the sample theme's font; PngSuite and broken PNG/JPEG files for the image decoder tests
    fonts-dejavu-core golang-1.19-src
)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
# 32-bit Wine, for machines whose kernel runs 32-bit programs.
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed' || missing+=(wine32:i386)

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx i386 || $SUDO dpkg --add-architecture i386
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

"$here/deps.sh" host i686-w64-mingw32 x86_64-w64-mingw32

# Where the kernel cannot run 32-bit programs but gives a private namespace its own binfmt_misc,
# the emulator of the emulated 32-bit route (scripts/in-32bit-route.sh) joins the cache. Without
# it the scripts take the x86-64-only route, and say so.
# shellcheck source=wine-loaders.sh
. "$here/wine-loaders.sh"
if ! wine_runs_32bit && "$here/in-32bit-route.sh" --kernel-allows; then
    "$here/deps.sh" qemu-i386 || echo "setup: no emulator for the 32-bit programs could be fetched"
fi
