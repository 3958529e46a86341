#!/usr/bin/env python3
"""The sample theme's PNGs as the launcher carries them hold the very pixels drawn for them, no
file larger than drawn: draws the images again into a temporary folder and reads both with
ImageMagick (RGBA, 8 bits per channel).

theme_pngs_check.py <make_theme_images.py> <fonts folder> <theme stage folder>"""
import os
import subprocess
import sys
import tempfile
import unittest


def rgba(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgba:-"], capture_output=True,
                          check=True).stdout


def png_files(folder):
    found = []
    for root, _dirs, files in os.walk(folder):
        found.extend(os.path.relpath(os.path.join(root, name), folder)
                     for name in files if name.endswith(".png"))
    return sorted(found)


class ThemePngsTest(unittest.TestCase):
    drawer = fonts = stage = None

    def test_stored_pngs_hold_the_drawn_pixels(self):
        with tempfile.TemporaryDirectory() as drawn:
            subprocess.run([sys.executable, self.drawer, "--fonts", self.fonts, "-o", drawn],
                           check=True, capture_output=True)
            names = png_files(drawn)
            self.assertGreater(len(names), 50)
            self.assertEqual(png_files(self.stage), names)
            drawn_total = stored_total = 0
            for name in names:
                with self.subTest(png=name):
                    original = os.path.join(drawn, name)
                    stored = os.path.join(self.stage, name)
                    self.assertEqual(rgba(stored), rgba(original))
                    self.assertLessEqual(os.path.getsize(stored), os.path.getsize(original))
                    drawn_total += os.path.getsize(original)
                    stored_total += os.path.getsize(stored)
            print("theme PNGs: %d bytes drawn, %d bytes stored" % (drawn_total, stored_total))
            self.assertLess(stored_total, drawn_total)


if __name__ == "__main__":
    ThemePngsTest.drawer, ThemePngsTest.fonts, ThemePngsTest.stage = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
