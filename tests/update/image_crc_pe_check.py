#!/usr/bin/env python3
"""Runs the image CRC test program under Wine, once as built, once as a copy whose placeholder
values are filled in and once from a folder whose path is longer than MAX_PATH, and compares the
CRC it prints with one computed here from the PE resource table (pefile) and zlib.crc32 chained
from 0xFFFFFFFF.
Usage: image_crc_pe_check.py PROGRAM.exe WINE_RUN_SCRIPT"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

import pefile

PLACEHOLDERS = [("SERVER_URL", 133), ("UPDATE_PATH", 134), ("LANGUAGE", 135),
                ("AFFILIATE_ID", 136), ("REFERRER_ID", 137), ("PROMOCODE", 138)]


def placeholder_ranges(path):
    pe = pefile.PE(path)
    ranges = []
    for rtype in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if rtype.name is None:
            continue
        for name, rid in PLACEHOLDERS:
            if str(rtype.name) != name:
                continue
            for entry in rtype.directory.entries:
                if entry.id != rid:
                    continue
                for lang in entry.directory.entries:
                    data = lang.data.struct
                    offset = pe.get_offset_from_rva(data.OffsetToData)
                    ranges.append((offset, offset + data.Size))
    pe.close()
    return sorted(ranges)


def expected_crc(path):
    with open(path, "rb") as f:
        data = f.read()
    crc, pos = 0xFFFFFFFF, 0
    for begin, end in placeholder_ranges(path):
        crc = zlib.crc32(data[pos:begin], crc)
        pos = max(pos, end)
    return zlib.crc32(data[pos:], crc)


def program_crc(exe, wine_run):
    out = subprocess.run([wine_run, exe, "--gtest_filter=ImageCrcWin.*"], capture_output=True,
                         text=True, timeout=240)
    match = re.search(r"image crc: (\d+)", out.stdout)
    if out.returncode != 0 or not match:
        sys.exit("program failed:\n" + out.stdout + out.stderr)
    return int(match.group(1))


def main():
    exe, wine_run = sys.argv[1], sys.argv[2]
    if len(placeholder_ranges(exe)) != 6:
        sys.exit("the program does not carry the six placeholder resources")
    ours = program_crc(exe, wine_run)
    theirs = expected_crc(exe)
    print("program %u, python %u" % (ours, theirs))
    if ours != theirs:
        sys.exit("CRC differs")
    folder = tempfile.mkdtemp(dir=os.path.dirname(exe))
    try:
        copy = os.path.join(folder, os.path.basename(exe))
        shutil.copy(exe, copy)
        data = bytearray(open(copy, "rb").read())
        for marker in (b"SERVER_URL_HERE:\0", b"PROMOCODE_HERE:\0", b"LANGUAGE_HERE:\0"):
            at = data.rfind(marker) + len(marker)
            data[at:at + 8] = b"filled!!"
        open(copy, "wb").write(bytes(data))
        filled = program_crc(copy, wine_run)
        print("filled copy %u" % filled)
        if filled != ours or expected_crc(copy) != ours:
            sys.exit("a copy with filled placeholders gives another CRC")
        # A deep install folder: the running image must still be read (not taken for a new
        # launcher because its path does not fit MAX_PATH characters).
        deep = os.path.join(folder, *["deep-install-folder-%02d-%s" % (i, "x" * 24) for i in range(6)])
        os.makedirs(deep)
        deep_copy = os.path.join(deep, os.path.basename(exe))
        shutil.copy(exe, deep_copy)
        if len(deep_copy) <= 300:
            sys.exit("the deep folder is not deep enough")
        from_deep = program_crc(deep_copy, wine_run)
        print("copy in a %d-character path %u" % (len(deep_copy), from_deep))
        if from_deep != ours:
            sys.exit("the copy in a deep folder gives another CRC")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
