# Sourced by the scripts that run Windows programs: which Wine loader runs which program.
# Debian installs one loader per architecture; the 32-bit one exists only where the i386 Wine
# packages are installed and runs only where the kernel runs 32-bit programs.
WINE_LOADER_64=/usr/lib/wine/wine64
WINE_LOADER_32=/usr/lib/wine/wine
[ -x "$WINE_LOADER_64" ] || WINE_LOADER_64=$(command -v wine64 || command -v wine || echo wine64)

# True where this machine can run 32-bit Windows programs.
wine_runs_32bit() {
    "$WINE_LOADER_32" --version >/dev/null 2>&1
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
