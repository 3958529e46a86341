#!/usr/bin/env python3
"""The saved language under Wine, read back with `wine reg query`: the start choice per run mode,
a switch, and nothing at all in download mode. Arguments: the tool and wine-run.sh."""
import os
import subprocess
import sys
import uuid

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import wine_tools  # noqa: E402

tool, runner = sys.argv[1], sys.argv[2]
failures = []


def run_tool(*args):
    out = subprocess.run([runner, tool, *args], capture_output=True, text=True, timeout=120)
    if out.returncode != 0:
        raise SystemExit("tool %s failed: %d %s" % (args, out.returncode, out.stderr))
    return out.stdout.split()


def build_root(path):
    d = os.path.dirname(os.path.abspath(path))
    while d != "/" and not os.path.exists(os.path.join(d, "CMakeCache.txt")):
        d = os.path.dirname(d)
    return d


# `wine reg` in the same private prefix the runner uses for the tool.
reg_env = dict(os.environ)
reg_env.setdefault("WINEPREFIX", os.path.join(build_root(tool), "wineprefix"))
reg_env["WINEDEBUG"] = "-all"
reg_env.setdefault("WINEDLLOVERRIDES", "mscoree=;mshtml=")


def reg(*args):
    # The user's keys are one view for 32-bit and 64-bit programs alike.
    return subprocess.run([wine_tools.loader(tool), "reg", *args], capture_output=True, text=True,
                          timeout=120, env=reg_env)


def saved(reg_path):
    """The Language value, None when the key or the value is missing."""
    out = reg("query", "HKCU\\%s\\Language" % reg_path, "/v", "Language")
    if out.returncode != 0:
        return None
    for line in out.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[0] == "Language" and parts[1] in ("REG_SZ", "REG_EXPAND_SZ"):
            return parts[2]
    return None


def key_exists(reg_path):
    return reg("query", "HKCU\\%s\\Language" % reg_path).returncode == 0


def check(name, got, want):
    status = "ok" if got == want else "FAIL"
    print("%-60s %s (got %r, want %r)" % (name, status, got, want))
    if got != want:
        failures.append(name)


def fresh(preset=None, kind="REG_SZ"):
    path = "Software\\LauncherLangCheck\\%s" % uuid.uuid4().hex[:12]
    if preset is not None:
        add = reg("add", "HKCU\\%s\\Language" % path, "/v", "Language", "/t", kind, "/d", preset, "/f")
        if add.returncode != 0:
            raise SystemExit("reg add failed: %s" % add.stderr)
    return path


# Start choice: (run mode, saved value) -> start code; the resource of the tool says "de".
cases = [
    ("update", None, "de"),
    ("update", "en", "en"),
    ("install", "en", "de"),
    ("update", "it", "en"),  # a saved code that is not configured: the first language
    ("download", "en", "en"),
]
for mode, preset, want in cases:
    path = fresh(preset)
    code, prefix = run_tool("init", path, mode)
    check("start %s with saved %s" % (mode, preset), code, want)
    check("image prefix %s with saved %s" % (mode, preset), prefix, want + "_")
    if mode != "download":
        check("saved after start %s with saved %s" % (mode, preset), saved(path), want)
    else:
        check("download mode leaves the saved value alone", saved(path), preset)

path = fresh("en", "REG_EXPAND_SZ")
check("REG_EXPAND_SZ is read", run_tool("init", path, "update")[0], "en")

path = fresh()
code, _ = run_tool("switch", path, "update", "en")
check("switch to en", code, "en")
check("saved after the switch to en", saved(path), "en")
run_tool("switch", path, "update", "de")
check("saved after the switch to de", saved(path), "de")

path = fresh()
run_tool("switch", path, "download", "en")
check("download mode: no key after start and switch", key_exists(path), False)

reg("delete", "HKCU\\Software\\LauncherLangCheck", "/f")
if failures:
    print("failed: %s" % ", ".join(failures))
    sys.exit(1)
print("all registry checks passed")
