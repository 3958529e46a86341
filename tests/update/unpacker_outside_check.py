#!/usr/bin/env python3
"""Outside checks of the unpacker, run under Wine through the unpacker_feed driver.

1. A python-made ZIP pack and libarchive's RAR archives, handed over in parts of random size,
   unpack into a temporary root exactly as `unzip` and `unar` extract them; again with every
   entry written to its file as it is unpacked (the way large entries go).
2. After part of a file has arrived and been flushed, a new unpacker's QueryFile gives the
   size and python zlib.crc32 of the temporary file.
3. Hostile ZIP packs made with python zipfile, whose entries try to leave the root, change
   nothing outside it and end as a package error.

  unpacker_outside_check.py FEED_EXE WINE_RUN RAR_FIXTURES_DIR
"""
import filecmp
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile
import zlib

RAR_FIXTURES = [
    "test_read_format_rar.rar",
    "test_read_format_rar_compress_normal.rar",
    "test_read_format_rar_compress_best.rar",
    "test_read_format_rar_multi_lzss_blocks.rar",
    "test_read_format_rar_filter.rar",
    "test_read_format_rar_ppmd_lzss_conversion.rar",
    "test_read_format_rar_unicode.rar",
    "test_read_format_rar_windows.rar",
]

HOSTILE_NAMES = ["../evil.txt", "..\\evil.txt", "C:\\evil.txt", "C:evil.txt", "a:b.txt",
                 "\\evil.txt", "/evil.txt", "sub/../../evil.txt", "ok/../../../evil.txt"]


def win(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def feed(args, exe, runner):
    out = subprocess.run([runner, exe] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=600)
    text = out.stdout.decode("utf-8", "replace")
    return out.returncode, dict(line.split(" ", 1) for line in text.splitlines() if " " in line)


def compare_trees(reference, ours):
    """Regular files and folders of the reference must be in ours with the same bytes."""
    problems = []
    for base, dirs, files in os.walk(reference):
        rel = os.path.relpath(base, reference)
        for d in dirs:
            path = os.path.join(base, d)
            if not os.path.islink(path) and not os.path.isdir(os.path.join(ours, rel, d)):
                problems.append("missing folder " + os.path.join(rel, d))
        for f in files:
            path = os.path.join(base, f)
            if os.path.islink(path):
                continue  # links are stored as links by unar; the launcher has no use for them
            mine = os.path.join(ours, rel, f)
            if not os.path.isfile(mine) or not filecmp.cmp(path, mine, shallow=False):
                problems.append("different file " + os.path.join(rel, f))
    for base, dirs, files in os.walk(ours):
        rel = os.path.relpath(base, ours)
        for f in files:
            ref = os.path.join(reference, rel, f)
            if not os.path.lexists(ref):
                problems.append("extra file " + os.path.join(rel, f))
    return problems


def make_zip(path):
    rnd = random.Random(7)
    with zipfile.ZipFile(path, "w") as z:
        z.writestr(zipfile.ZipInfo("data/"), b"")
        z.writestr("data/maps/town.map", bytes(rnd.getrandbits(8) for _ in range(300000)),
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("data/text.txt", b"hello world\n" * 5000, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr("bin/game.dll", bytes(rnd.getrandbits(8) for _ in range(70001)),
                   compress_type=zipfile.ZIP_STORED)
        z.writestr("empty.txt", b"", compress_type=zipfile.ZIP_STORED)
        z.writestr("readme.txt", b"read me", compress_type=zipfile.ZIP_DEFLATED)


def main():
    exe, runner, fixtures = sys.argv[1], sys.argv[2], sys.argv[3]
    failures = []
    # Wine's background processes start with the first program; give them no pipe of ours to
    # hold open, or every later run waits for them.
    subprocess.run([runner, exe], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=300)
    with tempfile.TemporaryDirectory() as scratch:
        packs = []
        zip_path = os.path.join(scratch, "python.zip")
        make_zip(zip_path)
        ref = os.path.join(scratch, "ref-zip")
        subprocess.run(["unzip", "-q", zip_path, "-d", ref], check=True)
        packs.append(("python.zip", zip_path, ref))
        for name in RAR_FIXTURES:
            path = os.path.join(fixtures, name)
            if not os.path.exists(path):
                failures.append("fixture missing: " + path)
                continue
            ref = os.path.join(scratch, "ref-" + name)
            os.makedirs(ref)
            subprocess.run(["unar", "-q", "-f", "-D", "-o", ref, path], check=True,
                           stdout=subprocess.DEVNULL)
            packs.append((name, path, ref))

        runs = [(mode, pack) for mode in ("unpack", "unpack-streamed") for pack in packs]
        for seed, (mode, (name, path, ref)) in enumerate(runs, start=1):
            tmp = os.path.join(scratch, "tmp-%d" % seed)
            root = os.path.join(scratch, "root-%d" % seed)
            os.makedirs(tmp)
            os.makedirs(root)
            rc, out = feed([mode, win(path), win(tmp), win(root), str(seed)], exe, runner)
            if rc != 0 or out.get("finished") != "0":
                failures.append("%s %s: unpacker reported %s (%s)" %
                                (mode, name, out.get("finished"), out.get("status")))
                continue
            problems = compare_trees(ref, root)
            if problems:
                failures.append("%s %s: %s" % (mode, name, "; ".join(problems[:5])))
            else:
                print("same as the outside tool (%s):" % mode, name)

        # CRC and size carried over to a new instance
        data = open(zip_path, "rb").read()
        for seed, cut in enumerate([1, 4096, len(data) // 2, len(data)], start=100):
            tmp = os.path.join(scratch, "part-%d" % seed)
            os.makedirs(tmp)
            rc, out = feed(["partial", win(zip_path), win(tmp), str(cut), str(seed)], exe, runner)
            on_disk = open(os.path.join(tmp, "pack.pkg"), "rb").read()
            expected = "size %d crc %08x" % (len(on_disk), zlib.crc32(on_disk))
            got = "size " + out.get("size", "?")
            if rc != 0 or got != expected or on_disk != data[:cut]:
                failures.append("partial %d: got %r, expected %r" % (cut, got, expected))

        # hostile entries
        for seed, bad in enumerate(HOSTILE_NAMES, start=200):
            case = os.path.join(scratch, "hostile-%d" % seed)
            root = os.path.join(case, "root")
            tmp = os.path.join(case, "tmp")
            os.makedirs(root)
            os.makedirs(tmp)
            pack = os.path.join(case, "hostile.zip")
            with zipfile.ZipFile(pack, "w") as z:
                z.writestr(zipfile.ZipInfo("fine.txt"), b"fine")
                z.writestr(zipfile.ZipInfo(bad), b"evil")
            before = sorted(os.listdir(case))
            rc, out = feed(["unpack", win(pack), win(tmp), win(root), str(seed)], exe, runner)
            after = sorted(os.listdir(case))
            leaked = [p for p in ("/evil.txt", os.path.join(scratch, "evil.txt"))
                      if os.path.exists(p)]
            if out.get("finished") != "1" or before != after or leaked or \
                    any("evil" in f for _, _, fs in os.walk(case) for f in fs if "root" not in _):
                failures.append("hostile %r: finished %s, outside now %s %s" %
                                (bad, out.get("finished"), after, leaked))
            else:
                print("refused:", bad)

    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
