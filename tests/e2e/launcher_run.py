#!/usr/bin/env python3
"""Runs Launcher.exe under Wine the way a player's machine would: a copy in a folder of the
build's Wine prefix, with a theme archive in its "ZIP" 130 resource and its placeholders filled
for the local update server. Used by the end-to-end tests and the demo.

  prepare_launcher(build, folder, theme_dir=None, server_url=None, update_path=None)
  run_launcher(build, exe, args, ...) -> LauncherRun (exit code, log text, box texts)
"""
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
import set_placeholders  # noqa: E402

THEME = os.path.join(HERE, "theme")
WINDOW_CLASS = "KelvashLauncherWizard"


class Build:
    """The programs of one build: launcher, helpers and the Wine runner."""

    def __init__(self, launcher, set_resource, forge_messages, close_boxes, wine_run):
        self.launcher = os.path.abspath(launcher)
        self.set_resource = os.path.abspath(set_resource)
        self.forge_messages = os.path.abspath(forge_messages)
        self.close_boxes = os.path.abspath(close_boxes)
        self.wine_run = wine_run
        root = os.path.dirname(self.launcher)
        while root != "/" and not os.path.exists(os.path.join(root, "CMakeCache.txt")):
            root = os.path.dirname(root)
        self.prefix = os.environ.get("WINEPREFIX") or os.path.join(root, "wineprefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix)

    def wine(self, exe, args, cwd=None, timeout=120, **kw):
        return subprocess.run([self.wine_run, exe] + list(args), cwd=cwd, env=self.env, timeout=timeout,
                              capture_output=True, text=True, **kw)

    def drive_c(self):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            self.wine(self.launcher, ["/crc"], cwd=tempfile.gettempdir())
        return os.path.join(self.prefix, "drive_c")


def language_table(count=128, overrides=None):
    strings = ["String %d" % n for n in range(count)]
    strings[2] = "Kelvash Sample Setup"
    strings[20] = "Unable to unpack %s"
    strings[23] = "%s could not be started."
    strings[110] = "There is no free slot to install %s."
    for n, text in (overrides or {}).items():
        strings[n] = text
    out = struct.pack("<II", count, 0)
    for s in strings:
        b = s.encode("utf-8")
        out += struct.pack("<I", len(b)) + b
    return out


def theme_archive(path, config_text=None, skin_text=None):
    """A RAR theme archive: config.xml, sample\\config.xml and lang\\en.lng."""
    stage = tempfile.mkdtemp(prefix="theme-")
    try:
        os.makedirs(os.path.join(stage, "sample"))
        os.makedirs(os.path.join(stage, "lang"))
        config = config_text if config_text is not None else open(os.path.join(THEME, "config.xml"), "rb").read()
        skin = skin_text if skin_text is not None else open(os.path.join(THEME, "sample", "config.xml"), "rb").read()
        with open(os.path.join(stage, "config.xml"), "wb") as f:
            f.write(config)
        with open(os.path.join(stage, "sample", "config.xml"), "wb") as f:
            f.write(skin)
        with open(os.path.join(stage, "lang", "en.lng"), "wb") as f:
            f.write(language_table())
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "rar4store.py"), "-o", path, "-C", stage,
                        "config.xml", "sample", "lang"], check=True)
        return config
    finally:
        shutil.rmtree(stage)


def config_crc(config_bytes):
    return zlib.crc32(config_bytes) & 0xFFFFFFFF


def prepare_launcher(build, folder, config_text=None, with_theme=True, guest=False, name="Launcher.exe"):
    """A launcher copy in folder (inside the prefix), with the theme; returns its path and the
    configuration bytes it carries."""
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, name)
    shutil.copyfile(build.launcher, exe)
    config = None
    if with_theme:
        archive = os.path.join(folder, "theme.rar")
        config = theme_archive(archive, config_text)
        result = build.wine(build.set_resource, [exe, "ZIP", "130", archive])
        os.remove(archive)
    else:
        # The built launcher carries the sample theme: one byte that is no archive replaces it
        # (Wine's resource updater cannot remove a resource).
        empty = os.path.join(folder, "none.rar")
        with open(empty, "wb") as f:
            f.write(b"-")
        result = build.wine(build.set_resource, [exe, "ZIP", "130", empty])
        os.remove(empty)
    if result.returncode != 0:
        raise RuntimeError("set_resource failed: %d %s" % (result.returncode, result.stderr))
    if guest:
        open(os.path.join(folder, "guest.dat"), "wb").close()
    return exe, config


def fill_placeholders(exe, server_url=None, update_path=None):
    values = {}
    if server_url:
        values["server_url"] = [server_url]
    if update_path:
        values["update_path"] = update_path
    set_placeholders.fill(exe, exe, values)


class LauncherRun:
    def __init__(self, code, log, boxes, folder):
        self.code = code
        self.log = log
        self.boxes = boxes
        self.folder = folder

    def lines(self):
        return self.log.splitlines()


def launcher_logs(folder):
    return sorted(glob.glob(os.path.join(folder, "*.Launcher.exe.log")) +
                  glob.glob(os.path.join(folder, "*.Launcher.tmp.exe.log")))


def run_launcher(build, exe, args=(), timeout=120, while_running=None, expect_box=False):
    """Starts the launcher, optionally the box closer beside it, calls while_running(process)
    while it runs, waits for its end; returns the exit code, the new log's text and the boxes."""
    folder = os.path.dirname(exe)
    before = set(launcher_logs(folder))
    boxes = None
    if expect_box:
        boxes = subprocess.Popen([build.wine_run, build.close_boxes, "90", "ONE"], env=build.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    process = subprocess.Popen([build.wine_run, exe] + list(args), cwd=folder, env=build.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if while_running:
            while_running(process)
        code = process.wait(timeout=timeout)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    box_text = ""
    if boxes:
        try:
            box_text = boxes.communicate(timeout=150)[0]
        except subprocess.TimeoutExpired:
            boxes.kill()
            box_text = boxes.communicate()[0]
    new = [p for p in launcher_logs(folder) if p not in before]
    log = ""
    for p in new:
        with open(p, "rb") as f:
            log += f.read().decode("utf-8", "replace")
    return LauncherRun(code, log, box_text, folder)


def wait_for(predicate, timeout=60, step=0.2):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return True
        time.sleep(step)
    return False


def windows_path(build, unix_path):
    """The end of the path Wine gives a file of the prefix's drive C (the drive is left out:
    Wine may name it C: or Z:)."""
    rel = os.path.relpath(os.path.abspath(unix_path), build.drive_c())
    return "\\" + rel.replace("/", "\\")


def forge(build, exe):
    """Forged messages to the launcher running exe, then a request to close its window."""
    return build.wine(build.forge_messages, [WINDOW_CLASS, windows_path(build, exe)], timeout=90)
