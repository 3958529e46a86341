"""Compares foundation_tool with programs nobody on the project wrote.
  outside_check.py crc TOOL [EMULATOR]   python zlib.crc32 and the CRCs `unzip -v` prints
  outside_check.py aes TOOL [EMULATOR]   files of `openssl enc -aes-128-ecb` both ways
  outside_check.py blowfish TOOL [EMULATOR]  the log's Blowfish-CBC stream and `openssl enc -bf-cbc`
  outside_check.py log TOOL [EMULATOR]   ciphered connection logs deciphered by `openssl enc -d`"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import zcl1_decode  # noqa: E402
from zcl1_check import text_block  # noqa: E402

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


# Blowfish sits in OpenSSL 3's legacy provider; naming it drops the implicit default one.
BF_PROVIDERS = ["-provider", "legacy", "-provider", "default"]
ZERO_IV = "00" * 8


def openssl_bf(key, source, target, decrypt=False, iv=ZERO_IV, pad=True):
    command = (["openssl", "enc", "-bf-cbc"] + BF_PROVIDERS +
               ["-K", key.hex(), "-iv", iv, "-in", source, "-out", target] +
               (["-d"] if decrypt else []) + ([] if pad else ["-nopad"]))
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def openssl_bf_key(key):
    """The 16-byte key `openssl enc` takes for KEY, or None. Blowfish's key schedule repeats the
    key bytes, so a key whose length divides 16 is the same key as its repetition to 16 bytes."""
    return key * (16 // len(key)) if key and 16 % len(key) == 0 else None


def python_bf(key, plain):
    """Blowfish-CBC with zero IV and PKCS#7 padding by python's cryptography (keys of 4 to 56
    bytes), for the key lengths `openssl enc` cannot be given."""
    from cryptography.hazmat.primitives.ciphers import Cipher, modes
    pad = 8 - len(plain) % 8
    encryptor = Cipher(zcl1_decode.Blowfish(key), modes.CBC(b"\0" * 8)).encryptor()
    return encryptor.update(plain + bytes([pad]) * pad) + encryptor.finalize()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def run_bf_list(tool, emulator, work, rows):
    """Runs the tool once over rows of (key, piece, plain path, cipher path)."""
    listing = os.path.join(work, "bf-list.txt")
    with open(listing, "w") as f:
        for key, piece, plain, cipher in rows:
            f.write("%s %d %s %s\n" % (key.hex() or "-", piece, tool_path(plain, emulator),
                                        tool_path(cipher, emulator)))
    return run_tool(tool, emulator, ["bf-encrypt", tool_path(listing, emulator)])


def blowfish_published_vector(tool, emulator, work):
    # The published Blowfish-CBC test vector (key, IV, 28 characters and four zero bytes).
    key = bytes.fromhex("0123456789ABCDEFF0E1D2C3B4A59687")
    iv = bytes.fromhex("FEDCBA9876543210")
    plain = b"7654321 Now is the time for " + b"\0" * 4
    expected = bytes.fromhex("6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc")
    source, theirs = os.path.join(work, "vector.bin"), os.path.join(work, "vector.openssl")
    write_bytes(source, plain)
    r = openssl_bf(key, source, theirs, iv=iv.hex(), pad=False)
    check(r.returncode == 0 and read_bytes(theirs) == expected,
          "openssl enc -bf-cbc gives the published vector: %s" % r.stderr[-300:])
    # Ours has a zero IV; CBC with IV v on P1 P2... is CBC with a zero IV on (P1 xor v) P2...
    shifted = bytes(a ^ b for a, b in zip(plain[:8], iv)) + plain[8:]
    write_bytes(source, shifted)
    ours = os.path.join(work, "vector.ours")
    r = run_bf_list(tool, emulator, work, [(key, 4096, source, ours)])
    check(r.returncode == 0 and read_bytes(ours)[:len(expected)] == expected,
          "ours gives the published vector")


def blowfish(tool, emulator, work):
    blowfish_published_vector(tool, emulator, work)
    # Key lengths from one byte on: those dividing 16 through openssl, the others through python.
    key_lengths = [1, 2, 4, 8, 16, 7, 56]
    # Around the 8-byte block, and one text far larger than every piece.
    text_lengths = [0, 1, 7, 8, 9, 15, 16, 17, 1000, 100003]
    # Pieces that split the blocks anywhere, down to single bytes, and whole blocks.
    pieces = [1, 3, 8, 13, 4096]
    rnd = random.Random(11)
    rows, cases = [], []
    for key_length in key_lengths:
        key = bytes(rnd.getrandbits(8) for _ in range(key_length))
        for text_length in text_lengths:
            plain = os.path.join(work, "bf-%d-%d.bin" % (key_length, text_length))
            write_bytes(plain, bytes(rnd.getrandbits(8) for _ in range(text_length)))
            outputs = []
            for piece in pieces:
                outputs.append(os.path.join(work, "bf-%d-%d-%d.ours" % (key_length, text_length,
                                                                        piece)))
                rows.append((key, piece, plain, outputs[-1]))
            cases.append((key, plain, outputs))
    r = run_bf_list(tool, emulator, work, rows)
    check(r.returncode == 0, "bf-encrypt ran: %s" % r.stderr[-300:])
    if r.returncode != 0:
        return
    for key, plain, outputs in cases:
        name = "key of %d bytes, %d bytes of text" % (len(key), os.path.getsize(plain))
        openssl_key = openssl_bf_key(key)
        if openssl_key:
            theirs = plain + ".openssl"
            check(openssl_bf(openssl_key, plain, theirs).returncode == 0, "openssl enc ran")
            expected = read_bytes(theirs)
            back = plain + ".back"
            check(openssl_bf(openssl_key, outputs[-1], back, decrypt=True).returncode == 0 and
                  read_bytes(back) == read_bytes(plain),
                  "openssl enc -d deciphers ours, padding checked (%s)" % name)
        else:
            expected = python_bf(key, read_bytes(plain))
        for piece, ours in zip(pieces, outputs):
            check(read_bytes(ours) == expected,
                  "ours enciphers like the reference (%s, pieces of %d)" % (name, piece))
    # No key at all is refused, not enciphered with an empty key schedule.
    plain = os.path.join(work, "nokey.bin")
    write_bytes(plain, b"text")
    r = run_bf_list(tool, emulator, work, [(b"", 8, plain, plain + ".ours")])
    check(r.returncode == 1, "an empty key fails")


def openssl_log_text(data, key, padded_segments, work):
    """The plain text of a ZCL1 log, each segment deciphered by `openssl enc -d` (with its padding
    checked where the segment was closed, whole blocks without padding where it was left open)
    and inflated by python's zlib. None when openssl refuses a segment."""
    out = b""
    segments = list(zcl1_decode.segments(data))
    check(len(segments) == len(padded_segments),
          "%d segments, expected %d" % (len(segments), len(padded_segments)))
    for (_, _, text), padded in zip(segments, padded_segments):
        cipher, plain = os.path.join(work, "segment.bin"), os.path.join(work, "segment.plain")
        write_bytes(cipher, text if padded else text[:len(text) - len(text) % 8])
        r = openssl_bf(openssl_bf_key(key), cipher, plain, decrypt=True, pad=padded)
        if r.returncode != 0:
            check(False, "openssl enc -d refused a segment: %s" % r.stderr[-300:])
            return None
        try:
            out += zlib.decompressobj(-15).decompress(read_bytes(plain))
        except zlib.error as e:
            check(False, "python zlib cannot inflate a deciphered segment: %s" % e)
            return None
    return out


def zcl_write(tool, emulator, work, log_path, key, buffer_size, max_block, chunk, text, crash):
    """One run of the Windows build writing TEXT into the ciphered log at LOG_PATH."""
    source = os.path.join(work, "input.bin")
    write_bytes(source, text)
    return run_tool(tool, emulator, ["zcl-write", tool_path(log_path, emulator), key.hex(),
                                     str(buffer_size), str(max_block), str(chunk),
                                     tool_path(source, emulator)] + (["crash"] if crash else []))


KEY16 = bytes(range(1, 17))
BIG = text_block(5, 200000)
# Each case: a log written in rounds (one run of the Windows build each) of
# (text, bytes per write, crash), with the key, buffer size and max block of the case; then what
# the whole log must decipher to, and which segments end padded (closed by Close).
LOG_CASES = [
    ("two rounds: the first length patched, the second segment left at 0 until closed",
     KEY16, 4096, 0, [(b"\xef\xbb\xbf" + text_block(1, 3000), 7, False), (b"second run", 100, False)],
     b"\xef\xbb\xbf" + text_block(1, 3000) + b"second run", [True, True]),
    ("writes far larger than tiny buffers", KEY16, 100, 0,
     [(BIG, len(BIG), False), (BIG[:30000], 4999, False)], BIG + BIG[:30000], [True, True]),
    ("a buffer size of 0 is raised", KEY16, 0, 0, [(b"still written", 13, False)],
     b"still written", [True]),
    ("a 4-byte key is used as given", KEY16[:4], 512, 0, [(b"four byte key", 13, False)],
     b"four byte key", [True]),
    ("max block 10 cuts without the marker", KEY16, 512, 10,
     [(b"0123456789abcdefghij", 20, False)], b"0123456789", [True]),
    ("max block 30 cuts with the marker", KEY16, 512, 30, [(BIG[:100], 100, False)],
     BIG[:30] + b" ...block is too large...", [True]),
]


def log(tool, emulator, work):
    for index, (name, key, buffer_size, max_block, rounds, expected, padded) in enumerate(LOG_CASES):
        path = os.path.join(work, "case%d.log" % index)
        for text, chunk, crash in rounds:
            r = zcl_write(tool, emulator, work, path, key, buffer_size, max_block, chunk, text, crash)
            check(r.returncode == 0, "%s: zcl-write ran: %s" % (name, r.stderr[-300:]))
        plain = openssl_log_text(read_bytes(path), key, padded, work)
        check(plain == expected, "%s: openssl deciphers what was written" % name)

    # A run left without Close keeps every write but its last cipher block in the file; the next
    # run patches that segment's length and starts its own.
    path = os.path.join(work, "crash.log")
    before, after = text_block(6, 5000), b"after the crash\r\n"
    for text, crash in [(before, True), (after, False)]:
        r = zcl_write(tool, emulator, work, path, KEY16, 256, 0, 333, text, crash)
        check(r.returncode == 0, "crash round ran")
        if crash:
            plain = openssl_log_text(read_bytes(path), KEY16, [False], work)
            check(plain is not None and before.startswith(plain) and len(before) - len(plain) <= 16,
                  "the open segment deciphers up to its last block before any close")
    plain = openssl_log_text(read_bytes(path), KEY16, [False, True], work)
    check(plain is not None and plain.endswith(after) and
          before.startswith(plain[:len(plain) - len(after)]) and
          len(before) - (len(plain) - len(after)) <= 16,
          "text before and after the crash deciphered")


def main():
    mode, tool = sys.argv[1], sys.argv[2]
    emulator = sys.argv[3] if len(sys.argv) > 3 and sys.argv[3] else None
    work = tempfile.mkdtemp(prefix="outside_check_")
    try:
        {"crc": crc, "aes": aes, "blowfish": blowfish, "log": log}[mode](tool, emulator, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print(mode, "checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
