#!/usr/bin/env python3
"""Screenshots of the list controls under Wine against golden PNGs (ImageMagick), plus pixel
checks that do not depend on the goldens. Arguments: list_controls_shots.exe, wine-run.sh.
UPDATE_GOLDEN=1 rewrites the goldens from this run."""
import os
import shutil
import subprocess
import sys
import tempfile

tool, runner = sys.argv[1], sys.argv[2]
golden_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
shots = ["list_terms_middle", "list_highlight", "combo_dropped"]
# At most this share of pixels may differ by more than the fuzz (font rendering).
max_share, fuzz = 0.005, "6%"
failures = []


def pixel(path, x, y):
    out = subprocess.run(["convert", path, "-crop", "1x1+%d+%d" % (x, y), "+repage", "-depth",
                          "8", "rgb:-"], capture_output=True, check=True)
    return tuple(out.stdout[:3])


def near(got, want, tolerance=3):
    return all(abs(a - b) <= tolerance for a, b in zip(got, want))


def check(name, ok, detail=""):
    print("%-55s %s %s" % (name, "ok" if ok else "FAIL", detail))
    if not ok:
        failures.append(name)


work = tempfile.mkdtemp(prefix="listshots")
try:
    run = subprocess.run([runner, tool, "Z:" + work.replace("/", "\\")], capture_output=True,
                         text=True, timeout=300)
    print(run.stdout.strip())
    check("shots program", run.returncode == 0, "rc=%d %s" % (run.returncode, run.stderr[-300:]))
    check("terms scrolled to the middle", "top 26 of 53" in run.stdout)
    check("fourth line highlighted", "line 4 selected" in run.stdout)
    check("combo dropped with the field pressed", "dropped 1, field state 2" in run.stdout)
    for shot in shots:
        path = os.path.join(work, shot + ".png")
        if not os.path.exists(path):
            check(shot + " written", False)
            continue
        golden = os.path.join(golden_dir, shot + ".png")
        if os.environ.get("UPDATE_GOLDEN") == "1":
            shutil.copyfile(path, golden)
        cmp = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, path, golden, "null:"],
                             capture_output=True, text=True)
        size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                              text=True, check=True).stdout.split()
        total = int(size[0]) * int(size[1])
        try:
            differing = float(cmp.stderr.split()[0])
        except (IndexError, ValueError):
            differing = total
        check(shot + " matches its golden", differing <= total * max_share,
              "(%d of %d pixels differ)" % (differing, total))

    # The selected line: the highlight (80, 160, 255) at alpha 128 over the page (24, 28, 38).
    highlight = os.path.join(work, "list_highlight.png")
    if os.path.exists(highlight):
        got = pixel(highlight, 12 + 330, 12 + 4 * 16 + 2)
        check("highlight drawn at half opacity", near(got, (52, 94, 147)), str(got))
        got = pixel(highlight, 12 + 330, 12 + 2 * 16 + 2)
        check("unselected line shows the page", near(got, (24, 28, 38)), str(got))
    terms = os.path.join(work, "list_terms_middle.png")
    if os.path.exists(terms):
        # The thumb (150, 170, 210) sits in the middle of the track, not at its top.
        check("thumb in the middle of the track",
              near(pixel(terms, 360 + 8, 12 + 16 + 94), (150, 170, 210))
              and not near(pixel(terms, 360 + 8, 12 + 16 + 5), (150, 170, 210)))
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("failed: %s" % ", ".join(failures))
    sys.exit(1)
print("all screenshot checks passed")
