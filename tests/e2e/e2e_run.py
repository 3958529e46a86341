#!/usr/bin/env python3
"""Runs end-to-end scenarios: the SCENARIOS lists of every file in tests/e2e/scenarios/
(see e2e_api.py for what an entry holds).

  e2e_run.py --list
      the scenario names, one a line with the scenario's ctest labels after it ("route32": in the
      32-bit build's set on the emulated route); CMake makes a ctest E2E_<name> of each
  e2e_run.py [--program NAME=PATH ...] LAUNCHER SET_RESOURCE FORGE_MESSAGES CLOSE_BOXES WINE_RUN NAME...
      runs the named scenarios; exit 0 when every one passed, 77 when none failed and one could
      not run here (it says why). --program names the further helper programs scenarios use
      (click_buttons, link_tool, hold_file, game_client_standin: Build.program(NAME)).
      Each scenario runs in a Wine prefix and on an X display of its own (own_wine.py), so
      scenarios run side by side; one whose programs printed a warning of Wine's heap checking
      fails. E2E_KEEP=1 keeps their folders and prefixes.
"""
import glob
import importlib.util
import os
import re
import sys
import time
import traceback
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import e2e_api  # noqa: E402
import launcher_run  # noqa: E402
from own_wine import OwnWine  # noqa: E402

NAME = re.compile(r"^[A-Za-z0-9_]+$")
SKIPPED = 77  # ctest's SKIP_RETURN_CODE of the scenarios


def take_programs(argv):
    """The --program NAME=PATH options of argv as a dict, and argv without them."""
    programs, rest = {}, []
    args = iter(argv)
    for arg in args:
        if arg == "--program":
            name, _, path = next(args, "").partition("=")
            if not name or not path:
                raise ValueError("--program wants NAME=PATH")
            programs[name] = path
        else:
            rest.append(arg)
    return programs, rest


def load_scenarios():
    """{name: Scenario} of every scenario file; a repeated or malformed name is an error."""
    found = {}
    for path in sorted(glob.glob(os.path.join(HERE, "scenarios", "*.py"))):
        spec = importlib.util.spec_from_file_location("e2e_scenarios_" + os.path.basename(path)[:-3], path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        for scenario in getattr(module, "SCENARIOS", []):
            if not isinstance(scenario, e2e_api.Scenario) or not NAME.match(scenario.name):
                raise ValueError("%s: not a scenario with a plain name: %r" % (path, scenario))
            if scenario.name in found:
                raise ValueError("%s: scenario %s is defined twice" % (path, scenario.name))
            found[scenario.name] = scenario
    return found


def main(argv):
    programs, argv = take_programs(argv)
    scenarios = load_scenarios()
    if argv[1:2] == ["--list"]:
        for name, scenario in scenarios.items():
            print(name + (" route32" if scenario.route32 else ""))
        return 0
    if len(argv) < 7:
        print(__doc__)
        return 2
    build_args = argv[1:6]
    build_root = launcher_run.build_root(build_args[0])
    names = argv[6:]
    unknown = [n for n in names if n not in scenarios]
    if unknown:
        print("unknown scenarios: %s (known: %s)" % (", ".join(unknown), ", ".join(scenarios)))
        return 2
    failed, skipped = [], []
    for name in names:
        started = time.time()
        print("== %s" % name, flush=True)
        try:
            with OwnWine(build_root, name, like=build_args[0], wine_run=build_args[4]) as wine:
                build = launcher_run.Build(*build_args, programs=programs)
                e2e_api.run_scenario(build, scenarios[name], keep=bool(os.environ.get("E2E_KEEP")))
                heap = wine.heap_warnings()
            if heap:
                raise AssertionError("Wine's heap checking found faults:\n" + "\n".join(heap[:20]))
            print("== %s passed (%.1f s)" % (name, time.time() - started), flush=True)
        except unittest.SkipTest as e:
            print("== %s SKIPPED: %s" % (name, e), flush=True)
            skipped.append(name)
        except Exception:
            traceback.print_exc()
            print("== %s FAILED (%.1f s)" % (name, time.time() - started), flush=True)
            failed.append(name)
    return 1 if failed else SKIPPED if skipped else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
