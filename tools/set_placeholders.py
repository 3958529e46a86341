#!/usr/bin/env python3
"""Writes the distribution values into a copy of Launcher.exe: each placeholder resource holds
its marker, the marker's NUL and a zero-filled value field, and the value replaces the field's
start (the rest stays zero). The image CRC of the launcher leaves these bytes out, so a filled
copy keeps the CRC of the build.

  set_placeholders.py IN.exe OUT.exe [--server-url URL ...] [--update-path URL]
                      [--language CODE] [--affiliate-id ID] [--referrer-id ID] [--promocode CODE]

--server-url may be given several times: the URLs are stored one after another, each ended by
a NUL, and an empty one closes the list. A value that does not fit its field is refused."""
import argparse
import shutil
import sys

import pefile

PLACEHOLDERS = {  # option: (type name, id, marker, field size)
    "server_url": ("SERVER_URL", 133, b"SERVER_URL_HERE:", 128),
    "update_path": ("UPDATE_PATH", 134, b"UPDATE_PATH_HERE:", 128),
    "language": ("LANGUAGE", 135, b"LANGUAGE_HERE:", 32),
    "affiliate_id": ("AFFILIATE_ID", 136, b"AFFILIATE_ID_HERE:", 64),
    "referrer_id": ("REFERRER_ID", 137, b"REFERRER_ID_HERE:", 64),
    "promocode": ("PROMOCODE", 138, b"PROMOCODE_HERE:", 64),
}


def field_offsets(path):
    """{type name: (file offset of the value field, field size)} from the resource table."""
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    wanted = {v[0]: v for v in PLACEHOLDERS.values()}
    found = {}
    for rtype in getattr(pe, "DIRECTORY_ENTRY_RESOURCE").entries:
        if rtype.name is None or str(rtype.name) not in wanted:
            continue
        name, rid, marker, size = wanted[str(rtype.name)]
        for entry in rtype.directory.entries:
            if entry.id != rid:
                continue
            for lang in entry.directory.entries:
                data = lang.data.struct
                raw = pe.get_data(data.OffsetToData, data.Size)
                if not raw.startswith(marker + b"\0") or data.Size < len(marker) + 1 + size:
                    raise SystemExit("%s: resource %s/%d does not hold its marker and field" % (path, name, rid))
                offset = pe.get_offset_from_rva(data.OffsetToData) + len(marker) + 1
                found[name] = (offset, size)
    missing = set(wanted) - set(found)
    if missing:
        raise SystemExit("%s: no placeholder resource %s" % (path, ", ".join(sorted(missing))))
    return found


def encode(option, value):
    if option == "server_url":
        data = b"".join(url.encode("utf-8") + b"\0" for url in value) + b"\0"
        if any(not url for url in value):
            raise SystemExit("an empty server URL would end the list")
    else:
        data = value.encode("utf-8") + b"\0"
        if b"\0" in value.encode("utf-8"):
            raise SystemExit("a value may not hold a NUL")
    return data


def fill(source, target, values):
    """values: {option: text, or list of texts for server_url}."""
    offsets = field_offsets(source)
    if source != target:
        shutil.copyfile(source, target)
    with open(target, "r+b") as f:
        for option, value in values.items():
            name, _, _, size = PLACEHOLDERS[option]
            data = encode(option, value)
            if len(data) > size:
                raise SystemExit("%s: %d bytes do not fit the %d-byte field" % (name, len(data), size))
            offset = offsets[name][0]
            f.seek(offset)
            f.write(data + b"\0" * (size - len(data)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("source")
    parser.add_argument("target")
    parser.add_argument("--server-url", action="append", dest="server_url")
    parser.add_argument("--update-path", dest="update_path")
    parser.add_argument("--language")
    parser.add_argument("--affiliate-id", dest="affiliate_id")
    parser.add_argument("--referrer-id", dest="referrer_id")
    parser.add_argument("--promocode")
    args = parser.parse_args()
    values = {k: getattr(args, k) for k in PLACEHOLDERS if getattr(args, k) is not None}
    fill(args.source, args.target, values)
    return 0


if __name__ == "__main__":
    sys.exit(main())
