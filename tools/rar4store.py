#!/usr/bin/env python3
"""Writes a RAR 4 archive whose entries are stored (method 0x30), byte for byte as
tools/rar4_writer.cpp does. Build-time tool for the theme archive and packed resources.

  rar4store.py -o OUT.rar -C ROOT [PATH ...]

Every PATH is relative to ROOT and named in the archive as given ("/" becomes "\\").
A folder adds itself and everything below it, in sorted order. Without PATH, all of ROOT."""
import argparse
import os
import struct
import sys
import zlib

MARK = b"Rar!\x1a\x07\x00"
LONG_BLOCK = 0x8000
DIRECTORY_FLAGS = 0x00E0
LARGE_FILE = 0x0100
HOST_WIN32 = 2
ATTR_DIRECTORY = 0x10
ATTR_ARCHIVE = 0x20
FIXED_DOS_TIME = (40 << 25) | (1 << 21) | (1 << 16)  # 2020-01-01 00:00:00


def seal(header):
    crc = zlib.crc32(header[2:]) & 0xFFFF
    return struct.pack("<H", crc) + header[2:]


def main_header(flags=0):
    return seal(struct.pack("<HBHHHI", 0, 0x73, flags, 13, 0, 0))


def end_block():
    return seal(struct.pack("<HBHH", 0, 0x7B, 0x4000, 7))


def stored_name(name):
    name = name.replace("/", "\\").rstrip("\\")
    if not name or any(not 0x20 <= ord(c) <= 0x7E for c in name):
        raise ValueError("entry names must be printable ASCII: %r" % name)
    return name.encode("ascii")


def file_header(name, size, crc, directory=False):
    """The sealed header of a stored entry of size bytes with this CRC-32; its data follows."""
    raw = stored_name(name)
    flags = LONG_BLOCK | (DIRECTORY_FLAGS if directory else 0)
    large = size >> 32 != 0
    if large:
        flags |= LARGE_FILE
    head_size = 32 + (8 if large else 0) + len(raw)
    header = struct.pack("<HBHHIIBIIBBHI", 0, 0x74, flags, head_size, size & 0xFFFFFFFF,
                         size & 0xFFFFFFFF, HOST_WIN32, crc, FIXED_DOS_TIME, 20, 0x30, len(raw),
                         ATTR_DIRECTORY if directory else ATTR_ARCHIVE)
    if large:
        header += struct.pack("<II", size >> 32, size >> 32)
    return seal(header + raw)


def file_block(name, data, directory=False):
    crc = zlib.crc32(data) if not directory else 0
    return file_header(name, len(data), crc, directory) + data


def collect(root, paths):
    """Yields (archive name, full path, is folder) in a stable order."""
    for path in paths:
        full = os.path.join(root, path)
        if os.path.isdir(full):
            yield path, full, True
            for entry in sorted(os.listdir(full)):
                yield from collect(root, [os.path.join(path, entry)])
        elif os.path.isfile(full):
            yield path, full, False
        else:
            raise FileNotFoundError(full)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("-C", "--root", default=".")
    parser.add_argument("paths", nargs="*")
    args = parser.parse_args()
    paths = args.paths or sorted(os.listdir(args.root))
    out = bytearray(MARK + main_header())
    for name, full, is_dir in collect(args.root, paths):
        if is_dir:
            out += file_block(name, b"", directory=True)
        else:
            with open(full, "rb") as f:
                out += file_block(name, f.read())
    out += end_block()
    tmp = args.output + ".tmp"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, args.output)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, ValueError) as e:
        print("rar4store: %s" % e, file=sys.stderr)
        sys.exit(1)
