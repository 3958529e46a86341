#!/usr/bin/env python3
"""A program imports statically only KnownDLLs (nothing that a copy planted next to it could
replace); every other DLL is resolved at run time from the system folder.

system_dlls_check.py <program.exe>...
"""
import os
import sys

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "programs"))
from known_dlls import allowed_imports, delay_imports, static_imports  # noqa: E402

failed = False
for program in sys.argv[1:]:
    pe = pefile.PE(program, fast_load=False)
    imported = static_imports(pe)
    delayed = delay_imports(pe)
    print("%s\n  static: %s\n  delay-loaded: %s" % (os.path.basename(program), ", ".join(imported),
                                                  ", ".join(delayed) or "-"))
    others = [name for name in imported if name not in allowed_imports(program)]
    if not imported or others:
        print("  not KnownDLLs:", ", ".join(others) or "(no imports read)")
        failed = True
sys.exit(1 if failed else 0)
