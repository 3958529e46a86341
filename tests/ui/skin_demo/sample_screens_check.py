#!/usr/bin/env python3
"""Screenshots of every page of the sample theme (the one the launcher carries) under Wine.

  sample_screens_check.py SKIN_DEMO.exe WINE_RUN.sh THEME.rar THEME_STAGE OUT_FOLDER

skin_demo shows each page (multi-page skin steps 1 to 11, single-page skin steps 1 to 4, the
single-page main page in its compact size and, with its details shown, in its details size) in
English and in German, filled with the texts the
launcher's controller puts there, and saves it as a PNG in OUT_FOLDER; a contact sheet of all of
them is left there too (contact_sheet.png). Checks:
- the window has the page image's size (or the size variant's);
- outside the page's alpha region (alpha below the skin's alphaSense) the screen shows what was
  there before the window (root);
- every control of the page lies inside the window, and no two shown controls overlap;
- the German page differs from the English one (its texts are localized);
- each screenshot matches its golden PNG (tests/ui/golden/sample_*.png) within the stated
  tolerance: ImageMagick "compare -metric AE -fuzz 10%" at most 300 differing
  pixels, and at most 16 inside each shown check box and language button (golden_compare.py);
- no run ends with "terminate called".
UPDATE_GOLDEN=1 writes the golden PNGs from this run instead of comparing."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
GOLDEN = os.path.join(SOURCE, "tests", "ui", "golden")

sys.path.insert(0, HERE)
import golden_compare  # noqa: E402

ALPHA_SENSE = 128
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"

# (name, theme folder, step, size variant or None, page image, size variant's size or None,
#  details shown)
MULTI = [("multi_page%d" % n, "default", n, None, "default/pages/page%02d.png" % n, None, False)
         for n in range(1, 12)]
SINGLE = [("single_page1", "single", 1, None, "single/pages/message.png", None, False),
          ("single_page2", "single", 2, None, "single/pages/uninstall.png", None, False),
          ("single_page3", "single", 3, None, "single/pages/result.png", None, False),
          ("single_page4", "single", 4, 0, "single/pages/main.png", (560, 316), False),
          ("single_page4_details", "single", 4, 3, "single/pages/main.png", (560, 420), True)]
# Pages whose region is checked against the root window's pixels (shaped ones).
REGION_CHECKED = ("multi_page1", "single_page1")

failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def image_size(path):
    out = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE,
                         check=True).stdout.decode().split()
    return int(out[0]), int(out[1])


def raw(path, channels):
    return subprocess.run(["convert", path, "-depth", "8", channels + ":-"],
                          stdout=subprocess.PIPE, check=True).stdout


def run_demo(demo, wine_run, archive, theme, step, variant, details, lang, shot,
             root_shot=None):
    args = [wine_run, demo, "--archive", wine_path(archive), "--theme", theme, "--page",
            str(step), "--lang", lang, "--texts", "controller", "--shot", wine_path(shot)]
    if variant is not None:
        args += ["--variant", str(variant)]
    if details:
        args += ["--details", "1"]
    if root_shot:
        args += ["--root-shot", wine_path(root_shot)]
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    output = result.stdout.decode("utf-8", "replace")
    if "terminate called" in output:
        fail("%s: the program ended with 'terminate called'" % shot)
    return result.returncode, output


def parse_rects(output):
    """The window's rectangle and the shown controls' (func, rectangle), screen pixels."""
    window = None
    controls = []
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 5 and parts[0] == "window":
            window = tuple(int(v) for v in parts[1:])
        elif len(parts) == 6 and parts[0] == "shown":
            controls.append((parts[1], tuple(int(v) for v in parts[2:6])))
    return window, controls


def few_pixel_regions(window, controls):
    """The shown check boxes and language buttons, in window pixels: their states differ in
    fewer pixels than a whole screenshot may."""
    regions = []
    for func, (x, y, w, h) in controls:
        if w > 0 and h > 0 and ("checkbox" in func or func.startswith("button_lang")):
            left, top = x - window[0], y - window[1]
            regions.append((func, (left, top, left + w, top + h)))
    return regions


def check_golden(name, shot, regions):
    problem = golden_compare.check_golden(name, shot,
                                          os.path.join(GOLDEN, "sample_" + name + ".png"),
                                          regions)
    if problem:
        fail(problem)


def check_outside_region(name, shot, root_shot, page_image):
    width, height = image_size(page_image)
    if image_size(shot) != (width, height) or image_size(root_shot) != (width, height):
        fail("%s: screenshot, root and page image differ in size" % name)
        return
    alpha = subprocess.run(
        ["convert", page_image, "-alpha", "extract", "-depth", "8", "gray:-"],
        stdout=subprocess.PIPE, check=True).stdout
    shot_rgb = raw(shot, "rgb")
    root_rgb = raw(root_shot, "rgb")
    outside = 0
    for i in range(width * height):
        if alpha[i] >= ALPHA_SENSE:
            continue
        outside += 1
        if shot_rgb[i * 3:i * 3 + 3] != root_rgb[i * 3:i * 3 + 3]:
            fail("%s: pixel %d,%d outside the region is not the root window's" %
                 (name, i % width, i // width))
            return
    if outside == 0:
        fail("%s: the page has no pixel outside its region" % name)
    else:
        print("%s: %d pixels outside the region show the root window" % (name, outside))


def check_layout(name, window, controls):
    """Shown controls lie inside the window and do not overlap one another."""
    wx, wy, ww, wh = window
    shown = [(func, rect) for func, rect in controls if rect[2] > 0 and rect[3] > 0]
    for func, (x, y, w, h) in shown:
        if x < wx or y < wy or x + w > wx + ww or y + h > wy + wh:
            fail("%s: control %s (%d,%d %dx%d) leaves the window" % (name, func, x - wx, y - wy,
                                                                      w, h))
    for i, (fa, a) in enumerate(shown):
        for fb, b in shown[i + 1:]:
            if a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and \
                    b[1] < a[1] + a[3]:
                fail("%s: controls %s and %s overlap" % (name, fa, fb))


def main():
    demo, wine_run, archive, stage, out = sys.argv[1:6]
    os.makedirs(out, exist_ok=True)
    shots = []
    for name, theme, step, variant, page_image, variant_size, details in MULTI + SINGLE:
        expected = variant_size or image_size(os.path.join(stage, page_image))
        by_lang = {}
        for lang in ("en", "de"):
            full = "%s_%s" % (lang, name)
            shot = os.path.join(out, full + ".png")
            if os.path.exists(shot):
                os.remove(shot)
            root_shot = None
            if lang == "en" and name in REGION_CHECKED:
                root_shot = os.path.join(out, "root_" + name + ".png")
            code, output = run_demo(demo, wine_run, archive, theme, step, variant, details,
                                    lang, shot, root_shot)
            if code != 0 or not os.path.exists(shot):
                fail("%s: skin_demo exit %d: %s" % (full, code, output.strip()[-300:]))
                continue
            shots.append((full, shot))
            by_lang[lang] = shot
            window, controls = parse_rects(output)
            if window is None or window[2:] != tuple(expected):
                fail("%s: window %s, page %dx%d" % (full, window, expected[0], expected[1]))
                continue
            check_layout(full, window, controls)
            check_golden(full, shot, few_pixel_regions(window, controls))
            if root_shot:
                check_outside_region(full, shot, root_shot, os.path.join(stage, page_image))
        if len(by_lang) == 2 and raw(by_lang["en"], "rgb") == raw(by_lang["de"], "rgb"):
            fail("%s: the German page looks exactly like the English one" % name)

    if shots:
        sheet = os.path.join(out, "contact_sheet.png")
        args = ["montage"]
        if os.path.exists(FONT):
            args += ["-font", FONT]
        for name, shot in shots:
            args += ["-label", name, shot]
        args += ["-tile", "6x", "-geometry", "+6+6", "-background", "#808080", sheet]
        subprocess.run(args, check=False)
        print("%d screenshots and the contact sheet in %s" % (len(shots), out))
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
