"""A Wine prefix and an X display of a scenario's own, so that scenarios run side by side.

The prefix is a copy of the build's scenario base prefix (build/<preset>/e2e-base-prefix, made on
first use and never run in afterwards: the test prefix itself is written by the Windows tests while
scenarios copy): Wine's own program folders are hard links (Wine never writes them), everything
else is copied, so the registry, the program files folders, the Start menu and the desktop are the
scenario's alone. The display is a private Xvfb on a display number the X server
picks itself. Both go when the scenario ends (E2E_KEEP=1 keeps the prefix).

    with OwnWine(build_root, name, like=launcher_exe, wine_run=wine_run_sh) as wine:
        ... os.environ has WINEPREFIX and DISPLAY of the scenario ...
        wine.heap_warnings()   # lines of Wine's heap checking its programs printed
"""
import fcntl
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
import wine_tools  # noqa: E402

# Folders of the prefix that only Wine's installer writes: shared as hard links.
SHARED_FOLDERS = ("system32", "syswow64", "winsxs")


def _copy_prefix(base, target):
    """A copy of the prefix `base` at `target`: hard links first (fast), then every file outside
    Wine's own program folders replaced by a copy of its own."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    subprocess.run(["cp", "-al", base, target], check=True)
    for folder, dirs, files in os.walk(target):
        if os.path.basename(folder).lower() == "windows":
            dirs[:] = [d for d in dirs if d.lower() not in SHARED_FOLDERS]
        for name in files:
            path = os.path.join(folder, name)
            if os.path.islink(path):
                continue
            copy = path + ".copy~"
            shutil.copy2(path, copy)
            os.replace(copy, path)


def _start_display():
    """A private Xvfb; (process, display name). The server picks a free display number itself."""
    read, write = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        process.kill()
        raise RuntimeError("Xvfb did not start")
    return process, ":" + number


class OwnWine:
    def __init__(self, build_root, name, like, wine_run):
        self.base = os.path.join(build_root, "e2e-base-prefix")
        self.prefix = os.path.join(build_root, "e2e-prefixes", name)
        self.like = like
        self.wine_run = wine_run
        self.xvfb = None
        self.saved = {}

    def __enter__(self):
        self._make_base()
        _copy_prefix(self.base, self.prefix)
        if os.path.exists(self.heap_log()):
            os.remove(self.heap_log())
        self.xvfb, display = _start_display()
        for key, value in (("WINEPREFIX", self.prefix), ("DISPLAY", display)):
            self.saved[key] = os.environ.get(key)
            os.environ[key] = value
        wine_tools.start_services(self.like, dict(os.environ))
        return self

    def _make_base(self):
        """Makes the base prefix once, under a lock; after that no program runs in it, so every
        copy sees the same files."""
        with open(self.base + ".make.lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            if os.path.exists(os.path.join(self.base, "system.reg")):
                return
            env = dict(os.environ, WINEPREFIX=self.base)
            subprocess.run([self.wine_run, "--like", self.like, "wineboot"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
            subprocess.run([wine_tools.server(), "-w"], env=env, timeout=300)

    def heap_log(self):
        return self.prefix + ".heap.log"

    def heap_warnings(self):
        """Wine's heap-checking lines the scenario's programs printed (scripts/wine-run.sh)."""
        if not os.path.exists(self.heap_log()):
            return []
        with open(self.heap_log(), encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f]

    def __exit__(self, *exc):
        env = dict(os.environ)
        subprocess.run([wine_tools.server(), "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run([wine_tools.server(), "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=60)
        if self.xvfb:
            self.xvfb.kill()
            self.xvfb.wait()
        for key, value in self.saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        if not os.environ.get("E2E_KEEP"):
            shutil.rmtree(self.prefix, ignore_errors=True)
        return False
