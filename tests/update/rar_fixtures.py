#!/usr/bin/env python3
"""Decodes the RAR test archives of libarchive's test suite (Debian source package
`libarchive`, BSD-2-Clause) into a cache folder, for the reader tests.

  rar_fixtures.py OUTPUT_DIR

The upstream tarball is looked for in the dependency cache's source folder
(LAUNCHER_DEPS_CACHE or ~/.cache/launcher-deps/src); when it is missing it is fetched with
`apt-get source --download-only` through the private apt configuration of scripts/deps.sh.
Nothing is committed: the archives stay in the cache."""
import binascii
import glob
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zlib

NAMES = [
    "test_read_format_rar.rar",
    "test_read_format_rar_binary_data.rar",
    "test_read_format_rar_compress_best.rar",
    "test_read_format_rar_compress_normal.rar",
    "test_read_format_rar_encryption_data.rar",
    "test_read_format_rar_encryption_header.rar",
    "test_read_format_rar_encryption_partially.rar",
    "test_read_format_rar_filter.rar",
    "test_read_format_rar_invalid1.rar",
    "test_read_format_rar_multi_lzss_blocks.rar",
    "test_read_format_rar_multivolume.part0001.rar",
    "test_read_format_rar_multivolume.part0002.rar",
    "test_read_format_rar_noeof.rar",
    "test_read_format_rar_ppmd_lzss_conversion.rar",
    "test_read_format_rar_ppmd_use_after_free.rar",
    "test_read_format_rar_ppmd_use_after_free2.rar",
    "test_read_format_rar_sfx.exe",
    "test_read_format_rar_subblock.rar",
    "test_read_format_rar_unicode.rar",
    "test_read_format_rar_windows.rar",
    "test_read_format_rar5_stored.rar",
    "test_read_format_rar5_compressed.rar",
]


# Archives that unar extracts completely; their listings are written next to them as
# NAME.expected, one line per entry: "D<TAB>name\" or "F<TAB>name<TAB>size<TAB>crc32"
# (UTF-8 names, "\" between folders; a symbolic link's content is its target).
EXTRACTABLE = [
    "test_read_format_rar.rar",
    "test_read_format_rar_binary_data.rar",
    "test_read_format_rar_compress_best.rar",
    "test_read_format_rar_compress_normal.rar",
    "test_read_format_rar_filter.rar",
    "test_read_format_rar_multi_lzss_blocks.rar",
    "test_read_format_rar_noeof.rar",
    "test_read_format_rar_ppmd_lzss_conversion.rar",
    "test_read_format_rar_sfx.exe",
    "test_read_format_rar_subblock.rar",
    "test_read_format_rar_unicode.rar",
    "test_read_format_rar_windows.rar",
]


def write_listing(archive):
    work = tempfile.mkdtemp()
    try:
        subprocess.check_call(["unar", "-q", "-f", "-D", "-o", work, archive],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        lines = []
        for top, dirs, files in os.walk(work):
            for name in dirs + files:
                full = os.path.join(top, name)
                rel = os.path.relpath(full, work).replace("/", "\\")
                if os.path.islink(full):
                    data = os.readlink(full).encode("utf-8")
                elif os.path.isdir(full):
                    lines.append("D\t%s\\" % rel)
                    continue
                else:
                    with open(full, "rb") as f:
                        data = f.read()
                lines.append("F\t%s\t%d\t%08x" % (rel, len(data), zlib.crc32(data)))
        with open(archive + ".expected.tmp", "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(sorted(lines)) + "\n")
        os.replace(archive + ".expected.tmp", archive + ".expected")
    finally:
        shutil.rmtree(work)


def cache_dir():
    return os.environ.get("LAUNCHER_DEPS_CACHE", os.path.expanduser("~/.cache/launcher-deps"))


def find_tarball():
    found = sorted(glob.glob(os.path.join(cache_dir(), "src", "libarchive_*.orig.tar.*")))
    found = [f for f in found if not f.endswith(".asc")]
    return found[-1] if found else None


def fetch_tarball():
    apt = os.path.join(cache_dir(), "apt")
    if not os.path.isdir(os.path.join(apt, "parts")):
        sys.exit("rar_fixtures: no private apt configuration; run scripts/setup.sh first")
    src = os.path.join(cache_dir(), "src")
    os.makedirs(src, exist_ok=True)
    opts = ["-o", "Dir::Etc::SourceList=%s/empty.list" % apt, "-o", "Dir::Etc::SourceParts=%s/parts" % apt,
            "-o", "Dir::State::Lists=%s/lists" % apt, "-o", "Dir::Cache=%s/cache" % apt,
            "-o", "APT::Sandbox::User=root"]
    subprocess.call(["apt-get", "-qq"] + opts + ["source", "--download-only", "libarchive"], cwd=src,
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def uudecode(text):
    out = bytearray()
    lines = text.splitlines()
    started = False
    for line in lines:
        if not started:
            started = line.startswith("begin ")
            continue
        if line.strip() == "end":
            break
        if not line:
            continue
        try:
            out += binascii.a2b_uu(line)
        except binascii.Error:
            # Some encoders pad lines differently; decode what the length byte announces.
            n = (ord(line[0]) - 32) & 63
            out += binascii.a2b_uu(line[:1 + (n + 2) // 3 * 4])
    return bytes(out)


def main():
    out_dir = sys.argv[1]
    if all(os.path.exists(os.path.join(out_dir, n)) for n in NAMES) and \
            all(os.path.exists(os.path.join(out_dir, n + ".expected")) for n in EXTRACTABLE):
        return 0
    tarball = find_tarball()
    if tarball is None:
        fetch_tarball()
        tarball = find_tarball()
    if tarball is None:
        sys.exit("rar_fixtures: the libarchive source package could not be fetched")
    os.makedirs(out_dir, exist_ok=True)
    wanted = {n + ".uu": n for n in NAMES}
    with tarfile.open(tarball) as tar:
        for member in tar:
            base = os.path.basename(member.name)
            if base in wanted and "/libarchive/test/" in member.name:
                data = uudecode(tar.extractfile(member).read().decode("latin-1"))
                tmp = os.path.join(out_dir, wanted[base] + ".tmp")
                with open(tmp, "wb") as f:
                    f.write(data)
                os.replace(tmp, os.path.join(out_dir, wanted[base]))
    missing = [n for n in NAMES if not os.path.exists(os.path.join(out_dir, n))]
    if missing:
        sys.exit("rar_fixtures: missing in the tarball: %s" % ", ".join(missing))
    if shutil.which("unar") is None:
        sys.exit("rar_fixtures: unar is needed for the expected listings")
    for name in EXTRACTABLE:
        write_listing(os.path.join(out_dir, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
