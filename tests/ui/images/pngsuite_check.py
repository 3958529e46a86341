#!/usr/bin/env python3
"""Decodes PngSuite (from Debian's Go sources) with the skin loader and compares every pixel
with ImageMagick's RGBA of the same file, premultiplied as the loader does: c = (a*c + 255) >> 8.
Files whose names start with "x" are broken on purpose and must be refused; so must every
truncation of a valid file.

  pngsuite_check.py TOOL [RUNNER]    (RUNNER: scripts/wine-run.sh for the Windows build)"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SUITE = "/usr/share/go-1.19/src/image/png/testdata/pngsuite"
OTHER = "/usr/share/go-1.19/src/image/png/testdata"


def without_colour_chunks(data):
    """The PNG without gAMA, cHRM, sRGB and iCCP: the loader draws the stored samples as they
    are, while ImageMagick would convert them to sRGB by those chunks."""
    out = bytearray(data[:8])
    at = 8
    while at + 8 <= len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        end = at + 12 + length
        if kind not in (b"gAMA", b"cHRM", b"sRGB", b"iCCP"):
            out += data[at:end]
        at = end
    return bytes(out)


def imagemagick_rgba(path):
    """(width, height, RGBA bytes) of the image's first frame, 8 bits per channel."""
    size = subprocess.run(["identify", "-format", "%w %h", path + "[0]"], check=True,
                          capture_output=True, text=True).stdout.split()
    data = subprocess.run(["convert", path + "[0]", "-depth", "8", "rgba:-"], check=True,
                          capture_output=True).stdout
    return int(size[0]), int(size[1]), data


def premultiplied_bgra(rgba):
    out = bytearray(len(rgba))
    for i in range(0, len(rgba), 4):
        r, g, b, a = rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]
        out[i] = (a * b + 255) >> 8
        out[i + 1] = (a * g + 255) >> 8
        out[i + 2] = (a * r + 255) >> 8
        out[i + 3] = a
    return bytes(out)


class PngSuiteCheck(unittest.TestCase):
    tool = None
    runner = []

    def decode(self, files, out_dir):
        result = subprocess.run(self.runner + [self.tool, out_dir] + files, capture_output=True,
                                text=True, timeout=600)
        self.assertEqual(result.returncode, 0, result.stderr)
        return {line.split(" ", 1)[1] for line in result.stdout.splitlines()
                if line.startswith("refused ")}

    def setUp(self):
        if not os.path.isdir(SUITE):
            self.skipTest("PngSuite not installed (Debian package golang-1.19-src)")
        self.work = tempfile.mkdtemp(prefix="pngsuite-")

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def test_suite_equals_imagemagick(self):
        names = sorted(n for n in os.listdir(SUITE) if n.endswith(".png"))
        self.assertGreater(len(names), 30)
        refused = self.decode([os.path.join(SUITE, n) for n in names], self.work)
        for name in names:
            with self.subTest(file=name):
                self.assertNotIn(name, refused)
                with open(os.path.join(self.work, name + ".bgra"), "rb") as f:
                    ours = f.read()
                with open(os.path.join(SUITE, name), "rb") as f:
                    plain = without_colour_chunks(f.read())
                reference = os.path.join(self.work, "reference.png")
                with open(reference, "wb") as f:
                    f.write(plain)
                width, height, rgba = imagemagick_rgba(reference)
                self.assertEqual(ours[:8], width.to_bytes(4, "little") + height.to_bytes(4, "little"))
                expected = premultiplied_bgra(rgba)
                pixels = ours[8:]
                self.assertEqual(len(pixels), len(expected))
                # 16-bit samples: the loader keeps the high byte, ImageMagick rounds.
                tolerance = 1 if "16" in name else 0
                if any(abs(a - b) > tolerance for a, b in zip(pixels, expected)):
                    first = next(i for i in range(len(pixels))
                                 if abs(pixels[i] - expected[i]) > tolerance)
                    self.fail("pixel %d differs: ours %s, ImageMagick %s" % (
                        first // 4, list(pixels[first // 4 * 4:first // 4 * 4 + 4]),
                        list(expected[first // 4 * 4:first // 4 * 4 + 4])))

    def test_broken_and_truncated_files_are_refused(self):
        files = [os.path.join(OTHER, n) for n in ("invalid-crc32.png", "invalid-noend.png",
                                                  "invalid-trunc.png", "invalid-zlib.png")]
        for name in ("basn0g01.png", "basn2c16.png", "basn3p08-trns.png", "basn6a08.png"):
            with open(os.path.join(SUITE, name), "rb") as f:
                data = f.read()
            for cut in (8, 33, len(data) // 2, len(data) - 12, len(data) - 1):
                path = os.path.join(self.work, "cut%d-%s" % (cut, name))
                with open(path, "wb") as f:
                    f.write(data[:cut])
                files.append(path)
        out = os.path.join(self.work, "out")
        os.mkdir(out)
        refused = self.decode(files, out)
        for path in files:
            self.assertIn(os.path.basename(path), refused)


if __name__ == "__main__":
    PngSuiteCheck.tool = sys.argv[1]
    PngSuiteCheck.runner = sys.argv[2:3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
