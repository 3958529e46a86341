"""Running Wine's own tools (reg, uninstaller, winecfg, wineboot) beside a build's programs.

One place chooses the loader: the 64-bit one for an x86-64 program, the 32-bit one for a 32-bit
program (scripts/wine-loaders.sh does the same for the shell scripts), and tells the 32-bit route
the scripts chose (route()). A tool is run with the loader
of the program it checks, so that it sees what that program sees: the registry view
(a 32-bit program on 64-bit Windows reads and writes HKLM\\SOFTWARE under WOW6432Node) and the
program files folder ("C:\\Program Files (x86)" for a 32-bit program).
"""
import os
import shutil
import struct
import subprocess

LOADER_64 = "/usr/lib/wine/wine64"
LOADER_32 = "/usr/lib/wine/wine"
AMD64 = 0x8664


def is_64bit(exe):
    """True for an x86-64 (PE32+) program."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    pe = struct.unpack_from("<I", head, 0x3C)[0]
    return struct.unpack_from("<H", head, pe + 4)[0] == AMD64


def runs_32bit():
    """True where 32-bit programs run now: natively, or inside the emulated route."""
    try:
        return subprocess.run([LOADER_32, "--version"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=60).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def route():
    """How this machine runs 32-bit programs: "native", "emulated" (QEMU's emulator, registered
    only inside the private namespace scripts/in-32bit-route.sh runs a command in) or "none", as
    the scripts chose it once for the whole run (LAUNCHER_32BIT_ROUTE); a test started by hand
    outside them is told "native" or "none"."""
    chosen = os.environ.get("LAUNCHER_32BIT_ROUTE")
    if chosen:
        return chosen
    return "native" if runs_32bit() else "none"


def loader(exe):
    """The Wine loader that runs `exe`."""
    path = LOADER_64 if is_64bit(exe) else LOADER_32
    if os.path.exists(path):
        return path
    return shutil.which("wine64" if is_64bit(exe) else "wine") or shutil.which("wine")


def server():
    """The wineserver (one serves both architectures)."""
    for path in ("/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver32"):
        if os.path.exists(path):
            return path
    return shutil.which("wineserver")


def registry_view(exe):
    """The `reg` option that reads the registry view `exe` writes: "/reg:64" or "/reg:32"."""
    return "/reg:64" if is_64bit(exe) else "/reg:32"


def wine_tool(like, env, *args, timeout=120):
    """Runs one of Wine's tools with the loader of the program `like`; (exit code, stdout)."""
    result = subprocess.run([loader(like)] + list(args), env=dict(env, WINEDEBUG="-all"),
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    return result.returncode, result.stdout.decode("utf-8", "replace").replace("\r", "")


def reg(like, env, *args):
    """`reg ARGS` in the registry view of the program `like`; (exit code, stdout)."""
    return wine_tool(like, env, "reg", *args, registry_view(like))


def reg_query_value(like, env, key, name):
    """A registry value as the program `like` reads it, or None."""
    code, out = reg(like, env, "query", key, "/v", name)
    if code != 0:
        return None
    for line in out.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == name.lower() and parts[1].startswith("REG_"):
            return parts[2] if len(parts) > 2 else ""
    return None


def program_files(like, env):
    """The program files folder of the program `like` ("C:\\Program Files" for an x86-64 program,
    "C:\\Program Files (x86)" for a 32-bit one on 64-bit Windows), as Windows tells it."""
    return reg_query_value(like, env, "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir")


def start_services(like, env):
    """Starts the prefix's wineserver, background services and desktop process with their streams
    on /dev/null: started by a test's first program they would inherit its output pipe and hold it
    open until the prefix's server ends. (The desktop process starts when a program first asks for
    the desktop window.)"""
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([server(), "-p"], env=env, **quiet)
    wine_env = dict(env, WINEDEBUG="-all")
    subprocess.run([loader(like), "wineboot"], env=wine_env, **quiet)
    subprocess.run([loader(like), "rundll32.exe", "user32.dll,GetDesktopWindow"], env=wine_env, **quiet)
