"""Independent reader of "ZCL1" connection logs: a chain of segments, each "ZCL1", a
little-endian length (0 = left open) and Blowfish-CBC cipher text (zero IV) of one raw deflate
stream. Written from the format description only, with python's zlib and cryptography."""
import struct
import sys
import zlib

try:
    from cryptography.hazmat.decrepit.ciphers.algorithms import Blowfish
except ImportError:  # older cryptography
    from cryptography.hazmat.primitives.ciphers.algorithms import Blowfish
from cryptography.hazmat.primitives.ciphers import Cipher, modes


def segments(data):
    """Yields (offset, declared length, cipher text) for each segment."""
    offset = 0
    while offset < len(data):
        if len(data) - offset < 8 or data[offset:offset + 4] != b"ZCL1":
            raise ValueError("no segment at offset %d" % offset)
        (length,) = struct.unpack_from("<I", data, offset + 4)
        end = len(data) if length == 0 else offset + length
        if length != 0 and (length < 8 or end > len(data)):
            raise ValueError("bad segment length %d at offset %d" % (length, offset))
        yield offset, length, data[offset + 8:end]
        offset = end


def decipher(key, text):
    whole = len(text) - len(text) % 8
    decryptor = Cipher(Blowfish(key), modes.CBC(b"\0" * 8)).decryptor()
    plain = decryptor.update(text[:whole]) + decryptor.finalize()
    pad = plain[-1] if plain else 0
    padded = 1 <= pad <= 8 and len(plain) >= pad and plain[-pad:] == bytes([pad]) * pad
    return (plain[:-pad] if padded else plain), padded


def decode(data, key):
    """Plain text of every segment, joined; and the list of (declared length, padded)."""
    out = b""
    info = []
    for _, length, text in segments(data):
        plain, padded = decipher(key, text)
        inflater = zlib.decompressobj(-15)
        out += inflater.decompress(plain)
        info.append((length, padded))
    return out, info


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        text, _ = decode(f.read(), bytes.fromhex(sys.argv[2]))
    sys.stdout.buffer.write(text)
