#!/usr/bin/env python3
"""Language tables: compiles a UI language's strings into the binary string table the launcher
loads, and turns a table back into text so it can be checked by hand.

  langtable.py compile SOURCE OUT   text -> table
  langtable.py decompile TABLE OUT  table -> text (compiling it again gives the same bytes)
  langtable.py dump TABLE           count, then "number: text" per string, to standard output

Table (little-endian): u32 count (> 0), u32 reserved (0), then count entries of u32 byte length
and that many bytes of UTF-8. Source: UTF-8 text, one string per line as "number = text"; the
numbers run from 0 without gaps; "\\n", "\\t" and "\\\\" stand for a line feed, a tab and a
backslash; empty lines and lines starting with "#" are skipped."""
import struct
import sys


class TableError(Exception):
    pass


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(text):
            raise TableError("%s: backslash at the end of the line" % where)
        nxt = text[i + 1]
        mapping = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
        if nxt not in mapping:
            raise TableError("%s: unknown escape \\%s" % (where, nxt))
        out.append(mapping[nxt])
        i += 2
    return "".join(out)


def parse_source(text, name="source"):
    strings = []
    for line_number, line in enumerate(text.split("\n"), 1):
        line = line.rstrip("\r")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        where = "%s:%d" % (name, line_number)
        number, sep, value = line.partition("=")
        if not sep or not number.strip().isdigit():
            raise TableError("%s: expected 'number = text'" % where)
        if int(number) != len(strings):
            raise TableError("%s: string %d where %d was expected" % (where, int(number), len(strings)))
        if value.startswith(" "):
            value = value[1:]
        strings.append(unescape(value, where))
    if not strings:
        raise TableError("%s: no strings" % name)
    return strings


def build_table(strings):
    out = [struct.pack("<II", len(strings), 0)]
    for s in strings:
        data = s.encode("utf-8")
        out.append(struct.pack("<I", len(data)) + data)
    return b"".join(out)


def read_table(data):
    """The strings of a table; every count and length is checked against the bytes left."""
    if len(data) < 8:
        raise TableError("shorter than its 8-byte header")
    count, reserved = struct.unpack_from("<II", data, 0)
    if reserved != 0:
        raise TableError("reserved word is %#x, not 0" % reserved)
    if count == 0:
        raise TableError("count is 0")
    if count > (len(data) - 8) // 4:
        raise TableError("count %d is more than the file can hold" % count)
    pos = 8
    strings = []
    for i in range(count):
        if pos + 4 > len(data):
            raise TableError("string %d: length cut off at byte %d" % (i, pos))
        (length,) = struct.unpack_from("<I", data, pos)
        pos += 4
        if length > len(data) - pos:
            raise TableError("string %d: length %d is beyond the end of the file" % (i, length))
        raw = data[pos:pos + length]
        pos += length
        try:
            strings.append(raw.decode("utf-8"))
        except UnicodeDecodeError as error:
            raise TableError("string %d is not UTF-8: %s" % (i, error))
    return strings, len(data) - pos


def source_text(strings):
    return "".join("%d = %s\n" % (i, escape(s)) for i, s in enumerate(strings))


def main(argv):
    if len(argv) < 3 or argv[1] not in ("compile", "decompile", "dump"):
        sys.stderr.write(__doc__)
        return 2
    try:
        if argv[1] == "compile" and len(argv) == 4:
            with open(argv[2], encoding="utf-8") as f:
                strings = parse_source(f.read(), argv[2])
            with open(argv[3], "wb") as f:
                f.write(build_table(strings))
            return 0
        with open(argv[2], "rb") as f:
            strings, trailing = read_table(f.read())
        if argv[1] == "decompile" and len(argv) == 4:
            with open(argv[3], "w", encoding="utf-8") as f:
                f.write(source_text(strings))
            return 0
        if argv[1] == "dump" and len(argv) == 3:
            sys.stdout.write("%d strings%s\n" % (len(strings), ", %d trailing bytes" % trailing if trailing else ""))
            for i, s in enumerate(strings):
                sys.stdout.write("%d: %s\n" % (i, escape(s)))
            return 0
    except TableError as error:
        sys.stderr.write("langtable: %s\n" % error)
        return 1
    except OSError as error:
        sys.stderr.write("langtable: %s\n" % error)
        return 1
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
