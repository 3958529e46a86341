#!/usr/bin/env python3
"""The sample theme's fonts as the launcher carries them: smaller than Debian's originals, found
by the same family names, and for every character the theme can show (its language tables and
skin descriptions, and the Latin, Greek and Cyrillic letters of folder names) the very glyph of
the original: outline, hinting, advance width and side bearing. Read with fontTools.

theme_fonts_check.py <fonts folder> <theme stage folder> <text file>..."""
import os
import sys
import unittest

from fontTools.ttLib import TTFont

# Shipped font file: the Debian original it is cut from.
SHIPPED_FONTS = {
    "default/fonts/DejaVuSans.ttf": "DejaVuSans.ttf",
    "default/fonts/DejaVuSerif.ttf": "DejaVuSerif.ttf",
    "single/fonts/DejaVuSans.ttf": "DejaVuSans.ttf",
    "single/fonts/DejaVuSerif.ttf": "DejaVuSerif.ttf",
}

# Characters a player's folder names or the texts may hold beyond the theme's own texts.
EXPECTED_BEYOND_TEXTS = "AZaz09 ~\u00e4\u00f6\u00fc\u00df\u00c4\u00e9\u00f1\u0105\u0142\u0151" \
    "\u0219\u021b\u03a9\u03b1\u0416\u044f\u0451\u0404\u2013\u2014\u2026\u201e\u201c\u20ac\u2122"


def glyph_of(font, char):
    name = font.getBestCmap().get(ord(char))
    if name is None:
        return None
    glyph = font["glyf"][name]
    glyph.expand(font["glyf"])
    if glyph.isComposite():
        parts = [(font["glyf"][c.glyphName].getCoordinates(font["glyf"])[0].array.tolist(),
                  c.x, c.y) for c in glyph.components]
        outline = ("composite", parts)
    elif glyph.numberOfContours == 0:
        outline = ("empty",)
    else:
        coordinates, ends, flags = glyph.getCoordinates(font["glyf"])
        outline = (coordinates.array.tolist(), list(ends), [f & 1 for f in flags])
    program = glyph.program.getBytecode() if hasattr(glyph, "program") else b""
    return outline, program, font["hmtx"][name]


def family_names(font):
    return sorted({n.toUnicode() for n in font["name"].names if n.nameID in (1, 4)})


class ThemeFontsTest(unittest.TestCase):
    fonts = stage = texts = None

    def text_characters(self):
        found = set()
        for path in self.texts:
            with open(path, encoding="utf-8") as f:
                found.update(c for c in f.read() if ord(c) >= 0x20)
        return "".join(sorted(found))

    def test_each_shipped_font_keeps_every_glyph_the_theme_shows(self):
        characters = self.text_characters() + EXPECTED_BEYOND_TEXTS
        self.assertIn("\u00fc", characters)  # the German table was read
        for shipped, original_name in SHIPPED_FONTS.items():
            with self.subTest(font=shipped):
                path = os.path.join(self.stage, shipped)
                original_path = os.path.join(self.fonts, original_name)
                self.assertLess(os.path.getsize(path), os.path.getsize(original_path) // 2)
                font, original = TTFont(path), TTFont(original_path)
                self.assertEqual(family_names(font), family_names(original))
                for table in ("fpgm", "prep", "cvt ", "gasp"):
                    self.assertEqual(font[table].compile(font), original[table].compile(original),
                                     table)
                self.assertEqual(font["head"].unitsPerEm, original["head"].unitsPerEm)
                self.assertEqual(font["hhea"].ascent, original["hhea"].ascent)
                self.assertEqual(font["OS/2"].usWinAscent, original["OS/2"].usWinAscent)
                self.assertEqual(font["OS/2"].usWinDescent, original["OS/2"].usWinDescent)
                for char in characters:
                    expected = glyph_of(original, char)
                    if expected is None:
                        continue  # the original has no glyph either
                    self.assertEqual(glyph_of(font, char), expected, "U+%04X" % ord(char))

    def test_characters_outside_the_kept_scripts_are_dropped(self):
        font = TTFont(os.path.join(self.stage, "default/fonts/DejaVuSans.ttf"))
        cmap = font.getBestCmap()
        for char in "\u05d0\u0627\u0531\u2200\u25a0":  # Hebrew, Arabic, Armenian, maths, shapes
            with self.subTest(char="U+%04X" % ord(char)):
                self.assertNotIn(ord(char), cmap)


if __name__ == "__main__":
    ThemeFontsTest.fonts, ThemeFontsTest.stage = sys.argv[1:3]
    ThemeFontsTest.texts = sys.argv[3:]
    unittest.main(argv=sys.argv[:1], verbosity=2)
