#!/usr/bin/env python3
"""Writes the size table of the programs from a Windows build folder, so the figures are the
build's own: the files, the sections of the shipped Launcher.exe and the resources it carries.

  size_table.py BUILD_DIR OUTPUT.md"""
import os
import sys

import pefile

# Resources worth a line of their own: type name or number, what it holds.
NAMED_RESOURCES = [
    ("ZIP", "the sample theme (RAR, stored)"),
    ("KELVASH", "`Kelvash.exe` (RAR, stored)"),
    ("SED", "the text-replacement tool `sed.exe` (RAR, stored)"),
]


def figure(size):
    if size >= 1024 * 1024:
        return "%s bytes (%.1f MiB)" % (format(size, ","), size / 1024 / 1024)
    return "%s bytes (%d KiB)" % (format(size, ","), round(size / 1024))


def resource_sizes(pe):
    """{type name or number: bytes of all its resources}."""
    sizes = {}
    for kind in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries:
        key = str(kind.name) if kind.name is not None else kind.struct.Id
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                sizes[key] = sizes.get(key, 0) + language.data.struct.Size
    return sizes


def file_rows(build, preset):
    launcher = os.path.join(build, "launcher", "Launcher.exe")
    kelvash = os.path.join(build, "assistant", "Kelvash.exe")
    return [
        ("`build/%s/launcher/Launcher.exe`" % preset, figure(os.path.getsize(launcher)), "yes"),
        ("`build/%s/assistant/Kelvash.exe`" % preset, figure(os.path.getsize(kelvash)),
         "inside `Launcher.exe`"),
        ("`build/%s/launcher/Launcher.exe.debug`" % preset,
         figure(os.path.getsize(launcher + ".debug")), "no"),
        ("`build/%s/assistant/Kelvash.exe.debug`" % preset,
         figure(os.path.getsize(kelvash + ".debug")), "no"),
    ]


def section_name(pe, section):
    """The name, also a long one ("/4": offset into the COFF string table)."""
    name = section.Name.rstrip(b"\0").decode("ascii", "replace")
    if not name.startswith("/") or not name[1:].isdigit():
        return name
    strings = pe.FILE_HEADER.PointerToSymbolTable + pe.FILE_HEADER.NumberOfSymbols * 18
    data = pe.__data__[strings + int(name[1:]):strings + int(name[1:]) + 256]
    return bytes(data).split(b"\0")[0].decode("ascii", "replace")


def part_rows(pe):
    """Sections as stored in the file (those that take room), then the largest resources."""
    rows = []
    for section in pe.sections:
        if section.SizeOfRawData > 0:
            rows.append(("section `%s`" % section_name(pe, section),
                         figure(section.SizeOfRawData)))
    sizes = resource_sizes(pe)
    for key, what in NAMED_RESOURCES:
        if key in sizes:
            rows.append(('resource "%s": %s' % (key, what), figure(sizes.pop(key))))
    rows.append(("the other resources (icons, version, manifest, placeholders)",
                 figure(sum(sizes.values()))))
    return rows


def main():
    build, output = sys.argv[1], sys.argv[2]
    preset = os.path.basename(os.path.normpath(build))
    pe = pefile.PE(os.path.join(build, "launcher", "Launcher.exe"))
    lines = ["| file | size | shipped |", "|---|---|---|"]
    lines += ["| %s | %s | %s |" % row for row in file_rows(build, preset)]
    lines += ["", "| part of `Launcher.exe` | size |", "|---|---|"]
    lines += ["| %s | %s |" % row for row in part_rows(pe)]
    with open(output, "w") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
