#!/usr/bin/env python3
"""Cuts a font down to the characters the theme can show, with fontTools' subsetter from Debian's
python3-fonttools: every character of the given text files (language tables, skin descriptions)
and the scripts a player's folder names and the servers' texts are written in here (Latin, Greek,
Cyrillic, common punctuation and signs). Kept glyphs stay as they are: outlines, advance widths,
hinting and kerning; the names stay whole, so the theme finds the font by its family name.

  subset_fonts.py --texts FILE... --font SOURCE TARGET [--font SOURCE TARGET]..."""
import argparse
import os
import sys

from fontTools import subset

# Ranges kept whatever the texts hold: Basic Latin, Latin-1, Latin Extended-A and -B, IPA-free
# spacing letters, Greek, Cyrillic, general punctuation, currency signs, letter-like symbols.
FIXED_RANGES = [
    (0x0020, 0x007E),
    (0x00A0, 0x024F),
    (0x02C6, 0x02DD),
    (0x0370, 0x03FF),
    (0x0400, 0x04FF),
    (0x2000, 0x206F),
    (0x20A0, 0x20BF),
    (0x2100, 0x214F),
]


def kept_characters(text_files):
    """Code points of the fixed ranges and of every text file (UTF-8)."""
    points = set()
    for first, last in FIXED_RANGES:
        points.update(range(first, last + 1))
    for path in text_files:
        with open(path, encoding="utf-8") as f:
            points.update(ord(c) for c in f.read() if ord(c) >= 0x20)
    return points


def subset_font(source, target, points):
    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.notdef_outline = True
    options.legacy_kern = True
    options.layout_features = ["*"]
    options.glyph_names = False
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=points)
    subsetter.subset(font)
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    subset.save_font(font, target, options)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--texts", nargs="*", default=[])
    parser.add_argument("--font", nargs=2, action="append", metavar=("SOURCE", "TARGET"),
                        required=True)
    args = parser.parse_args()
    points = kept_characters(args.texts)
    for source, target in args.font:
        subset_font(source, target, points)
    return 0


if __name__ == "__main__":
    sys.exit(main())
