"""The DLLs that Windows always maps from the system folder, whatever the search order.

The names are the values of HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs
present on every Windows the programs support (7 SP1 through 11): the list of Windows 7 has a few
names (wininet, urlmon, iertutil, lpk, usp10) that later versions dropped, and Windows 8 and later
added others (combase, shcore, gdiplus, coml2); neither group is here. ntdll.dll is not a value
of the key, but the kernel maps it into every process before anything else is loaded.

Any other DLL a program imports statically is looked for first in the program's own folder, where
a planted copy would run inside it; the programs resolve such DLLs at run time from the system
folder instead (foundation/system_library_win.h).
"""

KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll",
    "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll",
    "ntdll.dll",
}


def allowed_imports(program_path):
    """The static imports a program may have: KnownDLLs only."""
    return set(KNOWN_DLLS)


def static_imports(pe):
    return [e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])]


def delay_imports(pe):
    return [e.dll.decode().lower() for e in getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", [])]
