"""Checks the ZCL1 connection log written by foundation_tool against the independent python
reader in zcl1_decode.py: three open/write/close rounds, writes larger than the buffers, the
max block, a reopen after a crash, and rotation of files that are not segment chains."""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcl1_decode  # noqa: E402

KEY = bytes(range(1, 17))
BUFFER = 256

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


class Tool:
    def __init__(self, tool, emulator):
        self.tool = tool
        self.emulator = emulator

    def path(self, p):
        # Under Wine the unix root is drive Z:.
        return "Z:" + p.replace("/", "\\") if self.emulator else p

    def write(self, log, text, key=KEY, chunk=1000, max_block=0, crash=False, workdir="."):
        source = os.path.join(workdir, "input.bin")
        with open(source, "wb") as f:
            f.write(text)
        command = ([self.emulator] if self.emulator else []) + [
            self.tool, "zcl-write", self.path(log), key.hex(), str(BUFFER), str(max_block),
            str(chunk), self.path(source)] + (["crash"] if crash else [])
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        check(result.returncode == 0, "tool failed: %s %s" % (command, result.stderr[-500:]))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def lengths(data):
    return [length for _, length, _ in zcl1_decode.segments(data)]


def text_block(seed, size):
    rnd = random.Random(seed)
    words = ["alpha", "beta", "Sending request >>>", "Url:  ", "0x%08x", "\r\n", "\u00e9"]
    out = []
    while sum(len(w) for w in out) < size:
        w = rnd.choice(words)
        out.append(w % rnd.getrandbits(32) if "%" in w else w)
    return "".join(out).encode("utf-8")[:size]


def rounds(tool, work):
    log = os.path.join(work, "rounds.log")
    a = b"\xef\xbb\xbf" + text_block(1, 3000)
    b = text_block(2, 700)
    c = bytes(random.Random(3).getrandbits(8) for _ in range(20000))  # barely compressible
    tool.write(log, a, chunk=7, workdir=work)
    data = read(log)
    check(data[:8] == b"ZCL1\0\0\0\0", "first header written, length 0 while open")
    tool.write(log, b, chunk=100, workdir=work)
    size_after_first = len(data)
    data = read(log)
    check(lengths(data) == [size_after_first, 0], "reopen patches the first length: %s" % lengths(data))
    tool.write(log, c, chunk=5000, workdir=work)  # each write far larger than the buffers
    data = read(log)
    plain, info = zcl1_decode.decode(data, KEY)
    check(plain == a + b + c, "three rounds decode to what was written")
    check([padded for _, padded in info] == [True, True, True], "closed segments are padded")

    # A run that ends without closing: its segment is patched by the next open.
    d = text_block(4, 5000)
    tool.write(log, d, chunk=333, crash=True, workdir=work)
    crashed_size = len(read(log))
    e = b"after the crash\r\n"
    tool.write(log, e, chunk=5, workdir=work)
    data = read(log)
    segs = lengths(data)
    check(segs[-1] == 0 and len(segs) == 5, "segments after crash: %s" % segs)
    check(sum(segs[:4]) == crashed_size, "crashed segment patched to the file end")
    plain, _ = zcl1_decode.decode(data, KEY)
    head = a + b + c
    check(plain.startswith(head), "text before the crash intact")
    rest = plain[len(head):]
    check(rest.endswith(e), "text after the crash intact")
    recovered = rest[:len(rest) - len(e)]
    # Only the cipher block held back at the crash may be lost.
    check(d.startswith(recovered) and len(d) - len(recovered) <= 16,
          "crashed round recovered up to its last block (%d of %d)" % (len(recovered), len(d)))


def max_block(tool, work):
    log = os.path.join(work, "maxblock.log")
    tool.write(log, b"0123456789abcdefghijklmnopqrst" * 2, chunk=30, max_block=10, workdir=work)
    plain, _ = zcl1_decode.decode(read(log), KEY)
    check(plain == b"0123456789" * 2, "max block 10 cuts without the marker: %r" % plain)
    log = os.path.join(work, "maxblock30.log")
    tool.write(log, b"x" * 100, chunk=100, max_block=30, workdir=work)
    plain, _ = zcl1_decode.decode(read(log), KEY)
    check(plain == b"x" * 30 + b" ...block is too large...", "max block 30 adds the marker")


def rotation(tool, work):
    log = os.path.join(work, "plain.log")
    with open(log, "wb") as f:
        f.write(b"an old plain text log\r\n")
    tool.write(log, b"new", workdir=work)
    check(read(log + ".000") == b"an old plain text log\r\n", "plain file rotated to .000")
    check(zcl1_decode.decode(read(log), KEY)[0] == b"new", "new chain after rotation")
    with open(log, "wb") as f:
        f.write(b"second plain")
    tool.write(log, b"newer", workdir=work)
    check(read(log + ".001") == b"second plain", "next plain file rotated to .001")
    # A chain whose every segment is closed is rotated too (only a failed header write leaves one).
    closed = b"ZCL1" + struct.pack("<I", 8)
    with open(log, "wb") as f:
        f.write(closed)
    tool.write(log, b"x", workdir=work)
    check(read(log + ".002") == closed, "closed chain rotated to .002")
    # No key: a plain log, appended.
    plain_log = os.path.join(work, "nokey.log")
    tool.write(plain_log, b"one ", key=b"", workdir=work)
    tool.write(plain_log, b"two", key=b"", workdir=work)
    check(read(plain_log) == b"one two", "without a key the log is plain text")


def main():
    tool = Tool(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None)
    work = tempfile.mkdtemp(prefix="zcl1_check_")
    try:
        rounds(tool, work)
        max_block(tool, work)
        rotation(tool, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("ZCL1 checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
