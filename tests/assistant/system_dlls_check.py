#!/usr/bin/env python3
"""The assistant imports only DLLs of the system folder (nothing that could be planted next to it).

system_dlls_check.py <objdump> <program.exe>
"""
import subprocess
import sys

SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
    "oleaut32.dll", "version.dll", "msvcrt.dll", "gdi32.dll", "secur32.dll", "psapi.dll",
    "ntdll.dll", "userenv.dll", "crypt32.dll", "bcrypt.dll", "ws2_32.dll",
}

objdump, program = sys.argv[1], sys.argv[2]
output = subprocess.run([objdump, "-p", program], capture_output=True, text=True, check=True).stdout
imported = [line.split("DLL Name:")[1].strip() for line in output.splitlines() if "DLL Name:" in line]
print("imports:", ", ".join(imported))
others = [name for name in imported if name.lower() not in SYSTEM_DLLS]
if not imported or others:
    print("not system DLLs:", ", ".join(others))
    sys.exit(1)
