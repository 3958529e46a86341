#!/usr/bin/env python3
"""The golden comparison tells a check box's states apart.

  golden_compare_check.py

The goldens of the test theme's guest check box in its eight states (rest, hover, pressed and
disabled; unchecked and checked) differ from one another in as few as 64 pixels, fewer than the
whole picture's tolerance. Compared by the check box's own rectangle, as the screen checks do,
every golden given as the screenshot of another state must fail, and each given as its own
must pass."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
GOLDEN = os.path.abspath(os.path.join(HERE, "..", "golden"))

sys.path.insert(0, HERE)
import golden_compare  # noqa: E402

# The guest check box's element in make_test_theme.py: pt 20,132, size 220,20 (window pixels).
CHECK_BOX = ("checkbox_guest", (20, 132, 240, 152))
STATES = ["%s_%s" % (state, checked) for state in ("rest", "hover", "press", "disabled")
          for checked in ("unchecked", "checked")]


def golden(state):
    return os.path.join(GOLDEN, "wizard_checkbox_%s.png" % state)


def main():
    os.environ.pop("UPDATE_GOLDEN", None)
    failures = 0
    for expected in STATES:
        for shown in STATES:
            problem = golden_compare.check_golden("checkbox_" + expected, golden(shown),
                                                  golden(expected), [CHECK_BOX])
            if shown == expected and problem:
                print("FAIL: %s against its own golden: %s" % (expected, problem))
                failures += 1
            elif shown != expected and not problem:
                print("FAIL: the %s golden passes as the %s shot" % (shown, expected))
                failures += 1
            elif shown != expected:
                print("%s shown as %s: %s" % (shown, expected, problem))
    if failures:
        print("%d failure(s)" % failures)
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
