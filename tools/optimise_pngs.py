#!/usr/bin/env python3
"""Stores every PNG under a folder at its smallest without changing a pixel: optipng (from
Debian's package) tries the filter, colour type and deflate settings and keeps the smallest file;
metadata chunks go. Usage: optimise_pngs.py FOLDER"""
import os
import shutil
import subprocess
import sys


def png_files(folder):
    found = []
    for root, _dirs, files in os.walk(folder):
        found.extend(os.path.join(root, name) for name in files if name.lower().endswith(".png"))
    return sorted(found)


def main():
    folder = sys.argv[1]
    if not shutil.which("optipng"):
        sys.exit("optipng is missing: run scripts/setup.sh")
    files = png_files(folder)
    if files:
        subprocess.run(["optipng", "-quiet", "-o2", "-strip", "all"] + files, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
