#!/usr/bin/env python3
"""A pack holding one file of 2 GiB installs with a bounded working set (under Wine).

For each of a deflated ZIP and a stored ZIP made with python zipfile, and a stored RAR 4 made
with the header writer of tools/rar4store.py, the package is put in the download folder as a
resumed download finds it; the unpacker_feed driver registers it, unpacks it into a fresh
root and reports the record's size and CRC and its own peak working set
(GetProcessMemoryInfo). The record must match python's zlib.crc32 of the package, the
installed file must have the size and zlib.crc32 of the data that went in, and the peak
working set must stay below 256 MiB.

The data is a stamped 1 MiB pattern written block by block, never held whole.

  unpacker_large_file_check.py FEED_EXE WINE_RUN RAR4STORE_PY
"""
import importlib.util
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

FILE_SIZE = 2 << 30
BLOCK = 1 << 20
NAME = "data/big.pak"
PEAK_LIMIT = 256 << 20


def blocks():
    base = bytes((i * 131 + (i >> 9) * 7) & 0xFF for i in range(4096)) * (BLOCK // 4096)
    for index in range(FILE_SIZE // BLOCK):
        yield struct.pack("<Q", index) + base[8:]


def data_crc():
    crc = 0
    for block in blocks():
        crc = zlib.crc32(block, crc)
    return crc


def file_crc(path):
    crc = 0
    with open(path, "rb") as f:
        while True:
            chunk = f.read(BLOCK * 8)
            if not chunk:
                return crc
            crc = zlib.crc32(chunk, crc)


def make_zip(path, method):
    # python writes ZIP64 records from 2 GiB on; the packs are plain 32-bit ZIP files, which
    # hold sizes and offsets up to 4 GiB - 1.
    zipfile.ZIP64_LIMIT = (1 << 32) - 1
    info = zipfile.ZipInfo(NAME, date_time=(2020, 1, 1, 0, 0, 0))
    info.compress_type = method
    info.file_size = FILE_SIZE
    with zipfile.ZipFile(path, "w", compresslevel=1) as z:
        with z.open(info, "w", force_zip64=False) as entry:
            for block in blocks():
                entry.write(block)


def make_rar(path, rar4store, crc):
    spec = importlib.util.spec_from_file_location("rar4store", rar4store)
    rar = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(rar)
    with open(path, "wb") as f:
        f.write(rar.MARK + rar.main_header())
        f.write(rar.file_header(NAME, FILE_SIZE, crc))
        for block in blocks():
            f.write(block)
        f.write(rar.end_block())


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def install(exe, runner, tmp_file, root):
    out = subprocess.run([runner, exe, "install", win(tmp_file), win(root)],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=1200)
    text = out.stdout.decode("utf-8", "replace")
    return out.returncode, dict(line.split(" ", 1) for line in text.splitlines() if " " in line)


def main():
    exe, runner, rar4store = sys.argv[1], sys.argv[2], sys.argv[3]
    subprocess.run([runner, exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    expected_crc = data_crc()
    failures = []
    scratch = tempfile.mkdtemp(prefix="unpacker-large-")
    try:
        if shutil.disk_usage(scratch).free < (5 << 30):
            print("SKIP: needs 5 GiB of free disk space for a pack and its file")
            return 0
        makers = [
            ("deflated.zip", lambda p: make_zip(p, zipfile.ZIP_DEFLATED)),
            ("stored.zip", lambda p: make_zip(p, zipfile.ZIP_STORED)),
            ("stored.rar", lambda p: make_rar(p, rar4store, expected_crc)),
        ]
        for name, make in makers:
            case = os.path.join(scratch, name)
            tmp = os.path.join(case, "tmp")
            root = os.path.join(case, "root")
            os.makedirs(tmp)
            os.makedirs(root)
            pack = os.path.join(tmp, "pack.pkg")
            started = time.monotonic()
            make(pack)
            pack_size = os.path.getsize(pack)
            pack_crc = file_crc(pack)
            made = time.monotonic()
            rc, out = install(exe, runner, pack, root)
            installed_at = time.monotonic()
            peak = int(out.get("peak", "-1"))
            print("%s: pack %d bytes, finished %s, peak working set %.1f MiB "
                  "(making %.0f s, installing %.0f s)" %
                  (name, pack_size, out.get("finished"), peak / 1048576.0, made - started,
                   installed_at - made))
            problems = []
            if out.get("size") != "%d crc %08x" % (pack_size, pack_crc):
                problems.append("record %r, python: size %d crc %08x" %
                                (out.get("size"), pack_size, pack_crc))
            if out.get("finished") != "0":
                problems.append("finished %s (%s), driver exit %d" %
                                (out.get("finished"), out.get("status"), rc))
            if not 0 < peak < PEAK_LIMIT:
                problems.append("peak working set %d bytes" % peak)
            installed = os.path.join(root, *NAME.split("/"))
            if not os.path.isfile(installed):
                problems.append("no installed file")
            else:
                size = os.path.getsize(installed)
                crc = file_crc(installed)
                if size != FILE_SIZE or crc != expected_crc:
                    problems.append("installed %d bytes crc %08x, expected %d crc %08x" %
                                    (size, crc, FILE_SIZE, expected_crc))
            leftovers = [f for f in os.listdir(os.path.dirname(installed))
                         if f != os.path.basename(installed)] if os.path.isdir(
                             os.path.dirname(installed)) else []
            if leftovers:
                problems.append("left beside the file: %s" % leftovers)
            if rc != 0 and not problems:
                problems.append("driver exit %d" % rc)
            failures += ["%s: %s" % (name, p) for p in problems]
            shutil.rmtree(case)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
