#!/usr/bin/env python3
"""Launcher.exe /crc under Wine writes crc.txt in its current folder: the image CRC without the
six placeholder fields, equal to the value computed here with pefile and zlib, and the same for
a copy whose placeholders are filled in.
Usage: crc_file_test.py Launcher.exe WINE_RUN_SCRIPT"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "update"))
from image_crc_pe_check import expected_crc  # noqa: E402


def crc_txt(exe, wine_run):
    folder = os.path.dirname(exe)
    subprocess.run([wine_run, exe, "/crc"], cwd=folder, capture_output=True, timeout=240)
    with open(os.path.join(folder, "crc.txt"), "rb") as f:
        return f.read()


def main():
    launcher, wine_run = sys.argv[1], sys.argv[2]
    folder = tempfile.mkdtemp(dir=os.path.dirname(launcher))
    try:
        exe = os.path.join(folder, "Launcher.exe")
        shutil.copy(launcher, exe)
        expected = b"%u" % expected_crc(exe)
        written = crc_txt(exe, wine_run)
        print("crc.txt %r, python %r" % (written, expected))
        if written != expected:
            sys.exit("crc.txt differs")

        data = bytearray(open(exe, "rb").read())
        for marker in (b"SERVER_URL_HERE:\0", b"AFFILIATE_ID_HERE:\0"):
            at = data.rfind(marker) + len(marker)
            data[at:at + 12] = b"http://x.y/\0"
        open(exe, "wb").write(bytes(data))
        filled = crc_txt(exe, wine_run)
        print("filled copy: crc.txt %r" % filled)
        if filled != expected:
            sys.exit("a copy with filled placeholders writes another CRC")
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
