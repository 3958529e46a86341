"""The launcher's link with its elevated assistant: a rename moves the installation, a portable
installation's shortcuts, the uninstall through the temporary copy, and attacks (a squatted pipe
name, a folder that is no installation). Each command line is started exactly as given
(link_tool run), and each case is checked from outside with Wine's `reg query` (the 32-bit view
the launcher and the assistant write to), `wine uninstaller --list` and `lnkinfo`.

Under Wine there is no elevation prompt: the launcher counts as an administrator and starts the
assistant without "runas"; the elevation itself is not tested here. Installed folders lie in the
scenario's own folder of the prefix; registry keys and shortcuts are the product's own (a tag per
scenario) and removed before and after."""
import glob
import os
import re
import shutil
import struct
import subprocess
import time

from e2e_api import AnswerMessagePages, Call, Expect, Fault, Scenario, ServerDown, message_text, shown_messages

import launcher_run
import update_server

CLASS = launcher_run.WINDOW_CLASS
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
UNINSTALL_BUTTON = 12399
CANCEL_PROGRESS = 12394  # the helper page's Cancel
MBOX_YES = 12417  # the message page's Yes


def product_config(tag):
    """The sample theme's configuration for a product of its own, so that scenarios never share
    a registry key or a shortcut name."""
    text = launcher_run.sample_config().decode("utf-8")
    text = text.replace("Software\\Kelvash Games\\Kelvash Launcher", "SOFTWARE\\Kelvash Games\\Link%s" % tag)
    text = text.replace("<shortName>kelvash</shortName>", "<shortName>link%s</shortName>" % tag.lower())
    text = text.replace("Kelvash Online</fullName>", "Kelvash Link %s</fullName>" % tag)
    text = text.replace("Kelvash Online</iconName>", "Kelvash Link %s</iconName>" % tag)
    return text.encode("utf-8")


class Product:
    def __init__(self, tag):
        self.tag = tag
        self.config = product_config(tag)
        self.reg_path = "SOFTWARE\\Kelvash Games\\Link%s" % tag
        self.full_name = "Kelvash Link %s" % tag
        self.short_name = "link%s" % tag.lower()
        self.entry = "%s\\%s 0" % (UNINSTALL_KEY, self.full_name)


# ---- outside views: registry, uninstaller list, shortcuts


def wine_tool(build, *args):
    return build.wine_tool(*args)


def reg_values(build, key):
    """REG_SZ values of an HKLM key in the launcher's registry view; None when the key is missing."""
    code, out = build.reg("query", key)
    if code != 0:
        return None
    values = {}
    for line in out.split("\n"):
        parts = line.strip().split("    ")
        if len(parts) >= 3 and parts[1] == "REG_SZ":
            values[parts[0]] = parts[2]
        elif len(parts) == 2 and parts[1] == "REG_SZ":
            values[parts[0]] = ""
    return values


def reg_add(build, key, name, value):
    code, out = build.reg("add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f")
    if code != 0:
        raise RuntimeError("reg add %s %s failed: %s" % (key, name, out))


def uninstaller_list(build):
    return wine_tool(build, "uninstaller", "--list")[1]


def lnk_field(path, field):
    out = subprocess.run(["lnkinfo", path], capture_output=True).stdout.decode("utf-8", "replace")
    for line in out.splitlines():
        if line.strip().startswith(field):
            return line.split(":", 1)[1].strip()
    return ""


def lnk_target(path):
    return lnk_field(path, "Local path")


def lnk_arguments(path):
    return lnk_field(path, "Command line arguments")


def user_folder(build, *parts):
    users = [u for u in glob.glob(os.path.join(build.drive_c(), "users", "*"))
             if os.path.basename(u) != "Public" and os.path.isdir(os.path.join(u, "Desktop"))]
    return os.path.join(users[0], *parts)


def user_windows_folder(build, *parts):
    return "C:\\users\\%s\\%s" % (os.path.basename(user_folder(build)), "\\".join(parts))


def desktop_link(build, name):
    return user_folder(build, "Desktop", name + ".lnk")


def temp_folder(build):
    for candidate in (user_folder(build, "Temp"), user_folder(build, "AppData", "Local", "Temp")):
        if os.path.isdir(candidate):
            return candidate
    raise RuntimeError("no temporary folder in the prefix")


def read_logs(paths):
    text = ""
    for p in paths:
        with open(p, "rb") as f:
            text += f.read().decode("utf-8", "replace")
    return text


def new_logs(folder, before, pattern="*.log"):
    return [p for p in sorted(glob.glob(os.path.join(folder, pattern))) if p not in before]


# ---- the scenario's folders and programs


def windows(ctx, unix):
    """The C: path of a file of the prefix."""
    return "C:" + launcher_run.windows_path(ctx.build, unix)


def games(ctx, name):
    """A C: path below the scenario's own folder, where its installations lie."""
    return windows(ctx, os.path.join(ctx.root, "games")) + "\\" + name


def tool(ctx, *args, timeout=120):
    return ctx.build.wine(ctx.build.program("link_tool"), list(args), timeout=timeout)


def link_tool(ctx):
    return ctx.build.program("link_tool")


def wait_for_end(ctx, program_part, timeout=90):
    """Waits until no launcher window of that program is left (closing it when needed)."""
    end = time.time() + timeout
    while time.time() < end:
        if tool(ctx, "close", CLASS, program_part).returncode == 4:
            return True
        time.sleep(1)
    return False


def no_outside_server(exe):
    """The launcher's server list names a loopback port nobody listens on: the launchers that
    the scenarios start (a renamed one, one beside an uninstall) reach no other machine."""
    url = "http://127.0.0.1:%d/" % update_server.free_port()
    launcher_run.fill_placeholders(exe, url, url + "client/")


def prepare_installation(ctx, product, folder, desktop_shortcut="x", files=None):
    """A registered standard installation of product in folder (a C: path), as the assistant's
    install leaves it: the launcher, the client, the install-folder list and the uninstall entry."""
    unix = ctx.path(folder)
    shutil.rmtree(unix, ignore_errors=True)
    exe, _ = launcher_run.prepare_launcher(ctx.build, unix, config_text=product.config)
    no_outside_server(exe)
    for name, data in (files or {"game.exe": b"MZ client", "data\\level.dat": b"level"}).items():
        path = os.path.join(unix, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    reg_add(ctx.build, "HKLM\\" + product.reg_path + "\\Install", "Directory", folder)
    for name, value in (("DisplayName", product.full_name),
                        ("UninstallString", '"%s\\Launcher.exe" /uninstall "%s"' % (folder, desktop_shortcut)),
                        ("InstallLocation", folder), ("ProductKey", product.reg_path)):
        reg_add(ctx.build, product.entry, name, value)
    return exe


def remove_product(build, product):
    build.reg("delete", product.entry, "/f")
    build.reg("delete", "HKLM\\" + product.reg_path, "/f")


def make_shortcut(ctx, target, link_unix):
    result = tool(ctx, "shortcut", target, windows(ctx, link_unix))
    if result.returncode != 0 or not os.path.exists(link_unix):
        raise RuntimeError("shortcut %s failed: %s" % (link_unix, result.stdout))


def rename_line(ctx, product, old, new, number=0):
    """The runner launcher's rename command line."""
    return '"%s" /setlongname "%s" "%s" "%s" "%s" "%s" "%s" %d' % (
        windows(ctx, ctx.exe), old, new, product.short_name, product.full_name, product.reg_path, product.full_name,
        number)


def runner(product, name, **kw):
    """A scenario whose launcher copy (the product's configuration, no reachable server) is the
    runner of a command line started by link_tool; any message page is answered with OK."""
    kw.setdefault("steps", [AnswerMessagePages()])
    return Scenario(name="assistant_link_" + name, config=product.config, program=link_tool,
                    faults=[ServerDown()] + kw.pop("faults"), timeout=kw.pop("timeout", 180), **kw)


class ProductRemoved(Fault):
    """No key or shortcut of the product is left from an earlier run, nor after this one; the
    launchers of these programs (a path's end) are closed once the run is over."""

    def __init__(self, product, programs=()):
        self.product = product
        self.programs = programs

    def clean(self, ctx):
        remove_product(ctx.build, self.product)
        for link in glob.glob(desktop_link(ctx.build, self.product.full_name + "*")):
            os.remove(link)

    def prepare(self, ctx):
        self.clean(ctx)

    def stop(self, ctx):
        for program in self.programs:
            wait_for_end(ctx, program, timeout=30)
        self.clean(ctx)


# ---- a rename moves the installation


RENAME = Product("Rename")


def app_list_bytes(apps):
    """applist.dat: per application its name (65 UTF-16 units) and program (261), zero-filled."""
    return b"".join(name.encode("utf-16-le").ljust(130, b"\0") + program.encode("utf-16-le").ljust(522, b"\0")
                    for name, program in apps)


def common_programs(build, *parts):
    """The all-users Programs menu of the prefix (where the assistant makes menu shortcuts)."""
    return os.path.join(build.drive_c(), "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", *parts)


class RenameSetup(Fault):
    def prepare(self, ctx):
        ctx.extra["old"], ctx.extra["new"] = games(ctx, "KelOld"), games(ctx, "KelNew")
        prepare_installation(ctx, RENAME, ctx.extra["old"],
                             files={"game.exe": b"MZ client", "data\\level.dat": b"level",
                                    "tools\\editor.exe": b"MZ editor"})
        make_shortcut(ctx, ctx.extra["old"] + "\\Launcher.exe", desktop_link(ctx.build, RENAME.full_name))
        # The applications registered in the old folder, with the shortcuts their installation
        # made on the desktop and in the Programs menu: the rename makes them anew in the new
        # folder (its list goes, so the first check there finds them new and keeps them).
        with open(os.path.join(ctx.path(ctx.extra["old"]), "applist.dat"), "wb") as f:
            f.write(app_list_bytes([("Map editor", "tools\\editor.exe")]))
        editor = ctx.extra["old"] + "\\tools\\editor.exe"
        make_shortcut(ctx, editor, desktop_link(ctx.build, "Map editor"))
        os.makedirs(common_programs(ctx.build, RENAME.full_name), exist_ok=True)
        make_shortcut(ctx, editor, common_programs(ctx.build, RENAME.full_name, "Map editor.lnk"))

    def stop(self, ctx):
        shutil.rmtree(common_programs(ctx.build, RENAME.full_name), ignore_errors=True)
        for link in glob.glob(desktop_link(ctx.build, "Map editor*")):
            os.remove(link)


def rename_args(product, number=0):
    def args(ctx):
        return ["run", rename_line(ctx, product, ctx.extra["old"], ctx.extra["new"], number)]
    return args


def renamed_launcher_started_and_asked_to_end(ctx):
    new = ctx.path(ctx.extra["new"])
    ctx.test.assertTrue(launcher_run.wait_for(lambda: glob.glob(os.path.join(new, "*.Launcher.exe.log")), timeout=60),
                        "the launcher of the new folder started")
    ctx.test.assertTrue(wait_for_end(ctx, "\\KelNew\\Launcher.exe"))


def installation_moved(ctx):
    old, new = ctx.extra["old"], ctx.extra["new"]
    t, build = ctx.test, ctx.build
    t.assertIn('SetLongName - run launcher from: "%s\\Launcher.exe" /skiptest' % new, ctx.run.log)
    t.assertFalse(os.path.exists(ctx.path(old)), "the old folder is gone")
    with open(os.path.join(ctx.path(new), "data", "level.dat"), "rb") as f:
        t.assertEqual(f.read(), b"level")
    t.assertEqual(reg_values(build, "HKLM\\" + RENAME.reg_path + "\\Install").get("Directory"), new)
    entry = reg_values(build, RENAME.entry)
    t.assertIsNotNone(entry)
    t.assertEqual(entry.get("InstallLocation"), new)
    t.assertIn("%s 0|||%s" % (RENAME.full_name, RENAME.full_name), uninstaller_list(build))
    link = desktop_link(build, RENAME.full_name)
    t.assertTrue(os.path.exists(link))
    t.assertEqual(lnk_target(link).lower(), (new + "\\Launcher.exe").lower())
    for other in glob.glob(user_folder(build, "Desktop", "*.lnk")):
        t.assertNotIn("kelold", lnk_target(other).lower(), other)
    # The application's shortcuts work after the rename: on the desktop and in the Programs menu
    # of the assistant, each names the program in the new folder, which is there.
    editor = new + "\\tools\\editor.exe"
    for link in (desktop_link(build, "Map editor"), common_programs(build, RENAME.full_name, "Map editor.lnk")):
        t.assertTrue(os.path.exists(link), link)
        t.assertEqual(lnk_target(link).lower(), editor.lower(), link)
        t.assertTrue(os.path.isfile(ctx.path(lnk_target(link))), link)
    t.assertEqual(lnk_target(common_programs(build, RENAME.full_name, RENAME.full_name + ".lnk")).lower(),
                  (new + "\\Launcher.exe").lower())
    with open(os.path.join(ctx.path(new), "changes.dat"), "rb") as f:
        data = f.read()
    numbers = struct.unpack("<%dI" % (len(data) // 4), data[:len(data) // 4 * 4])
    t.assertEqual(numbers.count(42), 1, numbers)
    t.assertFalse(os.path.exists(os.path.join(ctx.path(new), "applist.dat")), "applist.dat outlived the rename")


LONG = Product("Long")


class LongNameSetup(Fault):
    def prepare(self, ctx):
        ctx.extra["old"] = games(ctx, "KelLong")
        # Past the 259 characters of a path, whatever the scenario's folder is called.
        ctx.extra["new"] = games(ctx, "L" * 250)
        prepare_installation(ctx, LONG, ctx.extra["old"])


def long_name_refused(ctx):
    ctx.test.assertIn("SetLongName - new folder refused: " + ctx.extra["new"], ctx.run.log)
    ctx.test.assertTrue(os.path.isdir(ctx.path(ctx.extra["old"])))
    ctx.test.assertEqual(reg_values(ctx.build, LONG.entry).get("InstallLocation"), ctx.extra["old"])


# ---- a portable installation's shortcuts: each rename takes the next free portable number


GUEST = Product("Guest")


class GuestFolders(Fault):
    """Two portable folders, each with a copy of the runner launcher; the shortcuts a rename
    makes are removed before and after."""

    def start_menu(self, ctx):
        return user_folder(ctx.build, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu")

    def clean(self, ctx):
        start_menu = self.start_menu(ctx)
        for link in glob.glob(desktop_link(ctx.build, GUEST.full_name + " Portable*")) + glob.glob(
                os.path.join(start_menu, GUEST.full_name + " Portable*.lnk")) + glob.glob(
                desktop_link(ctx.build, "Map editor Portable*")) + glob.glob(
                os.path.join(start_menu, "Map editor Portable*.lnk")):
            os.remove(link)
        shutil.rmtree(os.path.join(start_menu, "Programs", GUEST.full_name), ignore_errors=True)
        remove_product(ctx.build, GUEST)

    def prepare(self, ctx):
        ctx.extra["moves"] = [(games(ctx, "GuestA"), games(ctx, "GuestANew")),
                              (games(ctx, "GuestB"), games(ctx, "GuestBNew"))]
        ctx.extra["old"], ctx.extra["new"] = ctx.extra["moves"][0]
        self.clean(ctx)

    def filled(self, ctx):
        for old, _ in ctx.extra["moves"]:
            os.makedirs(ctx.path(old))
            shutil.copyfile(ctx.exe, os.path.join(ctx.path(old), "Launcher.exe"))
            open(os.path.join(ctx.path(old), "guest.dat"), "wb").close()
        # The first folder has an application with the desktop shortcut its install made.
        old = ctx.extra["moves"][0][0]
        os.makedirs(os.path.join(ctx.path(old), "tools"))
        with open(os.path.join(ctx.path(old), "tools", "editor.exe"), "wb") as f:
            f.write(b"MZ editor")
        with open(os.path.join(ctx.path(old), "applist.dat"), "wb") as f:
            f.write(app_list_bytes([("Map editor", "tools\\editor.exe")]))
        make_shortcut(ctx, old + "\\tools\\editor.exe", desktop_link(ctx.build, "Map editor Portable"))

    def stop(self, ctx):
        for _, new in ctx.extra["moves"]:
            wait_for_end(ctx, new[new.rindex("\\"):] + "\\Launcher.exe", timeout=30)
        self.clean(ctx)


def renamed_launcher_ends(ctx):
    """The renamed launcher started; it is asked to end."""
    new = ctx.extra["new"]
    ctx.test.assertTrue(wait_for_end(ctx, new[new.rindex("\\"):] + "\\Launcher.exe"))


def second_portable_rename(ctx):
    old, new = ctx.extra["moves"][1]
    run = launcher_run.run_launcher(ctx.build, ctx.exe, ["run", rename_line(ctx, GUEST, old, new)], timeout=180,
                                    program=link_tool(ctx))
    ctx.test.assertEqual(run.code, 0, run.log)
    ctx.test.assertIn("::eLauncherCmd_SetLongName .. OK", run.log)
    ctx.test.assertTrue(wait_for_end(ctx, new[new.rindex("\\"):] + "\\Launcher.exe"))


def portable_shortcuts_in_turn(ctx):
    t, build = ctx.test, ctx.build
    start_menu = user_folder(build, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu")
    programs = os.path.join(start_menu, "Programs", GUEST.full_name)
    for (old, new), name in zip(ctx.extra["moves"], ("Portable", "Portable (2)")):
        name = "%s %s" % (GUEST.full_name, name)
        launcher = new + "\\Launcher.exe"
        for link in (desktop_link(build, name), os.path.join(start_menu, name + ".lnk"),
                     os.path.join(programs, name + ".lnk")):
            t.assertTrue(os.path.exists(link), link)
            t.assertEqual(lnk_target(link).lower(), launcher.lower(), link)
        uninstall = os.path.join(programs, "Uninstall %s.lnk" % name)
        t.assertEqual(lnk_target(uninstall).lower(), launcher.lower())
        t.assertEqual(lnk_arguments(uninstall), '/uninstall "%s"' % user_windows_folder(build, "Desktop", name + ".lnk"))
    # The application moved with the first folder; its shortcuts follow it.
    editor = ctx.extra["moves"][0][1] + "\\tools\\editor.exe"
    for link in (desktop_link(build, "Map editor Portable"), os.path.join(programs, "Map editor Portable.lnk")):
        t.assertTrue(os.path.exists(link), link)
        t.assertEqual(lnk_target(link).lower(), editor.lower(), link)
        t.assertTrue(os.path.isfile(ctx.path(lnk_target(link))), link)
    # Nothing of a standard installation: no registration, no uninstall entry.
    t.assertIsNone(reg_values(build, "HKLM\\" + GUEST.reg_path + "\\Install"))
    t.assertNotIn(GUEST.full_name, uninstaller_list(build))


# ---- the uninstall through the temporary copy


UNINSTALL = Product("Uninstall")
UNINSTALL_CLEAN = Product("UninstallClean")
# A game client configured as "bin/game.exe": no plain path inside the folder, so the uninstall
# ends no process of it, and goes on.
UNINSTALL_SLASH = Product("UninstallSlash")
_SAMPLE_PROCESS = b"<Process>bin\\KelvashGame.exe</Process>"
assert _SAMPLE_PROCESS in UNINSTALL_SLASH.config
UNINSTALL_SLASH.config = UNINSTALL_SLASH.config.replace(_SAMPLE_PROCESS, b"<Process>bin/game.exe</Process>")


class UninstallSetup(Fault):
    """A registered installation with a desktop shortcut; files beside and above it and (with
    plant) a folder reached through a link planted inside it stay. The command is started from
    the installation (whose folder holds the logs); another launcher of it is ended by the run or
    afterwards."""

    def __init__(self, product=None, plant=True):
        self.product, self.plant = product or UNINSTALL, plant

    def prepare(self, ctx):
        build, product = ctx.build, self.product
        ctx.extra["product"], ctx.extra["plant"] = product, self.plant
        ctx.extra["parent"] = games(ctx, "Un")
        ctx.extra["folder"] = folder = ctx.extra["parent"] + "\\KelUn"
        ctx.extra["link windows"] = user_windows_folder(build, "Desktop", product.full_name + ".lnk")
        ctx.extra["installed"] = prepare_installation(ctx, product, folder, ctx.extra["link windows"])
        above = os.path.dirname(ctx.path(ctx.extra["parent"]))
        victim = os.path.join(above, "UnVictim")
        ctx.extra["keep"] = [os.path.join(ctx.path(ctx.extra["parent"]), "beside.txt"),
                             os.path.join(above, "above-uninstall.txt"), os.path.join(victim, "keep.txt")]
        os.makedirs(victim)
        for path in ctx.extra["keep"]:
            with open(path, "w") as f:
                f.write("keep")
        if self.plant:
            os.symlink(victim, os.path.join(ctx.path(folder), "planted"))
        make_shortcut(ctx, folder + "\\Launcher.exe", desktop_link(build, product.full_name))

    def filled(self, ctx):
        # Started from the installation: its launcher is the scenario's, its folder holds the logs.
        ctx.exe = ctx.extra["installed"]
        ctx.folder = os.path.dirname(ctx.exe)
        ctx.extra["temp"] = temp_folder(ctx.build)
        ctx.extra["temp logs"] = set(glob.glob(os.path.join(ctx.extra["temp"], "*.log")))

    def stop(self, ctx):
        other = ctx.extra.get("other")
        if other and other.poll() is None:
            wait_for_end(ctx, "\\KelUn\\Launcher.exe", timeout=30)
            other.kill()
            other.wait()
        copy = ctx.extra.get("copy")
        if copy:
            wait_for_end(ctx, copy, timeout=30)


def uninstall_args(ctx):
    return ["run", '"%s\\Launcher.exe" /uninstall "%s"' % (ctx.extra["folder"], ctx.extra["link windows"])]


def copy_logs(ctx):
    return read_logs(new_logs(ctx.extra["temp"], ctx.extra["temp logs"]))


def confirm_on_the_copy_with_forgeries(ctx):
    """The copy shows its uninstall page; another launcher of the installation runs while the
    player looks at it; the player's click comes with forged assistant messages right behind it."""
    log = ctx.run.log
    copy = re.search(r'temporary uninstaller: "[^"]*(\\UNS[0-9a-fA-F]+\.exe)"', log)
    ctx.test.assertIsNotNone(copy, log)
    ctx.extra["copy"] = copy.group(1)
    folder = ctx.path(ctx.extra["folder"])
    logs = set(glob.glob(os.path.join(folder, "*.log")))
    ctx.extra["other"] = subprocess.Popen([ctx.build.wine_run, ctx.exe], cwd=folder, env=ctx.build.env,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "Msg cycle - start" in read_logs(new_logs(folder, logs)),
                                              timeout=90))
    click = tool(ctx, "click-forge", CLASS, ctx.extra["copy"], str(UNINSTALL_BUTTON), "3")
    ctx.test.assertEqual(click.returncode, 0, click.stdout)
    ctx.test.assertTrue(launcher_run.wait_for(
        lambda: "eWindowsMessage_KelvashWorkResult::eLauncherCmd_Uninstall" in copy_logs(ctx), timeout=180))
    ctx.test.assertTrue(wait_for_end(ctx, ctx.extra["copy"]))


def uninstalled_through_the_copy(ctx):
    t, build, folder, product = ctx.test, ctx.build, ctx.extra["folder"], ctx.extra["product"]
    t.assertIn('/u "%s"' % folder, ctx.run.log)
    copy_log = copy_logs(ctx)
    t.assertIn("Process Uninstall Started in Standard mode", copy_log)
    t.assertIn("eWindowsMessage_KelvashInitResult refused", copy_log)
    t.assertIn("eWindowsMessage_KelvashWorkResult refused (result 9 is not the one Kelvash ended with)", copy_log)
    t.assertIn("::eLauncherCmd_Uninstall .. OK", copy_log)
    # It was shown and ended before anything was removed.
    t.assertIsNotNone(ctx.extra["other"].poll(), "the other launcher of the installation still runs")
    t.assertIsNone(reg_values(build, product.entry))
    t.assertNotIn("%s 0|||" % product.full_name, uninstaller_list(build))
    listed = reg_values(build, "HKLM\\" + product.reg_path + "\\Install") or {}
    t.assertNotIn(folder.lower(), [v.lower() for v in listed.values()])
    t.assertFalse(os.path.exists(desktop_link(build, product.full_name)))
    # The folder goes with its contents. Wine cannot delete a Unix symbolic link to a folder:
    # a planted one stays, and with it the folder that holds nothing else.
    unix = ctx.path(folder)
    if ctx.extra["plant"] and os.path.exists(unix):
        t.assertEqual(os.listdir(unix), ["planted"])
    else:
        t.assertFalse(os.path.exists(unix), "the installation folder is left behind")
    for path in ctx.extra["keep"]:
        t.assertTrue(os.path.exists(path), path)


# ---- a cancelled uninstall


UNINSTALL_CANCEL = Product("UninstallCancel")
# Enough files that the assistant is still deleting while the player answers the exit question.
BULK_FOLDERS, BULK_FILES = 150, 100
# Bounded by the scenario's own time-out (600 s) with room for the steps after it.
DELETION_START_LIMIT_S = 360
CLIENT = "bin\\KelvashGame.exe"


def bulk_files_left(ctx):
    bulk = os.path.join(ctx.path(ctx.extra["folder"]), "bulk")
    return sum(len(files) for _, _, files in os.walk(bulk))


class CancelledUninstallSetup(UninstallSetup):
    """The uninstall's installation, with many files, and its game client (the stand-in, told to
    live longer than the run) running from it."""

    def __init__(self):
        UninstallSetup.__init__(self, UNINSTALL_CANCEL, plant=False)

    def prepare(self, ctx):
        UninstallSetup.prepare(self, ctx)
        unix = ctx.path(ctx.extra["folder"])
        for i in range(BULK_FOLDERS):
            folder = os.path.join(unix, "bulk", "f%03d" % i)
            os.makedirs(folder)
            for j in range(BULK_FILES):
                with open(os.path.join(folder, "d%03d.dat" % j), "wb") as f:
                    f.write(b"data")
        client = os.path.join(unix, *CLIENT.split("\\"))
        os.makedirs(os.path.dirname(client), exist_ok=True)
        shutil.copyfile(ctx.build.program("game_client_standin"), client)
        with open(os.path.join(os.path.dirname(client), "client_script.txt"), "w") as f:
            f.write("life=900\n")
        ctx.extra["client path"] = client

    def filled(self, ctx):
        UninstallSetup.filled(self, ctx)
        ctx.extra["assistant logs"] = set(glob.glob(os.path.join(ctx.extra["temp"], "*", "Kelvash.exe.log")))
        client = ctx.extra["client path"]
        record = os.path.join(os.path.dirname(client), "client_record.txt")
        ctx.extra["client"] = subprocess.Popen([ctx.build.wine_run, client], cwd=os.path.dirname(client),
                                               env=ctx.build.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ctx.test.assertTrue(launcher_run.wait_for(lambda: os.path.exists(record) and "argc" in open(record).read(),
                                                  timeout=90), "the game client started")

    def stop(self, ctx):
        client = ctx.extra.get("client")
        if client and client.poll() is None:
            client.kill()
            client.wait()
        UninstallSetup.stop(self, ctx)


def click_copy(ctx, *ids):
    out = ctx.build.wine(ctx.build.program("click_buttons"), [CLASS, ctx.extra["copy"]] + [str(i) for i in ids],
                         timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


def cancel_while_the_assistant_deletes(ctx):
    """On the copy's uninstall page the player starts the uninstall; once the assistant deletes,
    Cancel and Yes to the exit question stop it. The assistant's log is kept by a second name:
    the launcher deletes it with the assistant."""
    t = ctx.test
    copy = re.search(r'temporary uninstaller: "[^"]*(\\UNS[0-9a-fA-F]+\.exe)"', ctx.run.log)
    t.assertIsNotNone(copy, ctx.run.log)
    ctx.extra["copy"] = copy.group(1)
    t.assertTrue(launcher_run.wait_for(lambda: "Msg cycle - start" in copy_logs(ctx), timeout=90))
    click_copy(ctx, UNINSTALL_BUTTON)
    before = ctx.extra["assistant logs"]
    started = []
    t.assertTrue(launcher_run.wait_for(lambda: started.extend(
        p for p in glob.glob(os.path.join(ctx.extra["temp"], "*", "Kelvash.exe.log")) if p not in before) or started,
        timeout=90), "the assistant started")
    ctx.extra["assistant log"] = os.path.join(ctx.root, "assistant.log")
    os.link(started[0], ctx.extra["assistant log"])
    total = BULK_FOLDERS * BULK_FILES
    # Before it deletes, the assistant counts the folder and sets the access rights of every
    # entry: on a busy machine that alone can take minutes. Wait for the deletion as long as the
    # run goes on; a copy that ended first fails at once.
    t.assertTrue(launcher_run.wait_for(
        lambda: bulk_files_left(ctx) < total or "Launcher finished" in copy_logs(ctx),
        timeout=DELETION_START_LIMIT_S, step=0.2), "the assistant never began deleting")
    t.assertLess(bulk_files_left(ctx), total, "the copy ended before the assistant deleted:\n" +
                 copy_logs(ctx) + "\n-- assistant:\n" + read_logs([ctx.extra["assistant log"]]))
    click_copy(ctx, CANCEL_PROGRESS)
    t.assertTrue(launcher_run.wait_for(lambda: len(shown_messages(copy_logs(ctx))) >= 1, timeout=60),
                 "no exit question came")
    click_copy(ctx, MBOX_YES)
    t.assertTrue(wait_for_end(ctx, ctx.extra["copy"]))


def cancelled_uninstall_kept_the_installation(ctx):
    t, build, folder, product = ctx.test, ctx.build, ctx.extra["folder"], ctx.extra["product"]
    copy_log = copy_logs(ctx)
    # The player asked to quit and was asked nothing more: no failure page, a normal end.
    t.assertEqual(shown_messages(copy_log), [message_text(3)], copy_log)
    t.assertIn("Send cancel to Kelvash", copy_log)
    t.assertNotIn("Kelvash did not end", copy_log)
    t.assertIn("Launcher finished", copy_log)
    # The assistant stopped, answering no error for the cancel.
    assistant_log = read_logs([ctx.extra["assistant log"]])
    t.assertIn("Uninstall cancelled", assistant_log)
    t.assertNotIn("setLastAssistantError", assistant_log)
    # The game client of the folder was ended before anything was deleted.
    t.assertIsNotNone(ctx.extra["client"].poll(), "the game client of the installation still runs")
    # Still registered, so that the uninstall can be run again.
    entry = reg_values(build, product.entry)
    t.assertIsNotNone(entry, "the uninstall entry is gone")
    t.assertEqual(entry.get("InstallLocation"), folder)
    t.assertIn("%s 0|||" % product.full_name, uninstaller_list(build))
    listed = reg_values(build, "HKLM\\" + product.reg_path + "\\Install") or {}
    t.assertIn(folder.lower(), [v.lower() for v in listed.values()])
    t.assertTrue(os.path.exists(desktop_link(build, product.full_name)))
    unix = ctx.path(folder)
    t.assertTrue(os.path.exists(os.path.join(unix, "Launcher.exe")))
    t.assertGreater(bulk_files_left(ctx), 0, "the deletion ran to its end")
    for path in ctx.extra["keep"]:
        t.assertTrue(os.path.exists(path), path)


# ---- attacks: a squatted pipe name, a folder that is no registered installation


class UnregisteredFolder(Fault):
    """A folder with a launcher of the product that no registration names."""

    def __init__(self, product, old, new):
        self.product, self.old, self.new = product, old, new

    def prepare(self, ctx):
        ctx.extra["old"], ctx.extra["new"] = games(ctx, self.old), games(ctx, self.new)
        launcher_run.prepare_launcher(ctx.build, ctx.path(ctx.extra["old"]), config_text=self.product.config)


class PipeSquatter(Fault):
    """link_tool holds the assistant's pipe name before the launcher starts ("squat-one": one
    instance; "squat": more)."""

    def __init__(self, mode):
        self.mode = mode
        self.process = None

    def start(self, ctx):
        self.process = subprocess.Popen([ctx.build.wine_run, link_tool(ctx), self.mode, "launcher_Kelvash.exe", "90"],
                                        env=ctx.build.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ctx.test.assertIn("holding", self.process.stdout.readline())

    def stop(self, ctx):
        if self.process:
            self.process.kill()
            self.process.wait()
            self.process.stdout.close()


def refused_rename(ctx):
    """Refused by the assistant: the installation failed; the assistant's pipe refused: the helper
    program stopped. Nothing moved."""
    log = ctx.run.log
    refused_pipe = "::eLauncherCmd_Init .. error: CntOpenPipe" in log
    ctx.test.assertEqual(ctx.extra.get("messages"), ["The helper program stopped unexpectedly." if refused_pipe
                                                     else "The installation failed."], log)
    ctx.test.assertTrue(os.path.isdir(ctx.path(ctx.extra["old"])))
    ctx.test.assertFalse(os.path.exists(ctx.path(ctx.extra["new"])))


def squatter_refused(ctx):
    # Windows refuses the launcher's first-instance pipe; Wine makes it anyway, and the assistant
    # then finds the squatter's pipe, whose server does not own the launcher window, and refuses
    # to connect.
    log = ctx.run.log
    ctx.test.assertTrue("launcher_Kelvash.exe create .. Fail" in log or
                        "::eLauncherCmd_Init .. error: CntOpenPipe, GetLastError() = 5" in log, log)


def attack(name, tag, old, new, squat=None, log_has=(), log=(), checks=(), **kw):
    product = Product(tag)
    return runner(product, name, args=rename_args(product),
                  faults=[ProductRemoved(product), UnregisteredFolder(product, old, new)]
                  + ([PipeSquatter(squat)] if squat else []),
                  expect=Expect(code=0, log_has=["Launcher finished"] + list(log_has), log=list(log),
                                checks=[refused_rename] + list(checks)), **kw)


SCENARIOS = [
    # The assistant moves the folder and re-registers it; the launcher moves the shortcuts,
    # records the action and starts the launcher of the new folder.
    runner(RENAME, "installation_moves_to_its_new_folder", args=rename_args(RENAME, 42),
           faults=[ProductRemoved(RENAME, ["\\KelNew\\Launcher.exe"]), RenameSetup()],
           after=[Call(renamed_launcher_started_and_asked_to_end)], route32=True,
           expect=Expect(code=None, log_has=["::eLauncherCmd_SetLongName .. OK"], checks=[installation_moved])),
    # The player is told that it failed; OK ends the launcher.
    runner(LONG, "new_folder_over_259_characters_is_refused", args=rename_args(LONG),
           faults=[ProductRemoved(LONG), LongNameSetup()],
           expect=Expect(code=0, messages=["The installation failed."], log_has=["Launcher finished"],
                         log_not=["Run Kelvash"], checks=[long_name_refused])),
    # Only a rename reaches a portable installation's shortcuts: a first start in a portable
    # folder is an update of that folder, never an install. A rename makes the menu shortcuts
    # whatever the configuration says.
    runner(GUEST, "guest_renames_get_portable_names_in_turn", args=rename_args(GUEST),
           faults=[GuestFolders()], after=[Call(renamed_launcher_ends), Call(second_portable_rename)],
           expect=Expect(code=0, log_has=["::eLauncherCmd_SetLongName .. OK"], checks=[portable_shortcuts_in_turn])),
    # "/uninstall" copies the launcher to a temporary program, which uninstalls through the
    # assistant; forged assistant messages sent while the command runs are refused.
    runner(UNINSTALL, "uninstall_from_the_temporary_copy", args=uninstall_args,
           faults=[ProductRemoved(UNINSTALL), UninstallSetup()],
           after=[Call(confirm_on_the_copy_with_forgeries)],
           expect=Expect(code=0, log_has=["Temporary uninstaller successfully started"],
                         checks=[uninstalled_through_the_copy])),
    # The same without a link inside: the installation folder itself is gone afterwards.
    runner(UNINSTALL_CLEAN, "clean_uninstall_removes_the_folder", args=uninstall_args,
           faults=[ProductRemoved(UNINSTALL_CLEAN), UninstallSetup(UNINSTALL_CLEAN, plant=False)],
           after=[Call(confirm_on_the_copy_with_forgeries)], route32=True,
           expect=Expect(code=0, log_has=["Temporary uninstaller successfully started"],
                         checks=[uninstalled_through_the_copy])),
    # A client path that is not a plain path in the folder ends no process; the uninstall goes on.
    runner(UNINSTALL_SLASH, "client_path_with_a_slash_is_not_ended_and_the_uninstall_goes_on",
           args=uninstall_args,
           faults=[ProductRemoved(UNINSTALL_SLASH), UninstallSetup(UNINSTALL_SLASH, plant=False)],
           after=[Call(confirm_on_the_copy_with_forgeries)],
           expect=Expect(code=0, log_has=["Temporary uninstaller successfully started"],
                         checks=[uninstalled_through_the_copy])),
    # Cancelled by the player while the assistant deletes: no failure, the installation stays
    # registered, and its game client has been ended.
    runner(UNINSTALL_CANCEL, "cancelled_uninstall_is_no_failure", args=uninstall_args,
           faults=[ProductRemoved(UNINSTALL_CANCEL), CancelledUninstallSetup()],
           after=[Call(cancel_while_the_assistant_deletes)],
           expect=Expect(code=0, log_has=["Temporary uninstaller successfully started"],
                         checks=[cancelled_uninstall_kept_the_installation])),
    attack("unregistered_folder_is_refused_by_the_assistant", "Unreg", "KelUnreg", "KelUnregNew",
           log_has=["::eLauncherCmd_SetLongName .. error: RefusedTarget"]),
    # The system refuses a wait for the assistant's end (the test build is told to): the launcher
    # looks at the process on a timer instead and acts on its result all the same.
    attack("result_acted_on_when_the_end_cannot_be_waited_for", "Unwait", "KelUnwait", "KelUnwaitNew",
           test_seams=True, env={"LAUNCHER_TEST_NO_PROCESS_WAIT": "1"}, timeout=120,
           log=["Kelvash: its end cannot be waited for", "::eLauncherCmd_SetLongName .. error: RefusedTarget",
                "Launcher finished"]),
    # The squatter's pipe takes one instance: the launcher's pipe of that name cannot be made,
    # and the program is renamed for a pipe of its own, 128 random bits that no one can hold in
    # advance; the command goes on (and is refused, as its folder is no installation).
    attack("squatted_pipe_name_is_left_for_a_new_one", "Squat", "KelSquat", "KelSquatNew", squat="squat-one",
           log_has=["Pipe name: \\\\.\\pipe\\launcher_Kelvash.exe create .. Fail",
                    "::eLauncherCmd_SetLongName .. error: RefusedTarget"],
           checks=[lambda ctx: ctx.test.assertRegex(
               ctx.run.log, r"Pipe name: \\\\\.\\pipe\\launcher_Kel[0-9A-F]{32}\.exe create \.\. OK")]),
    attack("squatter_with_open_instances_is_refused", "SquatAll", "KelSquatAll", "KelSquatAllNew", squat="squat",
           checks=[squatter_refused]),
]
