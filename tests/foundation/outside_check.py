"""Compares foundation_tool with programs nobody on the project wrote.
  outside_check.py crc TOOL [EMULATOR]   python zlib.crc32 and the CRCs `unzip -v` prints
  outside_check.py aes TOOL [EMULATOR]   files of `openssl enc -aes-128-ecb` both ways"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def tool_path(p, emulator):
    return "Z:" + p.replace("/", "\\") if emulator else p


def run_tool(tool, emulator, args):
    command = ([emulator] if emulator else []) + [tool] + args
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def crc(tool, emulator, work):
    rnd = random.Random(42)
    sizes = [0, 1, 9, 63, 64, 65, 1000, 40000, 40001, 123457, 1 << 20]
    files = []
    for i, size in enumerate(sizes):
        path = os.path.join(work, "f%02d.bin" % i)
        with open(path, "wb") as f:
            f.write(b"123456789" if size == 9 else bytes(rnd.getrandbits(8) for _ in range(size)))
        files.append(path)
    result = run_tool(tool, emulator, ["crc"] + [tool_path(p, emulator) for p in files])
    check(result.returncode == 0, "crc tool failed")
    ours = [int(line.split()[0], 16) for line in result.stdout.decode().splitlines()]
    check(len(ours) == len(files), "one CRC per file")
    for path, value in zip(files, ours):
        with open(path, "rb") as f:
            expected = zlib.crc32(f.read())
        check(value == expected, "%s: ours %08x, python zlib %08x" % (path, value, expected))
    check(0xCBF43926 in ours, "check value of 123456789")

    archive = os.path.join(work, "set.zip")
    subprocess.run(["zip", "-q", "-j", archive] + files, check=True)
    listing = subprocess.run(["unzip", "-v", archive], stdout=subprocess.PIPE, check=True)
    unzip_crcs = {}
    for line in listing.stdout.decode().splitlines():
        m = re.match(r"\s*\d+\s+\S+\s+\d+\s+\S+\s+\S+\s+\S+\s+([0-9a-f]{8})\s+(\S+)$", line)
        if m:
            unzip_crcs[m.group(2)] = int(m.group(1), 16)
    check(len(unzip_crcs) == len(files), "unzip -v lists every member")
    for path, value in zip(files, ours):
        name = os.path.basename(path)
        check(unzip_crcs.get(name) == value,
              "%s: ours %08x, unzip -v %s" % (name, value, unzip_crcs.get(name)))


def openssl_enc(key_hex, source, target, decrypt=False):
    command = ["openssl", "enc", "-aes-128-ecb", "-K", key_hex.ljust(32, "0"), "-in", source,
               "-out", target] + (["-d"] if decrypt else [])
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def aes(tool, emulator, work):
    rnd = random.Random(7)
    keys = ["000102030405060708090a0b0c0d0e0f", "2B7E151628AED2A6ABF7158809CF4F3C", "0102", ""]
    # Each size with one key in turn: every key and every padding case is met, with few runs
    # (each run of the Windows build starts a Wine process).
    sizes = [0, 1, 15, 16, 17, 4096, 100003, 31]
    for index, size in enumerate(sizes):
        for key in [keys[index % len(keys)]]:
            plain = os.path.join(work, "plain.bin")
            with open(plain, "wb") as f:
                f.write(bytes(rnd.getrandbits(8) for _ in range(size)))
            theirs = os.path.join(work, "theirs.bin")
            check(openssl_enc(key, plain, theirs).returncode == 0, "openssl enc ran")
            back = os.path.join(work, "back.bin")
            r = run_tool(tool, emulator, ["aes-decrypt", key, tool_path(theirs, emulator),
                                          tool_path(back, emulator)])
            check(r.returncode == 0 and open(back, "rb").read() == open(plain, "rb").read(),
                  "ours deciphers openssl's file (size %d, key %r)" % (size, key))
            ours = os.path.join(work, "ours.bin")
            r = run_tool(tool, emulator, ["aes-encrypt", key, tool_path(plain, emulator),
                                          tool_path(ours, emulator)])
            check(r.returncode == 0 and open(ours, "rb").read() == open(theirs, "rb").read(),
                  "ours enciphers like openssl (size %d, key %r)" % (size, key))
            again = os.path.join(work, "again.bin")
            check(openssl_enc(key, ours, again, decrypt=True).returncode == 0 and
                  open(again, "rb").read() == open(plain, "rb").read(),
                  "openssl enc -d deciphers ours (size %d, key %r)" % (size, key))
    # A wrong key fails at the padding check; a 33-character key text fails outright.
    theirs = os.path.join(work, "theirs.bin")
    plain = os.path.join(work, "plain.bin")
    with open(plain, "wb") as f:
        f.write(b"<ClientUpdateData/>")
    openssl_enc(keys[0], plain, theirs)
    r = run_tool(tool, emulator, ["aes-decrypt", "ff" * 16, tool_path(theirs, emulator),
                                  tool_path(os.path.join(work, "x.bin"), emulator)])
    check(r.returncode == 1, "wrong key fails")
    r = run_tool(tool, emulator, ["aes-decrypt", keys[0] + "0", tool_path(theirs, emulator),
                                  tool_path(os.path.join(work, "x.bin"), emulator)])
    check(r.returncode == 1, "33-character key text fails")


def main():
    mode, tool = sys.argv[1], sys.argv[2]
    emulator = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    work = tempfile.mkdtemp(prefix="outside_check_")
    try:
        {"crc": crc, "aes": aes}[mode](tool, emulator, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print(mode, "checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
