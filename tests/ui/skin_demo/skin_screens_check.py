#!/usr/bin/env python3
"""Screenshots of the wizard window under Wine with a generated test theme.

  skin_screens_check.py SKIN_DEMO.exe WINE_RUN.sh OUT_FOLDER

Every page (multi-page 1..3, a size variant, single-page 1..2) and every action (hover, press,
check box toggle, progress 0/50/100, animation ticks, disabled button) is shown by skin_demo and
saved as a PNG in OUT_FOLDER, with a contact sheet of all of them. Checks:
- the window has the page image's (or the variant's) size;
- outside the page's alpha region the screen shows what was there before the window (root);
- a page reached from another page looks exactly like the page shown directly;
- an action changes pixels only inside the acted-on control's rectangle, and does change some;
- a check box hovered, pressed, disabled or at rest, unchecked and checked, shows that state's
  piece of its texture;
- each screenshot matches its golden PNG (tests/ui/golden/wizard_*.png) within the stated tolerance:
  ImageMagick "compare -metric AE -fuzz 10%" at most 300 differing pixels, and at most 16 inside
  the guest check box and inside the acted-on control (golden_compare.py);
- a page whose image cannot be decoded takes the size its skin element gives;
- a broken skin reports its load error (0, 1, 3, 4) and no run ends with "terminate called".
UPDATE_GOLDEN=1 writes the golden PNGs from this run instead of comparing."""
import os
import shutil
import subprocess
import tempfile
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
GOLDEN = os.path.join(SOURCE, "tests", "ui", "golden")

sys.path.insert(0, HERE)
import golden_compare  # noqa: E402
import make_test_theme  # noqa: E402

failures = []


def fail(text):
    print("FAIL: " + text)
    failures.append(text)


def wine_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_theme(folder, broken=None, truncated_page=False):
    if os.path.exists(folder):
        shutil.rmtree(folder)
    args = [sys.executable, os.path.join(HERE, "make_test_theme.py"), folder]
    if broken is not None:
        args += ["--broken", str(broken)]
    if truncated_page:
        args += ["--truncated-page"]
    subprocess.run(args, check=True)
    archive = folder + ".rar"
    subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "rar4store.py"), "-o", archive,
                    "-C", folder, "theme"], check=True)
    return archive


def run_demo(demo, wine_run, archive, shot, page=1, skin=None, variant=None, action=None,
             refuse=None, root_shot=None, first=None, hover_time=None):
    args = [wine_run, demo, "--archive", wine_path(archive), "--theme", "theme",
            "--page", str(page), "--shot", wine_path(shot)]
    if skin:
        args += ["--skin", skin]
    if variant is not None:
        args += ["--variant", str(variant)]
    if action:
        args += ["--action", action]
    if first:
        args += ["--first", str(first)]
    if refuse:
        args += ["--refuse-class", refuse]
    if root_shot:
        args += ["--root-shot", wine_path(root_shot)]
    if hover_time:
        args += ["--hover-time", str(hover_time)]
    # Its output goes to a file, not a pipe: a Wine background process the demo starts (the
    # desktop, a service) inherits the output and would hold a pipe open after the demo ended.
    with tempfile.TemporaryFile() as log:
        try:
            result = subprocess.run(args, stdout=log, stderr=subprocess.STDOUT, timeout=120)
        except subprocess.TimeoutExpired as expired:
            log.seek(0)
            fail("%s: skin_demo did not end within %d s" % (shot, expired.timeout))
            return -1, log.read().decode("utf-8", "replace")
        log.seek(0)
        output = log.read().decode("utf-8", "replace")
    if "terminate called" in output:
        fail("%s: the program ended with 'terminate called'" % shot)
    return result.returncode, output


def parse_rects(output):
    window = None
    controls = {}
    for line in output.splitlines():
        parts = line.split()
        if len(parts) == 5 and parts[0] == "window":
            window = tuple(int(v) for v in parts[1:])
        elif len(parts) == 6 and parts[0] == "control":
            controls[parts[1]] = tuple(int(v) for v in parts[2:])
    return window, controls


def pixels(path):
    """(width, height, bytes RGB) through ImageMagick."""
    size = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE,
                          check=True).stdout.decode().split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], stdout=subprocess.PIPE,
                          check=True).stdout
    return int(size[0]), int(size[1]), data


def diff_box(a, b):
    """Bounding box (left, top, right, bottom) of differing pixels, or None."""
    wa, ha, pa = pixels(a)
    wb, hb, pb = pixels(b)
    if (wa, ha) != (wb, hb):
        return "size"
    left, top, right, bottom = wa, ha, -1, -1
    for y in range(ha):
        row = y * wa * 3
        if pa[row:row + wa * 3] == pb[row:row + wa * 3]:
            continue
        for x in range(wa):
            i = row + x * 3
            if pa[i:i + 3] != pb[i:i + 3]:
                left, right = min(left, x), max(right, x)
                top, bottom = min(top, y), max(bottom, y)
    return None if right < 0 else (left, top, right + 1, bottom + 1)


# Controls whose states differ in fewer pixels than a whole screenshot may: compared by their
# own rectangles wherever a page shows them.
FEW_PIXEL_CONTROLS = ("checkbox_guest",)


def control_regions(window, controls, funcs):
    """(func, rectangle in window pixels) of each of funcs the run reported."""
    regions = []
    for func in funcs:
        if window is not None and func in controls:
            x, y, w, h = controls[func]
            left, top = x - window[0], y - window[1]
            regions.append((func, (left, top, left + w, top + h)))
    return regions


def check_golden(name, shot, regions=()):
    problem = golden_compare.check_golden(name, shot,
                                          os.path.join(GOLDEN, "wizard_" + name + ".png"),
                                          regions)
    if problem:
        fail(problem)


def check_outside_region(shot, root_shot, width, height):
    """Pixels where the page image's alpha is below the skin's alphaSense show the root."""
    ws, hs, ps = pixels(shot)
    wr, hr, pr = pixels(root_shot)
    if (ws, hs) != (wr, hr):
        fail("root shot size differs")
        return
    outside = 0
    for y in range(height):
        for x in range(width):
            if make_test_theme.rounded(x, y, width, height, 18):
                continue
            outside += 1
            i = (y * width + x) * 3
            if ps[i:i + 3] != pr[i:i + 3]:
                fail("%s: pixel %d,%d outside the region is not the root window's" % (shot, x, y))
                return
    if outside == 0:
        fail("the page has no pixel outside its region")


def main():
    demo, wine_run, out = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(out, exist_ok=True)
    archive = make_theme(os.path.join(out, "theme_src"))
    shots = []

    def shoot(name, acted_on=None, **kwargs):
        shot = os.path.join(out, name + ".png")
        if os.path.exists(shot):
            os.remove(shot)
        code, output = run_demo(demo, wine_run, archive, shot, **kwargs)
        if code != 0 or not os.path.exists(shot):
            fail("%s: skin_demo exit %d: %s" % (name, code, output.strip()[-300:]))
            return None, {}
        shots.append((name, shot))
        window, controls = parse_rects(output)
        funcs = list(FEW_PIXEL_CONTROLS)
        if acted_on and acted_on not in funcs:
            funcs.append(acted_on)
        check_golden(name, shot, control_regions(window, controls, funcs))
        return window, controls

    # Pages and their window sizes.
    root_shot = os.path.join(out, "root_page1.png")
    pages = [("multi_page1", dict(page=1, root_shot=root_shot), (400, 300)),
             ("multi_page2", dict(page=2), (400, 300)),
             ("multi_page2_variant0", dict(page=2, variant=0), (400, 220)),
             ("multi_page3", dict(page=3), (400, 300)),
             ("single_page1", dict(page=1, skin="single\\config.xml"), (400, 300)),
             ("single_page2", dict(page=2, skin="single\\config.xml"), (400, 300))]
    rest_controls = {}
    for name, kwargs, size in pages:
        window, controls = shoot(name, **kwargs)
        if window is None:
            continue
        if window[2:] != size:
            fail("%s: window %dx%d, page %dx%d" % (name, window[2], window[3], size[0], size[1]))
        if name == "multi_page1":
            rest_controls = (window, controls)
            check_outside_region(os.path.join(out, name + ".png"), root_shot, *size)

    # A page reached from another page looks exactly like the page shown first.
    for first, page_number, variant in ((1, 2, None), (2, 1, None), (1, 2, 0), (2, 3, None)):
        name = "switch_%d_to_%d%s" % (first, page_number, "" if variant is None else "_variant0")
        window, _ = shoot(name, page=page_number, first=first, variant=variant)
        direct = "multi_page%d%s" % (page_number, "" if variant is None else "_variant0")
        if window is not None:
            box = diff_box(os.path.join(out, direct + ".png"), os.path.join(out, name + ".png"))
            if box:
                fail("%s: differs from %s at %s" % (name, direct, box))

    # Actions on page 1: changes only inside the control's rectangle.
    actions = [("hover_next", "hover:next", "next"),
               ("press_back", "press:back", "back"),
               ("check_guest", "check:checkbox_guest", "checkbox_guest"),
               ("progress_50", "percent:download_progress:50", "download_progress"),
               ("progress_100", "percent:download_progress:100", "download_progress"),
               ("tick_5", "tick:5", "single_install_spriterange_wait"),
               ("disable_next", "disable:next", "next"),
               ("hover_close", "hover:close", "close")]
    rest = os.path.join(out, "multi_page1.png")
    for name, action, func in actions:
        window, controls = shoot("action_" + name, acted_on=func, page=1, action=action)
        if window is None or not rest_controls:
            continue
        box = diff_box(rest, os.path.join(out, "action_" + name + ".png"))
        base_window, base_controls = rest_controls
        if func not in base_controls:
            fail("%s: no control %s" % (name, func))
            continue
        cx, cy, cw, ch = base_controls[func]
        rect = (cx - base_window[0], cy - base_window[1], cx - base_window[0] + cw,
                cy - base_window[1] + ch)
        if box is None:
            fail("%s: nothing changed" % name)
        elif box == "size" or not (rect[0] <= box[0] and rect[1] <= box[1] and
                                   box[2] <= rect[2] and box[3] <= rect[3]):
            fail("%s: changes at %s, outside the control's rectangle %s" % (name, box, rect))
        else:
            print("%s: changed %s inside %s" % (name, box, rect))
    # The pointer resting on a control gets the system's tracking tick every hover time; with a
    # hover time shorter than the demo's wait for a quiet window the shot still comes, the same.
    short_hover = os.path.join(out, "action_hover_next_short_hover_time.png")
    code, output = run_demo(demo, wine_run, archive, short_hover, page=1, action="hover:next",
                            hover_time=50)
    if code != 0 or not os.path.exists(short_hover):
        fail("hover with a short hover time: skin_demo exit %d: %s" % (code, output.strip()[-300:]))
    elif diff_box(os.path.join(out, "action_hover_next.png"), short_hover):
        fail("hover with a short hover time: the picture differs from the hover shot")
    else:
        print("hover with a short hover time: the same picture")

    # Progress at 0 % draws exactly what the page shows at rest.
    window, _ = shoot("action_progress_0", page=1, action="percent:download_progress:0")
    if window is not None and diff_box(rest, os.path.join(out, "action_progress_0.png")):
        fail("progress 0 %: the picture differs from rest")

    # The check box in each state, unchecked and checked: its box is the state's piece of the
    # 8-piece texture (normal, pressed, hover, disabled; each unchecked, then checked with a
    # yellow mark in its middle).
    box_states = [("rest", None, make_test_theme.STATES[0]),
                  ("hover", "hover:checkbox_guest", make_test_theme.STATES[1]),
                  ("press", "press:checkbox_guest", make_test_theme.STATES[2]),
                  ("disabled", "disable:checkbox_guest", make_test_theme.STATES[3])]
    for state, action, colour in box_states:
        for checked in (False, True):
            actions = (["check:checkbox_guest"] if checked else []) + ([action] if action else [])
            name = "checkbox_%s_%s" % (state, "checked" if checked else "unchecked")
            window, controls = shoot(name, page=1, action=",".join(actions) or None)
            if window is None or "checkbox_guest" not in controls:
                continue
            cx, cy, cw, ch = controls["checkbox_guest"]
            left, top = cx - window[0], cy - window[1] + (ch - make_test_theme.CHECKBOX_SIZE) // 2
            w, _, data = pixels(os.path.join(out, name + ".png"))

            def at(x, y):
                i = ((top + y) * w + left + x) * 3
                return tuple(data[i:i + 3])
            middle = make_test_theme.CHECK_MARK if checked else colour
            if at(2, 8) != colour or at(8, 8) != middle:
                fail("%s: box shows %s with %s in its middle, the piece has %s with %s"
                     % (name, at(2, 8), at(8, 8), colour, middle))
            else:
                print("%s: the box shows its state's piece" % name)

    # A page image whose pixels cannot be decoded (its PNG header is whole): the page keeps the
    # rectangle of its pt and size and paints nothing.
    truncated = make_theme(os.path.join(out, "truncated_page"), truncated_page=True)
    code, output = run_demo(demo, wine_run, truncated, os.path.join(out, "truncated_page3.png"),
                            page=3)
    window, _ = parse_rects(output)
    if code != 0 or window is None or window[2:] != (360, 240):
        fail("undecodable page image: exit %d, window %s, the page's size is 360x240: %s"
             % (code, window, output.strip()[-300:]))
    else:
        print("undecodable page image: the window takes the page's size 360x240")

    # Broken skins report their load error; none ends the process uncontrolled.
    for code in (0, 1, 3, 4):
        broken = make_theme(os.path.join(out, "broken%d" % code), broken=code)
        refuse = "Launcher.EDIT" if code == 4 else None
        exit_code, output = run_demo(demo, wine_run, broken,
                                     os.path.join(out, "broken%d.png" % code), refuse=refuse)
        if "SkinLoadError %d" % code not in output or exit_code != 10 + code:
            fail("broken skin %d: exit %d, output %r" % (code, exit_code, output.strip()[-300:]))
        else:
            print("broken skin %d: SkinLoadError %d" % (code, code))

    if shots:
        sheet = os.path.join(out, "contact_sheet.png")
        args = ["montage"]
        if os.path.exists(make_test_theme.FONT):
            args += ["-font", make_test_theme.FONT]
        for name, shot in shots:
            args += ["-label", name, shot]
        args += ["-tile", "4x", "-geometry", "+6+6", "-background", "#808080", sheet]
        subprocess.run(args, check=False)
        print("screenshots and contact sheet in " + out)
    if failures:
        print("%d failure(s)" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
