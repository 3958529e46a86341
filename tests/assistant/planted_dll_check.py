#!/usr/bin/env python3
"""A DLL planted next to Kelvash.exe or Launcher.exe, under the name of any DLL they import or
resolve at run time (version.dll, comctl32.dll ...), is never loaded, even when Wine is told to prefer
DLLs found on disk to its own (the override under which a planted DLL ran inside Kelvash before).

planted_dll_check.py <wine-run.sh> <planted.dll> <dll_search_probe.exe> <Kelvash.exe> <Launcher.exe>

A control run first shows that the same plant is loaded by a program that searches the default
way, so a pass is not owed to a plant that could never load.
"""
import os
import shutil
import subprocess
import sys
import tempfile

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs"))
from known_dlls import KNOWN_DLLS, delay_imports, static_imports  # noqa: E402

wine_run, planted, probe, kelvash, launcher = sys.argv[1:6]
# Every run shares the build's Wine prefix (the programs are copied to folders outside it).
build = os.path.dirname(os.path.abspath(probe))
while build != "/" and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
    build = os.path.dirname(build)
os.environ.setdefault("WINEPREFIX", os.path.join(build, "wineprefix"))
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def plant(folder, names):
    for name in names:
        shutil.copyfile(planted, os.path.join(folder, name))


def loaded(folder, names):
    return sorted(n for n in names if os.path.exists(os.path.join(folder, n + ".loaded")))


def run(program, args, folder, overrides):
    env = dict(os.environ, WINEDLLOVERRIDES=overrides, WINEDEBUG="-all")
    try:
        subprocess.run([wine_run, program] + args, cwd=folder, env=env, capture_output=True,
                       timeout=120)
    except subprocess.TimeoutExpired:
        failures.append("%s did not end" % os.path.basename(program))


def names_of(program):
    pe = pefile.PE(program)
    return set(static_imports(pe)) | set(delay_imports(pe))


NAMES = ["version.dll", "msimg32.dll", "comctl32.dll", "wininet.dll", "powrprof.dll",
         "bcrypt.dll", "crypt32.dll", "secur32.dll", "userenv.dll"]


def overrides_for(names):
    return ",".join(n[:-4] for n in names) + "=n,b;mscoree=;mshtml="


def fresh(work, name, program):
    folder = os.path.join(work, name)
    os.makedirs(folder)
    shutil.copy(program, folder)
    return folder, os.path.join(folder, os.path.basename(program))


with tempfile.TemporaryDirectory() as work:
    # Control: the default search finds a DLL next to the program.
    folder, target = fresh(work, "control", probe)
    plant(folder, ["version.dll", "msimg32.dll"])
    run(target, ["plain", "version.dll", "msimg32.dll"], folder,
        overrides_for(["version.dll", "msimg32.dll"]))
    check(loaded(folder, ["version.dll", "msimg32.dll"]) == ["msimg32.dll", "version.dll"],
          "control: a default search loads the planted version.dll and msimg32.dll")

    # What Wine's own DLLs load for any windowed program that loads nothing itself: Wine's
    # user32 imports version.dll (the user32 of Windows is a KnownDLL and does not).
    folder, target = fresh(work, "wine", probe)
    plant(folder, NAMES)
    run(target, ["plain"], folder, overrides_for(NAMES))
    wine_own = set(loaded(folder, NAMES))
    print("note: Wine's own DLLs load the plants %s for any program" % (sorted(wine_own) or "-"))

    # The programs' loader helper takes the system folder's copy, even where a plant of the same
    # name is already in the process: the probe also calls into version.dll through it and would
    # fault on the plant, which exports nothing. One name
    # a run: with several plants at once Wine's own DLLs call into the plants and fail.
    for name in NAMES:
        folder, target = fresh(work, "system-" + name, probe)
        plant(folder, [name])
        env = dict(os.environ, WINEDLLOVERRIDES=overrides_for([name]), WINEDEBUG="-all")
        result = subprocess.run([wine_run, target, "system", name], cwd=folder, env=env,
                                capture_output=True, timeout=120)
        check(result.returncode == 0 and set(loaded(folder, [name])) <= wine_own,
              "LoadSystemLibrary takes the system folder's %s (exit %d)"
              % (name, result.returncode))

    for program, args in ((kelvash, ["0"]), (launcher, ["/crc"])):
        # Kelvash with a window argument runs its start-up and ends without a launcher's pipe;
        # the launcher's /crc start runs to its end and writes crc.txt. Names of KnownDLLs are not
        # planted: Wine does not implement KnownDLLs (it loads a planted ole32.dll), while
        # Windows maps them from the system folder whatever lies next to the program.
        folder, target = fresh(work, os.path.basename(program)[:-4], program)
        plants = sorted((names_of(program) | set(NAMES)) - KNOWN_DLLS)
        plant(folder, plants)
        run(target, args, folder, overrides_for(plants))
        found = set(loaded(folder, plants))
        check(found <= wine_own, "%s loads none of the plants %s beyond Wine's own (loaded: %s)"
              % (os.path.basename(program), ", ".join(plants), ", ".join(sorted(found)) or "none"))
        check(not (names_of(program) & wine_own - KNOWN_DLLS),
              "%s imports none of the names Wine's own DLLs load" % os.path.basename(program))

if failures:
    sys.exit(1)
