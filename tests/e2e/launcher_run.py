#!/usr/bin/env python3
"""Runs Launcher.exe under Wine the way a player's machine would: a copy in a folder of the
build's Wine prefix, carrying the sample theme it was built with (or that theme with another
launcher configuration in its "ZIP" 130 resource), its placeholders filled for the local update
server. Used by the end-to-end tests and the demo.

  prepare_launcher(build, folder, config_text=None, with_theme=True, guest=False)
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
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
import set_placeholders  # noqa: E402
import wine_tools  # noqa: E402

# The sample theme the build carries, and its launcher configuration.
THEME = os.path.join(SOURCE, "themes")
SAMPLE_CONFIG = os.path.join(THEME, "config.xml")
# The wizard is a dialog window.
WINDOW_CLASS = "#32770"


def build_root(path):
    """The build folder (the one with CMakeCache.txt) that holds `path`."""
    root = os.path.dirname(os.path.abspath(path))
    while root != "/" and not os.path.exists(os.path.join(root, "CMakeCache.txt")):
        root = os.path.dirname(root)
    return root


class Build:
    """The programs of one build: launcher, helpers and the Wine runner; `programs` names further
    helper programs ({"click_buttons": path, ...}) for program()."""

    def __init__(self, launcher, set_resource, forge_messages, close_boxes, wine_run, programs=None):
        self.launcher = os.path.abspath(launcher)
        self.programs = {name: os.path.abspath(path) for name, path in (programs or {}).items()}
        self.set_resource = os.path.abspath(set_resource)
        self.forge_messages = os.path.abspath(forge_messages)
        self.close_boxes = os.path.abspath(close_boxes)
        self.wine_run = wine_run
        root = build_root(self.launcher)
        self.root = root
        self.prefix = os.environ.get("WINEPREFIX") or os.path.join(root, "wineprefix")
        # The files of the sample theme archive, as the build packed them.
        self.theme_stage = os.path.join(root, "themes", "stage")
        self.env = dict(os.environ, WINEPREFIX=self.prefix)

    def wine(self, exe, args, cwd=None, timeout=120, wine_debug=None, **kw):
        """Runs a program of the build; wine_debug: Wine's own debug channels for this run (its
        errors on the error stream, say), instead of none."""
        env = self.env if wine_debug is None else dict(self.env, WINEDEBUG=wine_debug)
        return subprocess.run([self.wine_run, exe] + list(args), cwd=cwd, env=env, timeout=timeout,
                              capture_output=True, text=True, **kw)

    def wine_tool(self, *args):
        """One of Wine's tools run as the launcher is (same loader, same registry view);
        (exit code, stdout)."""
        return wine_tools.wine_tool(self.launcher, self.env, *args)

    def reg(self, *args):
        """`reg ARGS` in the registry view the launcher and its assistant write."""
        return wine_tools.reg(self.launcher, self.env, *args)

    def reg_value(self, key, name):
        """A registry value as the launcher reads it; None when missing."""
        return wine_tools.reg_query_value(self.launcher, self.env, key, name)

    def program_files(self):
        """The program files folder the launcher sees ("C:\\Program Files (x86)" for the 32-bit
        build on 64-bit Windows)."""
        return wine_tools.program_files(self.launcher, self.env)

    def program(self, name):
        """A helper program the build was given by name (click_buttons, link_tool, hold_file,
        game_client_standin)."""
        if name not in self.programs:
            raise KeyError("no program %r was given (known: %s)" % (name, ", ".join(sorted(self.programs))))
        return self.programs[name]

    def test_seams_launcher(self):
        return os.path.join(os.path.dirname(self.launcher), "LauncherTestSeams.exe")

    def build_file(self, *parts):
        """A file of the build folder ("tests", "standins", ...)."""
        return os.path.join(self.root, *parts)

    def output_dir(self):
        """Where pictures and other results of a run are kept for people to look at."""
        path = os.path.join(os.path.dirname(self.theme_stage.rstrip("/")), "..", "Testing", "e2e")
        path = os.path.normpath(path)
        os.makedirs(path, exist_ok=True)
        return path

    def drive_c(self):
        if not os.path.exists(os.path.join(self.prefix, "system.reg")):
            self.wine(self.launcher, ["/crc"], cwd=tempfile.gettempdir())
        return os.path.join(self.prefix, "drive_c")


def theme_archive(build, path, files):
    """The sample theme archive with some of its files replaced: {path inside the archive, with
    "/" between folders: bytes}."""
    stage = build.theme_stage
    entries = sorted(os.listdir(stage))
    with tempfile.TemporaryDirectory(prefix="theme-") as work:
        # The archive writer takes paths below one folder: a copy of the stage with the new files.
        copy = os.path.join(work, "stage")
        shutil.copytree(stage, copy)
        for name, data in files.items():
            with open(os.path.join(copy, *name.split("/")), "wb") as f:
                f.write(data)
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "rar4store.py"), "-o", path, "-C", copy]
                       + entries, check=True)


def sample_skin():
    """The multi-page skin description of the sample theme."""
    with open(os.path.join(THEME, "default", "config.xml"), "rb") as f:
        return f.read()


def sample_config():
    with open(SAMPLE_CONFIG, "rb") as f:
        return f.read()


def config_crc(config_bytes):
    return zlib.crc32(config_bytes) & 0xFFFFFFFF


def prepare_launcher(build, folder, config_text=None, with_theme=True, guest=False, name="Launcher.exe",
                     skin_text=None, test_seams=False):
    """A launcher copy in folder (inside the prefix) with the sample theme, or with the sample
    theme under another configuration or multi-page skin; returns its path and the configuration
    bytes it carries. test_seams: a copy of the build's LauncherTestSeams.exe instead (the same
    program with shorter waits that tests may ask for; never shipped)."""
    os.makedirs(folder, exist_ok=True)
    exe = os.path.join(folder, name)
    shutil.copyfile(build.test_seams_launcher() if test_seams else build.launcher, exe)
    config = sample_config()
    archive = None
    if not with_theme:
        # One byte that is no archive replaces the theme (Wine's resource updater cannot remove
        # a resource).
        config = None
        archive = os.path.join(folder, "none.rar")
        with open(archive, "wb") as f:
            f.write(b"-")
    elif config_text is not None or skin_text is not None:
        files = {}
        if config_text is not None:
            config = files["config.xml"] = config_text
        if skin_text is not None:
            files["default/config.xml"] = skin_text
        archive = os.path.join(folder, "theme.rar")
        theme_archive(build, archive, files)
    if archive:
        # Wine's own errors go with a failure: the tool's exit codes (2 to 6) say which step it
        # failed, any other code comes from Wine.
        result = build.wine(build.set_resource, [exe, "ZIP", "130", archive], wine_debug="-all,err+all")
        os.remove(archive)
        if result.returncode != 0:
            raise RuntimeError("set_resource failed: %d\n%s%s" % (result.returncode, result.stdout, result.stderr))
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
    def __init__(self, code, log, boxes, folder, seconds=0.0):
        self.code = code
        self.log = log
        self.boxes = boxes
        self.folder = folder
        self.seconds = seconds  # from its start to its end

    def lines(self):
        return self.log.splitlines()


def launcher_logs(folder, name="Launcher.exe"):
    """The logs of the launcher in folder: a log is named after the program that wrote it (`name`,
    the launcher copy's file name, and the self-update's temporary copy)."""
    names = {name, "Launcher.exe", "Launcher.tmp.exe"}
    return sorted(p for n in names for p in glob.glob(os.path.join(folder, "*.%s.log" % n)))


def run_launcher(build, exe, args=(), timeout=120, while_running=None, expect_box=False, env=None, program=None):
    """Starts the launcher (env: more environment), optionally the box closer beside it, calls
    while_running(process) while it runs, waits for its end; returns the exit code, the new log's
    text and the boxes. program: another program started instead, from the launcher's folder (a
    game client that starts the launcher itself); its exit code is returned."""
    folder = os.path.dirname(exe)
    name = os.path.basename(exe)
    before = set(launcher_logs(folder, name))
    boxes = None
    if expect_box:
        boxes = subprocess.Popen([build.wine_run, build.close_boxes, "90", "ONE"], env=build.env,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    started = time.time()
    process = subprocess.Popen([build.wine_run, program or exe] + list(args), cwd=folder,
                               env=dict(build.env, **(env or {})), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        if while_running:
            while_running(process)
        code = process.wait(timeout=timeout)
        seconds = time.time() - started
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
    new = [p for p in launcher_logs(folder, name) if p not in before]
    log = ""
    for p in new:
        with open(p, "rb") as f:
            log += f.read().decode("utf-8", "replace")
    return LauncherRun(code, log, box_text, folder, seconds)


def screenshot(path):
    """The X display's screen, cut to what differs from its black background (the launcher's
    window when it is the only one); returns (width, height, number of colours)."""
    subprocess.run(["import", "-window", "root", "-trim", "+repage", path], check=True, timeout=60)
    out = subprocess.run(["identify", "-format", "%w %h %k", path], check=True, capture_output=True,
                         text=True, timeout=60).stdout.split()
    return int(out[0]), int(out[1]), int(out[2])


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


def forge(build, exe, close=True):
    """Forged messages to the launcher running exe, then (close) a request to close its window."""
    return build.wine(build.forge_messages, [WINDOW_CLASS, windows_path(build, exe)] + ([] if close else ["keep"]),
                      timeout=90)


def close_window(build, exe):
    """A request to close the window of the launcher running exe (nothing forged)."""
    return build.wine(build.forge_messages, [WINDOW_CLASS, windows_path(build, exe), "close"], timeout=90)
