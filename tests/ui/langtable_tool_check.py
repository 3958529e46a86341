#!/usr/bin/env python3
"""tools/langtable.py: compile, decompile and dump round trips, and malformed tables refused
with a message. Argument: the repository's tools folder."""
import os
import struct
import subprocess
import sys
import tempfile

tool = os.path.join(sys.argv[1], "langtable.py")
failures = []


def run(*args):
    return subprocess.run([sys.executable, tool, *args], capture_output=True, text=True)


def check(name, ok, detail=""):
    print("%-50s %s %s" % (name, "ok" if ok else "FAIL", detail))
    if not ok:
        failures.append(name)


with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, "de.txt")
    with open(source, "w", encoding="utf-8") as f:
        f.write("# German\n0 = Ja\n1 = Schritt %d von %d\n2 =\n3 = Zeile\\nzwei \\\\ Ä\n")
    table = os.path.join(work, "de.lng")
    check("compile", run("compile", source, table).returncode == 0)
    data = open(table, "rb").read()
    expected = struct.pack("<II", 4, 0)
    for s in ["Ja", "Schritt %d von %d", "", "Zeile\nzwei \\ Ä"]:
        b = s.encode("utf-8")
        expected += struct.pack("<I", len(b)) + b
    check("table bytes", data == expected)
    back = os.path.join(work, "back.txt")
    check("decompile", run("decompile", table, back).returncode == 0)
    again = os.path.join(work, "again.lng")
    check("compile of the decompiled text", run("compile", back, again).returncode == 0)
    check("round trip gives the same bytes", open(again, "rb").read() == data)
    dump = run("dump", table)
    check("dump", dump.returncode == 0 and dump.stdout.startswith("4 strings\n")
          and "1: Schritt %d von %d\n" in dump.stdout and "3: Zeile\\nzwei \\\\ Ä" in dump.stdout,
          repr(dump.stdout[:80]))

    bad_tables = {
        "empty": b"",
        "count 0": struct.pack("<II", 0, 0),
        "reserved set": struct.pack("<III", 1, 1, 0),
        "count 2^32-1": struct.pack("<IIII", 0xFFFFFFFF, 0, 0, 0),
        "length beyond the end": struct.pack("<IIII", 1, 0, 0xFFFFFFFF, 0),
        "not UTF-8": struct.pack("<III", 1, 0, 1) + b"\xff",
    }
    for name, raw in bad_tables.items():
        path = os.path.join(work, "bad.lng")
        with open(path, "wb") as f:
            f.write(raw)
        out = run("dump", path)
        check("refused: " + name, out.returncode == 1 and out.stderr.startswith("langtable: "),
              out.stderr.strip())
    for name, text in {"gap": "0 = a\n2 = b\n", "no number": "x = a\n", "bad escape": "0 = \\q\n",
                       "empty": "# nothing\n"}.items():
        path = os.path.join(work, "bad.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        out = run("compile", path, os.path.join(work, "x.lng"))
        check("source refused: " + name, out.returncode == 1, out.stderr.strip())

if failures:
    print("failed: %s" % ", ".join(failures))
    sys.exit(1)
print("all language table tool checks passed")
