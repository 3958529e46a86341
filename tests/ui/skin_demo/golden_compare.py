"""Comparison of a screenshot with its golden PNG, shared by the screen checks.

A screenshot matches when ImageMagick's "compare -metric AE -fuzz FUZZ" counts at most
MAX_PIXELS differing pixels. UPDATE_GOLDEN=1 writes the golden PNG from the screenshot instead."""
import os
import shutil
import subprocess

FUZZ = "10%"
MAX_PIXELS = 300


def check_golden(name, shot, golden):
    """None when the screenshot matches (or the golden PNG was written), else what is wrong."""
    if os.environ.get("UPDATE_GOLDEN") == "1":
        os.makedirs(os.path.dirname(golden), exist_ok=True)
        shutil.copy(shot, golden)
        return None
    if not os.path.exists(golden):
        return "%s: no golden PNG %s" % (name, golden)
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", FUZZ, golden, shot, "null:"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = result.stderr.decode().strip().split()[0] if result.stderr else "?"
    try:
        differing = float(text)
    except ValueError:
        return "%s: compare failed: %s" % (name, result.stderr.decode().strip())
    if differing > MAX_PIXELS:
        return "%s: %d pixels differ from the golden PNG (at most %d)" % (name, differing,
                                                                          MAX_PIXELS)
    return None
