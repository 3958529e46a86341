#!/usr/bin/env bash
# Runs a command on the emulated 32-bit route: in a private user and mount namespace whose own
# binfmt_misc (Linux 6.7 and later) hands 32-bit x86 programs to QEMU's user-mode emulator, so
# that Wine's 32-bit loader runs where the kernel cannot run 32-bit programs. The registration
# lives and dies with the namespace: nothing is registered or mounted on the machine itself.
# Inside, root is root (mapped to itself) and files of every other user show as nobody's.
#   in-32bit-route.sh COMMAND [ARGS...]
#   in-32bit-route.sh --kernel-allows   exits 0 where the kernel gives such a namespace its own
#                                       binfmt_misc (whether or not the emulator is there yet)
#   in-32bit-route.sh --check           exits 0 where Wine's 32-bit loader starts on this route
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=wine-loaders.sh
. "$here/wine-loaders.sh"

# 32-bit little-endian x86 ELF programs and shared objects, as the binfmt_misc documentation
# gives them for QEMU (the kernel decodes the \x escapes).
ELF_I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
ELF_I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

namespace() {
    unshare --user --mount --fork --map-root-user "$@"
}

case "${1:-}" in
--kernel-allows)
    namespace mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc >/dev/null 2>&1
    exit
    ;;
--check)
    [ -x "$QEMU_I386" ] || exit 1
    namespace "$0" --inside "$WINE_LOADER_32" --version >/dev/null 2>&1
    exit
    ;;
--inside)
    shift
    mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
    # F: the kernel opens the emulator once, now, and so finds it from every process after.
    printf ':qemu-i386:M::%s:%s:%s:F' "$ELF_I386_MAGIC" "$ELF_I386_MASK" "$QEMU_I386" \
        >/proc/sys/fs/binfmt_misc/register
    export LAUNCHER_32BIT_ROUTE=emulated
    exec "$@"
    ;;
esac
[ $# -gt 0 ] || { echo "usage: in-32bit-route.sh COMMAND [ARGS...]" >&2; exit 2; }
exec unshare --user --mount --fork --map-root-user "$0" --inside "$@"
