#!/usr/bin/env bash
# Fetches the upstream sources of the third-party libraries from Debian's source packages and
# builds static libraries for each target into a cache outside the checkout, keyed by version.
#   scripts/deps.sh TRIPLET...   (i686-w64-mingw32, x86_64-w64-mingw32, host)
#   scripts/deps.sh qemu-i386    (the emulator of the emulated 32-bit route, see fetch_emulator)
# Prints the prefix of each target. Quiet when everything is cached.
set -euo pipefail

CACHE=${LAUNCHER_DEPS_CACHE:-$HOME/.cache/launcher-deps}
SRC_PACKAGES="libpng1.6 tinyxml2 unrar-nonfree h2o libdeflate nettle"
JOBS=$(nproc)
log() { echo "deps: $*" >&2; }

# A private apt configuration with deb-src entries derived from the machine's own sources,
# so no host name is written anywhere in the repository.
apt_private() {
    local dir=$CACHE/apt
    mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
    : > "$dir/empty.list"
    if [ ! -s "$dir/parts/src.sources" ] && [ ! -s "$dir/parts/src.list" ]; then
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -e "$f" ] || continue
            awk 'BEGIN{RS="";ORS="\n\n"}
                 /(^|\n)Types:[^\n]*deb/ && $0 !~ /Enabled: *no/ {
                     gsub(/Types:[^\n]*/, "Types: deb-src")
                     if ($0 !~ /Components:[^\n]*non-free([ \n]|$)/) gsub(/Components:[^\n]*/, "& non-free")
                     print }' "$f"
        done > "$dir/parts/src.sources"
        [ -s "$dir/parts/src.sources" ] || rm -f "$dir/parts/src.sources"
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -e "$f" ] || continue
            sed -n -E 's/^[[:space:]]*deb[[:space:]]+(.*)$/deb-src \1 non-free/p' "$f"
        done > "$dir/parts/src.list"
        [ -s "$dir/parts/src.list" ] || rm -f "$dir/parts/src.list"
    fi
    APT_OPTS=(-o "Dir::Etc::SourceList=$dir/empty.list" -o "Dir::Etc::SourceParts=$dir/parts"
              -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache" -o "APT::Sandbox::User=root")
    if [ ! -e "$dir/lists/.updated" ]; then
        apt-get -qq "${APT_OPTS[@]}" update >/dev/null
        touch "$dir/lists/.updated"
    fi
}

# Fills VERSION[pkg] and ORIG[pkg] (path of the upstream tarball), downloading what is missing.
declare -A VERSION ORIG
fetch_sources() {
    local src=$CACHE/src need=0 p
    mkdir -p "$src"
    for p in $SRC_PACKAGES; do
        ls "$src/${p}"_*.orig.tar.* >/dev/null 2>&1 || need=1
    done
    if [ $need = 1 ]; then
        apt_private
        for p in $SRC_PACKAGES; do
            ls "$src/${p}"_*.orig.tar.* >/dev/null 2>&1 && continue
            log "fetching source package $p"
            # A missing Debian patch tarball is fine: only the upstream tarball is used.
            (cd "$src" && apt-get -qq "${APT_OPTS[@]}" source --download-only "$p" >/dev/null 2>&1) || true
            ls "$src/${p}"_*.orig.tar.* >/dev/null 2>&1 || { log "no upstream source for $p"; exit 1; }
        done
    fi
    for p in $SRC_PACKAGES; do
        ORIG[$p]=$(ls "$src/${p}"_*.orig.tar.* | grep -v '\.asc$' | sort -V | tail -n 1)
        VERSION[$p]=$(basename "${ORIG[$p]}" | sed -E "s/^${p}_(.*)\.orig\.tar\..*$/\1/")
    done
}

unpack() {  # unpack PKG DEST -> prints the top folder
    local p=$1 dest=$2
    rm -rf "$dest"; mkdir -p "$dest"
    tar xf "${ORIG[$p]}" -C "$dest"
    find "$dest" -mindepth 1 -maxdepth 1 -type d | head -n 1
}

stamp_ok() { [ -e "$PREFIX/.stamp-$1-${VERSION[$1]}" ]; }
stamp_set() { rm -f "$PREFIX"/.stamp-"$1"-*; touch "$PREFIX/.stamp-$1-${VERSION[$1]}"; }

setup_target() {
    TRIPLET=$1
    PREFIX=$CACHE/$TRIPLET
    WORK=$CACHE/build/$TRIPLET
    mkdir -p "$PREFIX/include" "$PREFIX/lib" "$WORK"
    if [ "$TRIPLET" = host ]; then
        CC=gcc; CXX=g++; AR=ar; RANLIB=ranlib; CROSS=""
    else
        CC=$TRIPLET-gcc-posix; CXX=$TRIPLET-g++-posix; AR=$TRIPLET-ar; RANLIB=$TRIPLET-ranlib; CROSS=1
    fi
}

build_tinyxml2() {
    stamp_ok tinyxml2 && return 0
    log "building tinyxml2 ${VERSION[tinyxml2]} for $TRIPLET"
    local top
    top=$(unpack tinyxml2 "$WORK/tinyxml2")
    $CXX -O2 -std=c++17 -c "$top/tinyxml2.cpp" -o "$WORK/tinyxml2.o"
    rm -f "$PREFIX/lib/libtinyxml2.a"; $AR rcs "$PREFIX/lib/libtinyxml2.a" "$WORK/tinyxml2.o"
    cp "$top/tinyxml2.h" "$PREFIX/include/"
    rm -rf "$WORK/tinyxml2"
    stamp_set tinyxml2
}

build_libpng() {
    stamp_ok libpng1.6 && return 0
    log "building libpng ${VERSION[libpng1.6]} for $TRIPLET"
    local top
    top=$(unpack libpng1.6 "$WORK/libpng")
    (cd "$top" && ./configure --host="$TRIPLET" --prefix="$PREFIX" --disable-shared --enable-static \
        CC="$CC" CPPFLAGS="-I/usr/$TRIPLET/include" LDFLAGS="-L/usr/$TRIPLET/lib" >/dev/null \
     && make -s -j"$JOBS" libpng16.la >/dev/null 2>&1 \
     && make -s install-libLTLIBRARIES install-nodist_pkgincludeHEADERS install-pkgincludeHEADERS >/dev/null 2>&1)
    ln -sf libpng16/png.h "$PREFIX/include/png.h"
    ln -sf libpng16/pngconf.h "$PREFIX/include/pngconf.h"
    ln -sf libpng16/pnglibconf.h "$PREFIX/include/pnglibconf.h"
    ln -sf libpng16.a "$PREFIX/lib/libpng.a"
    rm -rf "$WORK/libpng"
    stamp_set libpng1.6
}

build_unrar() {
    stamp_ok unrar-nonfree && return 0
    log "building the UnRAR library ${VERSION[unrar-nonfree]} for $TRIPLET"
    local top objs="rar strlist strfn pathfn smallfn global file filefn filcreat archive arcread unicode
        system crypt crc rawread encname resource match timefn rdwrfn consio options errhnd rarvm
        secpassword rijndael getbits sha1 sha256 blake2s hash extinfo extract volume list find unpack
        headers threadpool rs16 cmddata ui filestr scantree dll qopen"
    local flags="-O2 -std=c++11 -DRARDLL -DSILENT -Wno-switch -Wno-dangling-else -Wno-parentheses"
    if [ -n "$CROSS" ]; then objs="$objs isnt"; flags="$flags -DUNICODE -D_UNICODE"; else flags="$flags -fPIC -D_FILE_OFFSET_BITS=64 -D_LARGEFILE_SOURCE"; fi
    top=$(unpack unrar-nonfree "$WORK/unrar")
    # mingw's headers are lower case; the sources name two of them in mixed case.
    sed -i -e 's/<PowrProf.h>/<powrprof.h>/' -e 's/<Wbemidl.h>/<wbemidl.h>/' "$top"/*.hpp "$top"/*.cpp
    local o list=""
    for o in $objs; do
        $CXX $flags -c "$top/$o.cpp" -o "$top/$o.o" 2>>"$WORK/unrar.log" &
        list="$list $top/$o.o"
        [ "$(jobs -r | wc -l)" -ge "$JOBS" ] && wait -n
    done
    if [ -n "$CROSS" ]; then
        # mingw-w64 has no comsupp library; the sources' WMI version probe needs its two helpers.
        cat > "$top/comsupp_shim.cpp" <<'CPP'
#include <windows.h>
#include <comutil.h>
namespace _com_util {
BSTR WINAPI ConvertStringToBSTR(const char* src)
{
    if (!src) return nullptr;
    int n = MultiByteToWideChar(CP_ACP, 0, src, -1, nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, n > 0 ? n - 1 : 0);
    if (out && n > 0) MultiByteToWideChar(CP_ACP, 0, src, -1, out, n);
    return out;
}
char* WINAPI ConvertBSTRToString(BSTR src)
{
    if (!src) return nullptr;
    int n = WideCharToMultiByte(CP_ACP, 0, src, -1, nullptr, 0, nullptr, nullptr);
    char* out = new char[n > 0 ? n : 1];
    out[0] = 0;
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, src, -1, out, n, nullptr, nullptr);
    return out;
}
}
CPP
        $CXX $flags -c "$top/comsupp_shim.cpp" -o "$top/comsupp_shim.o" 2>>"$WORK/unrar.log" &
        list="$list $top/comsupp_shim.o"
    fi
    wait
    for o in $list; do [ -e "$o" ] || { cat "$WORK/unrar.log" >&2; exit 1; }; done
    rm -f "$WORK/unrar.log"
    rm -f "$PREFIX/lib/libunrar.a"; $AR rcs "$PREFIX/lib/libunrar.a" $list
    rm -rf "$PREFIX/include/unrar"; mkdir -p "$PREFIX/include/unrar"
    cp "$top"/*.hpp "$PREFIX/include/unrar/"
    rm -rf "$WORK/unrar"
    stamp_set unrar-nonfree
}

build_picohttpparser() {
    stamp_ok h2o && return 0
    log "building picohttpparser from h2o ${VERSION[h2o]} for $TRIPLET"
    local dir=$WORK/pico
    rm -rf "$dir"; mkdir -p "$dir"
    tar xf "${ORIG[h2o]}" -C "$dir" --wildcards '*/deps/picohttpparser/picohttpparser.[ch]'
    local c h
    c=$(find "$dir" -name picohttpparser.c); h=$(find "$dir" -name picohttpparser.h)
    local pic=""; [ -z "$CROSS" ] && pic=-fPIC
    $CC -O2 $pic -c "$c" -o "$dir/picohttpparser.o"
    rm -f "$PREFIX/lib/libpicohttpparser.a"; $AR rcs "$PREFIX/lib/libpicohttpparser.a" "$dir/picohttpparser.o"
    cp "$h" "$PREFIX/include/"
    rm -rf "$dir"
    stamp_set h2o
}

build_libdeflate() {
    stamp_ok libdeflate && return 0
    log "building libdeflate ${VERSION[libdeflate]} for $TRIPLET"
    local top f list=""
    top=$(unpack libdeflate "$WORK/libdeflate")
    local pic=""; [ -z "$CROSS" ] && pic=-fPIC
    for f in "$top"/lib/*.c "$top"/lib/x86/*.c "$top"/lib/arm/*.c; do
        $CC -O2 $pic -I"$top" -c "$f" -o "${f%.c}.o"
        list="$list ${f%.c}.o"
    done
    rm -f "$PREFIX/lib/libdeflate.a"; $AR rcs "$PREFIX/lib/libdeflate.a" $list
    cp "$top/libdeflate.h" "$PREFIX/include/"
    rm -rf "$WORK/libdeflate"
    stamp_set libdeflate
}

# Only the symmetric ciphers are needed: no public-key part (and so no GMP), and the portable C
# code instead of the assembler files (which need m4).
build_nettle() {
    stamp_ok nettle && return 0
    log "building nettle ${VERSION[nettle]} for $TRIPLET"
    local top host="" pic=""
    top=$(unpack nettle "$WORK/nettle")
    if [ -n "$CROSS" ]; then host=--host=$TRIPLET; else pic=-fPIC; fi
    (cd "$top" && ./configure $host --prefix="$PREFIX" --libdir="$PREFIX/lib" --disable-shared \
        --disable-public-key --disable-assembler --disable-documentation --disable-openssl \
        --disable-fat CC="$CC" CFLAGS="-O2 $pic" >/dev/null \
     && make -s -j"$JOBS" libnettle.a >/dev/null 2>&1 \
     && make -s install-headers >/dev/null 2>&1)
    cp "$top/libnettle.a" "$PREFIX/lib/"
    rm -rf "$WORK/nettle"
    stamp_set nettle
}

# QEMU's user-mode emulator of 32-bit x86 programs, for the emulated 32-bit route
# (scripts/in-32bit-route.sh), from the next Debian release: the one of this release (7.2) takes
# over a minute to start each 32-bit Wine program and kills Wine's threads at random, while the
# next one's is a static-pie binary that runs here as it is. Only the package is downloaded, with
# a private apt state whose sources are the machine's own Debian entries with that release's
# suite; nothing is installed: the one binary goes into the cache.
EMULATOR_SUITE=trixie
EMULATOR_MIN_MAJOR=10
EMULATOR_DIR=$CACHE/qemu-i386

emulator_version() {  # emulator_version BINARY -> "10.0.13", or nothing when it does not run
    "$1" --version 2>/dev/null | sed -n -E '1s/^qemu-i386 version ([0-9]+(\.[0-9]+)*).*/\1/p'
}

emulator_ok() {
    local version
    version=$(emulator_version "$1")
    [ -n "$version" ] && [ "${version%%.*}" -ge "$EMULATOR_MIN_MAJOR" ]
}

apt_emulator_suite() {
    local dir=$CACHE/apt-$EMULATOR_SUITE codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || { log "no release code name in /etc/os-release"; exit 1; }
    mkdir -p "$dir/parts" "$dir/lists/partial" "$dir/cache/archives/partial"
    : > "$dir/empty.list"
    if [ ! -s "$dir/parts/suite.sources" ] && [ ! -s "$dir/parts/suite.list" ]; then
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -e "$f" ] || continue
            awk -v codename="$codename" -v suite="$EMULATOR_SUITE" 'BEGIN{RS="";ORS="\n\n"}
                 /(^|\n)Types:[^\n]*deb([ \n]|$)/ && $0 !~ /Enabled: *no/ &&
                 match($0, "(^|\n)Suites:([^\n]* )?" codename "([ \n]|$)") {
                     gsub(/Types:[^\n]*/, "Types: deb")
                     gsub(/Suites:[^\n]*/, "Suites: " suite)
                     gsub(/Components:[^\n]*/, "Components: main")
                     print }' "$f"
        done > "$dir/parts/suite.sources"
        [ -s "$dir/parts/suite.sources" ] || rm -f "$dir/parts/suite.sources"
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -e "$f" ] || continue
            sed -n -E "s/^[[:space:]]*deb[[:space:]]+((\[[^]]*\][[:space:]]+)?[^[:space:]]+)[[:space:]]+${codename}[[:space:]].*$/deb \1 ${EMULATOR_SUITE} main/p" "$f"
        done | sort -u > "$dir/parts/suite.list"
        [ -s "$dir/parts/suite.list" ] || rm -f "$dir/parts/suite.list"
    fi
    EMULATOR_APT_OPTS=(-o "Dir::Etc::SourceList=$dir/empty.list" -o "Dir::Etc::SourceParts=$dir/parts"
                       -o "Dir::State::Lists=$dir/lists" -o "Dir::Cache=$dir/cache"
                       -o "APT::Architectures=$(dpkg --print-architecture)" -o "APT::Sandbox::User=root")
    if [ ! -e "$dir/lists/.updated" ] || [ "${1:-}" = refresh ]; then
        apt-get -qq "${EMULATOR_APT_OPTS[@]}" update >/dev/null || { log "apt could not read the $EMULATOR_SUITE package lists"; exit 1; }
        touch "$dir/lists/.updated"
    fi
}

fetch_emulator() {
    local binary=$EMULATOR_DIR/qemu-i386 work
    if ! emulator_ok "$binary"; then
        log "fetching qemu-i386 from Debian's $EMULATOR_SUITE qemu-user package"
        apt_emulator_suite
        work=$(mktemp -d)
        # A package list older than the archive names a version it no longer holds: read it again.
        (cd "$work" && apt-get -qq "${EMULATOR_APT_OPTS[@]}" download qemu-user >/dev/null 2>&1) ||
            { apt_emulator_suite refresh && (cd "$work" && apt-get -qq "${EMULATOR_APT_OPTS[@]}" download qemu-user >/dev/null); } ||
            { rm -rf "$work"; log "no qemu-user package in $EMULATOR_SUITE"; exit 1; }
        dpkg-deb --fsys-tarfile "$work"/qemu-user_*.deb | tar -x -C "$work" ./usr/bin/qemu-i386
        mkdir -p "$EMULATOR_DIR"
        mv "$work/usr/bin/qemu-i386" "$binary.new" && mv "$binary.new" "$binary"
        rm -rf "$work"
        emulator_ok "$binary" ||
            { log "qemu-i386 $(emulator_version "$binary") is older than $EMULATOR_MIN_MAJOR or does not run"; rm -f "$binary"; exit 1; }
    fi
    echo "qemu-i386: $binary (qemu $(emulator_version "$binary"))"
}

# The emulator is a target of its own, wanted only where the machine takes the emulated route.
targets=()
for t in "$@"; do
    if [ "$t" = qemu-i386 ]; then fetch_emulator; else targets+=("$t"); fi
done
[ ${#targets[@]} -gt 0 ] || exit 0
set -- "${targets[@]}"

fetch_sources
for t in "$@"; do
    setup_target "$t"
    if [ "$t" != host ]; then
        build_tinyxml2
        build_libpng
    fi
    build_unrar
    build_picohttpparser
    build_libdeflate
    build_nettle
    echo "$t: $PREFIX (libpng ${VERSION[libpng1.6]}, tinyxml2 ${VERSION[tinyxml2]}, unrar ${VERSION[unrar-nonfree]}, h2o ${VERSION[h2o]}, libdeflate ${VERSION[libdeflate]}, nettle ${VERSION[nettle]})"
done
