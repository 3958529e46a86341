#!/usr/bin/env python3
"""Checks an installation made by the assistant with Wine's own tools and lnkinfo.

outside_checks.py <build folder> <install test program>
Runs one install through the harness, keeps what it wrote, then reads it back with
`wine reg query`, `wine reg export`, `wine uninstaller --list` and `lnkinfo`, and cleans up.
The registry is read in the view the programs write to: a 32-bit installer's HKLM\\SOFTWARE
entries live in the 32-bit view (WOW6432Node), where Windows' own tools look for them.
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "support"))
import wine_tools  # noqa: E402

build, test_exe, uninstall_exe = sys.argv[1], sys.argv[2], sys.argv[3]
source = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
wine_run = os.path.join(source, "scripts", "wine-run.sh")
prefix = os.path.join(build, "wineprefix")
env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def wine_tool(*args):
    return wine_tools.wine_tool(test_exe, env, *args)


view = wine_tools.registry_view(test_exe)


with tempfile.TemporaryDirectory() as work:
    state = os.path.join(work, "state.txt")
    env["KELVASH_KEEP_STATE"] = "Z:" + state.replace("/", "\\")
    run = subprocess.run([wine_run, test_exe,
                          "--gtest_filter=AssistantInstall.FreshInstallWritesEntryListRightsAndShortcuts"],
                         env=env, capture_output=True)
    del env["KELVASH_KEEP_STATE"]
    check(run.returncode == 0, "install through the harness")
    with open(state, encoding="utf-8") as f:
        product_id, folder, reg_path, full_name, programs = f.read().split("\n")[:5]
    entry = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s 0" % full_name

    code, out = wine_tool("reg", "query", entry, view)
    check(code == 0, "reg query finds the uninstall entry")
    lines = {l.split("    ")[1]: l.split("    ")[-1] for l in out.split("\n") if "REG_SZ" in l}
    check(lines.get("DisplayName") == full_name, "DisplayName is the full name")
    check(lines.get("InstallLocation") == folder, "InstallLocation is the folder")
    check(lines.get("UninstallString", "").startswith('"%s\\Launcher.exe" /uninstall "' % folder),
          "UninstallString starts the launcher with /uninstall")
    check(lines.get("DisplayIcon") == '"%s\\Launcher.exe",0' % folder, "DisplayIcon")
    if view == "/reg:32":
        code, _ = wine_tool("reg", "query", entry, "/reg:64")
        check(code != 0, "the 32-bit installer's entry is not in the 64-bit view")

    reg_file = os.path.join(work, "product.reg")
    code, _ = wine_tool("reg", "export", "HKLM\\" + reg_path, "Z:" + reg_file.replace("/", "\\"), "/y",
                        view)
    exported = open(reg_file, encoding="utf-16").read() if os.path.exists(reg_file) else ""
    check('"Directory"="%s"' % folder.replace("\\", "\\\\") in exported,
          "reg export shows the folder in the install-folder list")

    code, out = wine_tool("uninstaller", "--list")
    check(("%s 0|||%s" % (full_name, full_name)) in out, "wine uninstaller --list shows our entry")

    unix_programs = os.path.join(prefix, "drive_c", *programs[3:].split("\\"))
    link = os.path.join(unix_programs, "Kelvash Game.lnk")
    check(os.path.exists(link), "the Programs shortcut is in Wine's all-users Start menu")
    info = subprocess.run(["lnkinfo", link], capture_output=True).stdout.decode("utf-8", "replace")
    check(("%s\\Launcher.exe" % folder).lower() in info.lower(), "lnkinfo shows the launcher as target")
    tool = subprocess.run(["lnkinfo", os.path.join(unix_programs, "Tool.lnk")],
                          capture_output=True).stdout.decode("utf-8", "replace")
    check(("%s\\bin\\tool.exe" % folder).lower() in tool.lower(), "lnkinfo shows the tool's target")

    # A link to a folder outside the installation, made from the Unix side: the uninstall leaves
    # the folder it points to alone.
    unix_root = os.path.join(prefix, "drive_c", *folder[3:].split("\\")[:-1])
    unix_folder = os.path.join(unix_root, folder.split("\\")[-1])
    victim = os.path.join(unix_root, "victim")
    os.makedirs(victim, exist_ok=True)
    with open(os.path.join(victim, "keep.txt"), "w") as f:
        f.write("keep")
    with open(os.path.join(unix_folder, "Launcher.exe"), "w") as f:
        f.write("MZ")
    os.symlink(victim, os.path.join(unix_folder, "link"))
    env["KELVASH_REUSE_ID"] = product_id
    env["KELVASH_KEEP_STATE"] = "Z:" + os.path.join(work, "second.txt").replace("/", "\\")
    run = subprocess.run([wine_run, uninstall_exe,
                          "--gtest_filter=AssistantUninstall.LinksInsideTheInstallationAreRemovedNotFollowed"],
                         env=env, capture_output=True)
    del env["KELVASH_REUSE_ID"]
    del env["KELVASH_KEEP_STATE"]
    check(run.returncode == 0 and b"[  PASSED  ] 1 test" in run.stdout, "uninstall with a link inside")
    check(os.path.exists(os.path.join(victim, "keep.txt")), "the linked folder outside keeps its file")
    os.remove(os.path.join(unix_folder, "link"))  # Wine cannot remove it (see the test)
    code, out = wine_tool("uninstaller", "--list")
    check(("%s 0|||" % full_name) not in out, "wine uninstaller --list no longer shows the entry")

    wine_tool("reg", "delete", entry, "/f", view)
    wine_tool("reg", "delete", "HKLM\\" + reg_path, "/f", view)
    subprocess.run(["rm", "-rf", unix_programs,
                    os.path.join(prefix, "drive_c", *folder[3:].split("\\")[:-1])])

sys.exit(1 if failures else 0)
