# Sourced by the scripts that run Windows programs: which Wine loader runs which program.
# Debian installs one loader per architecture; the 32-bit one exists only where the i386 Wine
# packages are installed and runs only where the kernel runs 32-bit programs, or on the emulated
# route (scripts/in-32bit-route.sh).
WINE_LOADER_64=/usr/lib/wine/wine64
WINE_LOADER_32=/usr/lib/wine/wine
[ -x "$WINE_LOADER_64" ] || WINE_LOADER_64=$(command -v wine64 || command -v wine || echo wine64)

# QEMU's emulator of 32-bit x86 programs for the emulated route (scripts/deps.sh qemu-i386).
QEMU_I386=${LAUNCHER_DEPS_CACHE:-$HOME/.cache/launcher-deps}/qemu-i386/qemu-i386
WINE_LOADERS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# True where 32-bit Windows programs run now: natively, or inside the emulated route.
wine_runs_32bit() {
    "$WINE_LOADER_32" --version >/dev/null 2>&1
}

# Chooses once how this machine runs 32-bit Windows programs and keeps it in
# LAUNCHER_32BIT_ROUTE for every script and test the run starts (a value already set is kept):
#   native    the kernel runs them
#   emulated  QEMU's emulator runs them, registered for 32-bit programs only inside a private
#             namespace that the run takes place in (scripts/in-32bit-route.sh)
#   none      neither: only the x86-64 programs run
choose_32bit_route() {
    if [ -z "${LAUNCHER_32BIT_ROUTE:-}" ]; then
        if wine_runs_32bit; then
            LAUNCHER_32BIT_ROUTE=native
        elif "$WINE_LOADERS_DIR/in-32bit-route.sh" --check; then
            LAUNCHER_32BIT_ROUTE=emulated
        else
            LAUNCHER_32BIT_ROUTE=none
        fi
    fi
    export LAUNCHER_32BIT_ROUTE
}

# One line that says which route the run took.
describe_32bit_route() {
    case "$LAUNCHER_32BIT_ROUTE" in
        native) echo "32-bit route: native (this machine runs 32-bit programs)" ;;
        emulated) echo "32-bit route: emulated ($("$QEMU_I386" --version | head -n 1), registered for 32-bit programs in a private namespace)" ;;
        *) echo "32-bit route: none (this machine cannot run 32-bit programs; the x86-64 build runs instead)" ;;
    esac
}

# Runs the calling script again on the emulated route when it was chosen and this process is not
# on it yet; returns where nothing needs doing.
enter_32bit_route() {
    if [ "$LAUNCHER_32BIT_ROUTE" = emulated ] && ! wine_runs_32bit; then
        # The machine's setup is done by then: the namespace could not install anything.
        LAUNCHER_SETUP_DONE=1 exec "$WINE_LOADERS_DIR/in-32bit-route.sh" "$@"
    fi
}

# The loader for a Windows program: the 64-bit one for a PE32+ image, the 32-bit one otherwise.
wine_loader_for() {
    local exe=$1 pe machine
    pe=$(od -An -tu4 -j 60 -N 4 "$exe" | tr -d ' ')
    machine=$(od -An -tx1 -j "$((pe + 4))" -N 2 "$exe" | tr -d ' \n')
    if [ "$machine" = "6486" ]; then echo "$WINE_LOADER_64"; else echo "$WINE_LOADER_32"; fi
}

# The wineserver (one serves both architectures).
wine_server() {
    if [ -x /usr/lib/wine/wineserver64 ]; then echo /usr/lib/wine/wineserver64
    elif [ -x /usr/lib/wine/wineserver32 ]; then echo /usr/lib/wine/wineserver32
    else command -v wineserver; fi
}
