#!/usr/bin/env python3
"""tools/langtable.py: compile, decompile and dump round trips, and malformed tables refused
with a message; the launcher's check (compile --launcher) passes the sample theme's languages and
fails, naming the string, for a short table and for formats with other conversions than the
launcher passes; its format rules are the ones the launcher applies when it loads a table.
Argument: the repository's tools folder."""
import os
import re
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

sys.path.insert(0, sys.argv[1])
import langtable  # noqa: E402

repo = os.path.dirname(os.path.abspath(sys.argv[1]))
with tempfile.TemporaryDirectory() as work:
    for lang in ("en", "de"):
        source = os.path.join(repo, "themes", "lang", lang + ".txt")
        out = run("compile", "--launcher", source, os.path.join(work, lang + ".lng"))
        check("launcher check passes the sample theme: " + lang, out.returncode == 0,
              out.stderr.strip())

    with open(os.path.join(repo, "themes", "lang", "en.txt"), encoding="utf-8") as f:
        good = langtable.parse_source(f.read())

    def with_strings(changes, count=None):
        strings = list(good[:count] if count else good)
        for number, text in changes.items():
            strings[number] = text
        return strings

    # (case, strings, text the message must hold)
    cases = [
        ("too few strings", with_strings({}, 119), "needs at least 120 strings"),
        ("step text with a text conversion", with_strings({41: "Step %s of %d"}), "string 41"),
        ("step text with one integer", with_strings({41: "Step %d"}), "string 41"),
        ("step text with a written-out percent", with_strings({41: "%d/%d %"}), "string 41"),
        ("step text with %n", with_strings({41: "%d%n of %d"}), "string 41"),
        ("kilobytes as integers", with_strings({4: "%d KB of %d KB"}), "string 4 "),
        ("full name missing", with_strings({110: "No further installation."}), "string 110"),
        ("attempt as text", with_strings({37: "attempt %s"}), "string 37"),
        ("unpack percent without the sign", with_strings({16: "Unpacking %d"}), "string 16"),
        ("joined unpack error with a second name", with_strings({39: "See %s."}),
         "strings 20 and 39"),
        ("joined unpack error without the name", with_strings({20: "Cannot unpack."}),
         "strings 20 and 39"),
    ]
    for name, strings, expected in cases:
        path = os.path.join(work, "bad.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(langtable.source_text(strings))
        target = os.path.join(work, "bad.lng")
        out = run("compile", "--launcher", path, target)
        check("launcher check fails: " + name,
              out.returncode == 1 and expected in out.stderr and not os.path.exists(target),
              out.stderr.strip().replace("\n", " | ")[:160])
    fine = with_strings({41: "%d/%d (100%%)", 4: "%.1f of %.1f KB", 16: "%d%s"})
    check("launcher check accepts other formats of the same kinds",
          langtable.launcher_problems(fine) == [])

# The launcher's own rules (ui/lang/lang_formats.cpp) are the tool's.
with open(os.path.join(repo, "ui", "lang", "lang_formats.cpp"), encoding="utf-8") as f:
    source = f.read()
cpp_rules = sorted((int(n), None if int(j) < 0 else int(j), c) for n, j, c in
                   re.findall(r'\{(\d+), (-?\d+), "([dfs]*)", ', source))
tool_rules = sorted((n, j, c) for n, j, c, _ in langtable.FORMAT_RULES)
check("format rules equal the launcher's", cpp_rules == tool_rules and len(cpp_rules) > 0,
      "%s / %s" % (cpp_rules, tool_rules))

if failures:
    print("failed: %s" % ", ".join(failures))
    sys.exit(1)
print("all language table tool checks passed")
