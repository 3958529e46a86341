#!/usr/bin/env python3
"""The list controls in the wizard window (skin_demo, the lists page of the test theme) under Wine:
the terms text scrolled to the middle by the scroll bar, a highlighted line, the language combo
box dropped down with its flags, each against a golden PNG; and English against German: every text
control and the localized image differ, nothing else does.
Arguments: skin_demo.exe, wine-run.sh, a work folder. UPDATE_GOLDEN=1 rewrites the goldens."""
import os
import shutil
import subprocess
import sys

demo, runner, work = sys.argv[1], sys.argv[2], sys.argv[3]
here = os.path.dirname(os.path.abspath(__file__))
root = os.path.normpath(os.path.join(here, "..", "..", ".."))
golden_dir = os.path.join(here, "..", "golden")
max_share, fuzz = 0.005, "6%"
failures = []


def check(name, ok, detail=""):
    print("%-60s %s %s" % (name, "ok" if ok else "FAIL", detail))
    if not ok:
        failures.append(name)


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_demo(lang, action, shot):
    args = [runner, demo, "--archive", windows_path(archive), "--theme", "theme", "--skin", "lists.xml", "--page", "1",
            "--lang", lang, "--shot", windows_path(shot)]
    if action:
        args += ["--action", action]
    out = subprocess.run(args, capture_output=True, text=True, timeout=300)
    return out


def rects(stdout):
    window = None
    controls = {}
    for line in stdout.splitlines():
        parts = line.split()
        if parts[:1] == ["window"]:
            window = tuple(int(v) for v in parts[1:5])
        elif parts[:1] == ["control"] and len(parts) == 6:
            controls[parts[1]] = tuple(int(v) for v in parts[2:6])
    return window, {name: (x - window[0], y - window[1], w, h)
                    for name, (x, y, w, h) in controls.items()} if window else {}


def rgb(path):
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True)
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True,
                          check=True).stdout.split()
    return int(size[0]), int(size[1]), out.stdout


shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
theme = os.path.join(work, "theme-src")
archive = os.path.join(work, "theme.rar")
subprocess.run([sys.executable, os.path.join(here, "make_test_theme.py"), theme], check=True)
subprocess.run([sys.executable, os.path.join(root, "tools", "rar4store.py"), "-o", archive, "-C",
                theme], check=True)

scenes = [
    ("skin_terms_middle", "en", "scrollmid:terms", "list terms top 13 of 27"),
    ("skin_list_highlight", "en", "select:mblistbox:2", "list mblistbox selected 2"),
    ("skin_combo_dropped", "en", "drop:language", ""),
]
for name, lang, action, expect in scenes:
    shot = os.path.join(work, name + ".png")
    out = run_demo(lang, action, shot)
    check(name + " ran", out.returncode == 0 and expect in out.stdout,
          "rc=%d %s" % (out.returncode, out.stdout.strip().splitlines()[:1]))
    if not os.path.exists(shot):
        continue
    golden = os.path.join(golden_dir, name + ".png")
    if os.environ.get("UPDATE_GOLDEN") == "1":
        shutil.copyfile(shot, golden)
    cmp = subprocess.run(["compare", "-metric", "AE", "-fuzz", fuzz, shot, golden, "null:"],
                         capture_output=True, text=True)
    width, height, _ = rgb(shot)
    try:
        differing = float(cmp.stderr.split()[0])
    except (IndexError, ValueError):
        differing = width * height
    check(name + " matches its golden", differing <= width * height * max_share,
          "(%d of %d pixels differ)" % (differing, width * height))

# English against German on the same page.
shots = {}
layout = None
for lang in ("en", "de"):
    shots[lang] = os.path.join(work, "lang_%s.png" % lang)
    out = run_demo(lang, "", shots[lang])
    check("page in %s" % lang, out.returncode == 0, out.stdout.strip()[:80])
    layout = rects(out.stdout)
window, controls = layout
if os.path.exists(shots["en"]) and os.path.exists(shots["de"]):
    w, h, en = rgb(shots["en"])
    _, _, de = rgb(shots["de"])
    # Every control that shows language text or a localized image, and the shared caption
    # (the name and a language string) at its place in the skin.
    changing = ["headline_terms_info", "text_clicklaunch", "next", "back", "language", "terms",
                "mblistbox", "errors"]
    areas = [controls[name] for name in changing if name in controls]
    areas.append((20, 12, 300, 20))
    check("all changing controls found", all(name in controls for name in changing))
    for name in changing:
        if name not in controls:
            continue
        x, y, cw, ch = controls[name]
        differs = any(en[((yy * w) + xx) * 3:((yy * w) + xx) * 3 + 3]
                      != de[((yy * w) + xx) * 3:((yy * w) + xx) * 3 + 3]
                      for yy in range(max(0, y), min(h, y + ch))
                      for xx in range(max(0, x), min(w, x + cw)))
        check("%s differs between en and de" % name, differs)
    outside = 0
    for yy in range(h):
        for xx in range(w):
            i = (yy * w + xx) * 3
            if en[i:i + 3] == de[i:i + 3]:
                continue
            if not any(ax <= xx < ax + aw and ay <= yy < ay + ah for ax, ay, aw, ah in areas):
                outside += 1
    check("nothing else differs", outside == 0, "(%d pixels outside)" % outside)
    # The localized image: the German sprite is the gold one.
    x, y, cw, ch = controls.get("errors", (0, 0, 0, 0))
    i = ((y + ch // 2) * w + x + cw // 2) * 3
    check("de_ image replaces the English one", tuple(de[i:i + 3]) == (255, 206, 0)
          and tuple(en[i:i + 3]) == (40, 80, 200), "%s / %s" % (tuple(en[i:i + 3]), tuple(de[i:i + 3])))

if failures:
    print("failed: %s" % ", ".join(failures))
    sys.exit(1)
print("all wizard list checks passed")
