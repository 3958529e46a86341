#!/usr/bin/env python3
"""Runs the assistant's swap attacks (AssistantSwap.*) with an attacker outside Wine.

attack_checks.py <wine-run.sh> <AssistantAttackTests.exe>

The test build of the assistant stops at its dangerous moments: it writes
"<process>-<n>.reached" (the moment and a path) into KELVASH_TEST_PAUSE_DIR and waits for
"<process>-<n>.go". Each test case writes the attack plan into plan.txt; this script, as a local
user would, renames folders and puts symbolic links in their place at the planned moment (Wine
cannot make links itself and reports a symbolic link as a directory reparse point), then lets the
assistant go on. The test cases check that nothing outside the installation changed and that the
command was refused.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

wine_run, test_exe = sys.argv[1], sys.argv[2]
build = os.path.dirname(os.path.abspath(test_exe))
while build != "/" and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
    build = os.path.dirname(build)
prefix = os.environ.get("WINEPREFIX", os.path.join(build, "wineprefix"))
EXPECTED_CASES = 10


def unix_path(windows_path):
    drive, rest = windows_path[0].lower(), windows_path[3:].replace("\\", "/")
    if drive == "z":
        return "/" + rest
    return os.path.join(prefix, "drive_" + drive, rest)


def to_windows(unix):
    return "Z:" + unix.replace("/", "\\")


made_links = []
test_roots = set()


def perform(action, path, target):
    link, goal = unix_path(path), unix_path(target)
    parts = path.split("\\")
    # Only the tests' own folders are removed afterwards (a swapped desktop is put back).
    if len(parts) > 3 and parts[1].lower() == "kelvashtests":
        test_roots.add(unix_path("\\".join(parts[:3])))
    try:
        if action == "swap":
            os.rename(link, link + ".moved")
        os.symlink(goal, link)
        made_links.append(link)
        print("%.1f attacker: %s %s -> %s" % (time.monotonic(), action, path, target), flush=True)
    except OSError as error:
        print("attacker: %s %s failed: %s" % (action, path, error), flush=True)


def attacker(folder, done):
    handled = set()
    fired = set()
    while not done.is_set():
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".reached") or name in handled:
                continue
            handled.add(name)
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                moment, _, reached = f.read().partition("\n")
            print("%.1f attacker: %s at %s %s" % (time.monotonic(), name, moment, reached),
                  flush=True)
            plan_id, steps = "", []
            plan = os.path.join(folder, "plan.txt")
            if os.path.exists(plan):
                with open(plan, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                plan_id = lines[0] if lines else ""
                steps = [line.split("\t") for line in lines[1:] if line.count("\t") == 4]
            for index, (step_moment, suffix, action, path, target) in enumerate(steps):
                key = (plan_id, index)
                if key in fired or step_moment != moment:
                    continue
                if suffix != "*" and not reached.lower().endswith(suffix.lower()):
                    continue
                if moment == "entry" and reached.lower() == path.lower():
                    continue  # the entry being opened; the others are swapped
                fired.add(key)
                perform(action, path, target)
            open(os.path.join(folder, name[:-len(".reached")] + ".go"), "w").close()
        time.sleep(0.005)


with tempfile.TemporaryDirectory() as pause:
    env = dict(os.environ, WINEPREFIX=prefix, KELVASH_TEST_PAUSE_DIR=to_windows(pause))
    done = threading.Event()
    thread = threading.Thread(target=attacker, args=(pause, done))
    thread.start()
    # The test program's output goes to a file and is passed on as it comes, so a run that is cut
    # short still shows the case it was in. The run ends when the test program ends: a Wine
    # process it started (a service, the crash dialog) may keep its output open much longer.
    data, shown = b"", 0
    with open(os.path.join(pause, "output.txt"), "wb") as sink, \
            open(os.path.join(pause, "output.txt"), "rb") as reader:
        try:
            run = subprocess.Popen([wine_run, test_exe, "--gtest_filter=AssistantSwap.*"],
                                   env=env, stdout=sink, stderr=subprocess.STDOUT)
            while True:
                ended = run.poll() is not None
                data += reader.read()
                end = len(data) if ended else data.rfind(b"\n") + 1
                for line in data[shown:end].decode("utf-8", "replace").splitlines():
                    print("%.1f %s" % (time.monotonic(), line), flush=True)
                shown = max(shown, end)
                if ended:
                    break
                time.sleep(0.2)
        finally:
            done.set()
            thread.join()
    output = data.decode("utf-8", "replace")

for link in made_links:
    if os.path.islink(link):
        os.unlink(link)
    # A folder swapped away outside the test roots (the desktop) comes back.
    if os.path.isdir(link + ".moved") and not os.path.exists(link):
        os.rename(link + ".moved", link)
for root in test_roots:
    shutil.rmtree(root, ignore_errors=True)

ran = "[  PASSED  ] %d tests" % EXPECTED_CASES in output
if run.returncode != 0 or not ran or "SKIPPED" in output:
    print("FAIL: the swap attacks did not all run and pass")
    sys.exit(1)
print("ok: %d swap attacks refused, nothing outside the installation touched" % EXPECTED_CASES)
