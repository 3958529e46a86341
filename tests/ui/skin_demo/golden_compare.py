"""Comparison of a screenshot with its golden PNG, shared by the screen checks.

A screenshot matches when ImageMagick's "compare -metric AE -fuzz FUZZ" counts at most
MAX_PIXELS differing pixels over the whole picture, and at most REGION_MAX_PIXELS inside each
region the caller names. The regions are the rectangles of controls whose states differ in fewer
pixels than the whole picture may: a check box's pieces differ from one another in 64 to 200
pixels, so only its own rectangle tells a wrong state or label colour from a good shot.
UPDATE_GOLDEN=1 writes the golden PNG from the screenshot instead."""
import os
import shutil
import subprocess

FUZZ = "10%"
MAX_PIXELS = 300
# A quarter of the smallest difference between two states of a control (a check mark, 8x8).
REGION_MAX_PIXELS = 16


def differing_pixels(golden, shot, region=None):
    """(count, None) of the pixels that differ beyond FUZZ, over the whole picture or inside
    region (left, top, right, bottom); (None, error text) when compare fails."""
    if region is not None:
        left, top, right, bottom = region
        crop = "[%dx%d+%d+%d]" % (right - left, bottom - top, left, top)
        golden, shot = golden + crop, shot + crop
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, golden, shot, "null:"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = result.stderr.decode().strip().split()[0] if result.stderr else "?"
    try:
        return float(text), None
    except ValueError:
        return None, "compare failed: %s" % result.stderr.decode().strip()


def check_golden(name, shot, golden, regions=()):
    """None when the screenshot matches (or the golden PNG was written), else what is wrong.
    regions: (label, (left, top, right, bottom)) in the picture's pixels."""
    if os.environ.get("UPDATE_GOLDEN") == "1":
        os.makedirs(os.path.dirname(golden), exist_ok=True)
        shutil.copy(shot, golden)
        return None
    if not os.path.exists(golden):
        return "%s: no golden PNG %s" % (name, golden)
    differing, error = differing_pixels(golden, shot)
    if error:
        return "%s: %s" % (name, error)
    if differing > MAX_PIXELS:
        return "%s: %d pixels differ from the golden PNG (at most %d)" % (name, differing,
                                                                          MAX_PIXELS)
    for label, region in regions:
        differing, error = differing_pixels(golden, shot, region)
        if error:
            return "%s, %s %s: %s" % (name, label, region, error)
        if differing > REGION_MAX_PIXELS:
            return "%s: %d pixels of %s %s differ from the golden PNG (at most %d)" % (
                name, differing, label, region, REGION_MAX_PIXELS)
    return None
