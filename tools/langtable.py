#!/usr/bin/env python3
"""Language tables: compiles a UI language's strings into the binary string table the launcher
loads, and turns a table back into text so it can be checked by hand.

  langtable.py compile [--launcher] SOURCE OUT
                                    text -> table; with --launcher the strings are checked
                                    against what the launcher uses (below) and a table that
                                    fails is not written
  langtable.py decompile TABLE OUT  table -> text (compiling it again gives the same bytes)
  langtable.py dump TABLE           count, then "number: text" per string, to standard output

Table (little-endian): u32 count (> 0), u32 reserved (0), then count entries of u32 byte length
and that many bytes of UTF-8. Source: UTF-8 text, one string per line as "number = text"; the
numbers run from 0 without gaps; "\\n", "\\t" and "\\\\" stand for a line feed, a tab and a
backslash; empty lines and lines starting with "#" are skipped.

The launcher's check: the table holds every string number the launcher shows (0 to
HIGHEST_USED_STRING), and each string the launcher uses as a printf format has exactly the
conversions of the arguments it passes (FORMAT_RULES: d integer, f floating point, s text; "%%"
is a literal percent sign). The launcher checks the same rules when it loads a table
(ui/lang/lang_formats.cpp) and puts a safe default in place; here a bad table fails the build."""
import struct
import sys


class TableError(Exception):
    pass


# The highest string number the launcher uses (the server-address caption 113, the Windows update
# texts 114 to 119).
HIGHEST_USED_STRING = 119

# (string, string joined after a line feed or None, conversions the caller passes, what for)
FORMAT_RULES = [
    (4, None, "ff", "download progress: received and total kilobytes"),
    (5, None, "f", "download progress: received kilobytes"),
    (8, None, "f", "tray tooltip: percent"),
    (16, None, "ds", "unpack progress: percent and \"%\""),
    (17, None, "ds", "helper progress: percent and \"%\""),
    (23, None, "s", "the full name"),
    (37, None, "d", "the attempt number"),
    (41, None, "dd", "step text: step shown and number of steps"),
    (110, None, "s", "the full name"),
    (20, 39, "s", "unpack error, with string 39 after a line feed: the file name"),
]

KIND_NAMES = {"d": "integer", "f": "floating point", "s": "text"}


def format_conversions(text):
    """The conversions of a printf format, one letter each (d, f, s), or None when the format
    holds anything else: "*" widths, positional arguments, other length modifiers than "l"
    before s or f, "%n", or a "%" at the end."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        if text[i] != "%":
            i += 1
            continue
        i += 1
        if i >= n:
            return None
        if text[i] == "%":
            i += 1
            continue
        while i < n and text[i] in "-+ #0":
            i += 1
        while i < n and text[i].isdigit():
            i += 1
        if i < n and text[i] == ".":
            i += 1
            while i < n and text[i].isdigit():
                i += 1
        long_modifier = False
        if i < n and text[i] == "l":
            long_modifier = True
            i += 1
        if i >= n:
            return None
        c = text[i]
        i += 1
        if not long_modifier and c in "diuxX":
            out.append("d")
        elif c in "fFeEgG":
            out.append("f")
        elif c == "s":
            out.append("s")
        else:
            return None
    return "".join(out)


def describe(conversions):
    if conversions is None:
        return "a conversion the launcher never passes"
    if not conversions:
        return "no conversion"
    return ", ".join(KIND_NAMES[c] for c in conversions)


def launcher_problems(strings):
    """What keeps the launcher from using these strings, one line each (empty when nothing)."""
    problems = []
    if len(strings) <= HIGHEST_USED_STRING:
        problems.append("%d strings, but the launcher uses numbers up to %d: the table needs at "
                        "least %d strings" % (len(strings), HIGHEST_USED_STRING,
                                             HIGHEST_USED_STRING + 1))
    for number, joined, expected, what in FORMAT_RULES:
        if number >= len(strings) or (joined is not None and joined >= len(strings)):
            continue
        text = strings[number] if joined is None else strings[number] + "\n" + strings[joined]
        found = format_conversions(text)
        if found == expected:
            continue
        name = "string %d" % number if joined is None else "strings %d and %d" % (number, joined)
        problems.append("%s must be a format of %s (%s), but has %s: %s" % (
            name, describe(expected), what, describe(found), escape(text)))
    return problems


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
        if argv[1] == "compile" and len(argv) in (4, 5):
            launcher = len(argv) == 5
            if launcher and argv[2] != "--launcher":
                sys.stderr.write(__doc__)
                return 2
            source, out = argv[-2], argv[-1]
            with open(source, encoding="utf-8") as f:
                strings = parse_source(f.read(), source)
            if launcher:
                problems = launcher_problems(strings)
                if problems:
                    raise TableError("%s is not usable by the launcher:\n  %s" % (
                        source, "\n  ".join(problems)))
            with open(out, "wb") as f:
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
