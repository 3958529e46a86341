#!/usr/bin/env python3
"""The launcher's link with its elevated assistant under Wine, each scenario checked from outside
with Wine's `reg query` (the 32-bit view the launcher and the assistant write to), `wine
uninstaller --list` and `lnkinfo`.

  assistant_link_e2e_test.py Launcher.exe set_resource.exe link_tool.exe WINE_RUN [Test ...]

Under Wine there is no elevation prompt: the launcher counts as an administrator and starts the
assistant without "runas"; the elevation itself is not tested here.
"""
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402

BUILD = None
LINK_TOOL = None
CLASS = launcher_run.WINDOW_CLASS
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"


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


def wine_tool(*args):
    result = subprocess.run(["/usr/lib/wine/wine64"] + list(args), env=dict(BUILD.env, WINEDEBUG="-all"),
                            capture_output=True, timeout=120)
    return result.returncode, result.stdout.decode("utf-8", "replace").replace("\r", "")


def reg_values(key):
    """REG_SZ values of an HKLM key in the 32-bit view; None when the key is missing."""
    code, out = wine_tool("reg", "query", key, "/reg:32")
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


def reg_add(key, name, value):
    code, out = wine_tool("reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f", "/reg:32")
    if code != 0:
        raise RuntimeError("reg add %s %s failed: %s" % (key, name, out))


def uninstaller_list():
    return wine_tool("uninstaller", "--list")[1]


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


def unix_path(windows):
    """The prefix file of a C: path."""
    assert windows[:3].upper() == "C:\\", windows
    return os.path.join(BUILD.drive_c(), *windows[3:].split("\\"))


def user_folder(*parts):
    users = [u for u in glob.glob(os.path.join(BUILD.drive_c(), "users", "*"))
             if os.path.basename(u) != "Public" and os.path.isdir(os.path.join(u, "Desktop"))]
    return os.path.join(users[0], *parts)


def user_windows_folder(*parts):
    return "C:\\users\\%s\\%s" % (os.path.basename(user_folder()), "\\".join(parts))


def tool(*args, timeout=120):
    return BUILD.wine(LINK_TOOL, list(args), timeout=timeout)


def new_logs(folder, before, pattern="*.log"):
    return [p for p in sorted(glob.glob(os.path.join(folder, pattern))) if p not in before]


def read_logs(paths):
    text = ""
    for p in paths:
        with open(p, "rb") as f:
            text += f.read().decode("utf-8", "replace")
    return text


def run_command_line(command_line, folder, timeout=180, while_running=None):
    """Starts a command line exactly as given (link_tool run) from folder; returns the exit code
    and the text of the launcher logs it wrote there. while_running(process, log_now) acts while
    it runs, with log_now() the text of those logs so far."""
    before = set(glob.glob(os.path.join(folder, "*.log")))

    def log_now():
        return read_logs(new_logs(folder, before, "*.Launcher.exe.log"))

    # Programs it starts may outlive it: no pipe is shared with them.
    process = subprocess.Popen([BUILD.wine_run, LINK_TOOL, "run", command_line], cwd=folder, env=BUILD.env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if while_running:
            while_running(process, log_now)
        code = process.wait(timeout=timeout)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
            # The launcher itself outlives its starter: closed, so that it holds no file or
            # registry key of the cases that follow.
            program = re.match(r'"[^"]*(\\[^"\\]+\\[^"\\]+)"', command_line)
            if program:
                wait_for_end(program.group(1), timeout=30)
    return code, log_now(), ""


# A message page as the launcher's log shows it: a frame around the text.
MESSAGE_PAGE = re.compile(r"\|\s+MessageBox\s+\|\r?\n\|-+\|\r?\n(.*?)\r?\n -{38}\r?\n", re.S)


def answer_message_pages(exe_windows, shown, timeout=150):
    """While the launcher runs: each message page its log shows, once its message loop runs, is
    answered with OK as a player would (click_buttons.exe beside link_tool.exe); the pages' texts
    are appended to shown."""
    click_buttons = os.path.join(os.path.dirname(LINK_TOOL), "click_buttons.exe")

    def answer(process, log_now):
        end = time.time() + timeout
        while process.poll() is None and time.time() < end:
            log = log_now()
            texts = MESSAGE_PAGE.findall(log)
            if len(texts) > len(shown) and "Msg cycle - start" in log:
                shown.extend(texts[len(shown):])
                click = BUILD.wine(click_buttons, [CLASS, exe_windows, "12419"], timeout=90)
                if click.returncode != 0 and process.poll() is None:
                    raise AssertionError("OK of the message page %r not clicked: %s" % (shown[-1], click.stdout))
            else:
                time.sleep(0.5)
    return answer


def temp_folder():
    for candidate in (user_folder("Temp"), user_folder("AppData", "Local", "Temp")):
        if os.path.isdir(candidate):
            return candidate
    raise RuntimeError("no temporary folder in the prefix")


def no_outside_server(exe):
    """The launcher's server list names a loopback port nobody listens on: the launchers that
    the scenarios start (a renamed one, one beside an uninstall) reach no other machine."""
    url = "http://127.0.0.1:%d/" % update_server.free_port()
    launcher_run.fill_placeholders(exe, url, url + "client/")


def prepare_installation(product, folder, desktop_shortcut="x", files=None):
    """A registered standard installation of product in folder (a C: path), as the assistant's
    install leaves it: the launcher, the client, the install-folder list and the uninstall entry."""
    unix = unix_path(folder)
    shutil.rmtree(unix, ignore_errors=True)
    exe, _ = launcher_run.prepare_launcher(BUILD, unix, config_text=product.config)
    no_outside_server(exe)
    for name, data in (files or {"game.exe": b"MZ client", "data\\level.dat": b"level"}).items():
        path = os.path.join(unix, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    reg_add("HKLM\\" + product.reg_path + "\\Install", "Directory", folder)
    for name, value in (("DisplayName", product.full_name),
                        ("UninstallString", '"%s\\Launcher.exe" /uninstall "%s"' % (folder, desktop_shortcut)),
                        ("InstallLocation", folder), ("ProductKey", product.reg_path)):
        reg_add(product.entry, name, value)
    return exe


def remove_product(product):
    wine_tool("reg", "delete", product.entry, "/f", "/reg:32")
    wine_tool("reg", "delete", "HKLM\\" + product.reg_path, "/f", "/reg:32")


def desktop_link(name):
    return user_folder("Desktop", name + ".lnk")


def make_shortcut(target, link_unix):
    windows_link = "C:\\" + os.path.relpath(link_unix, BUILD.drive_c()).replace("/", "\\")
    result = tool("shortcut", target, windows_link)
    if result.returncode != 0 or not os.path.exists(link_unix):
        raise RuntimeError("shortcut %s failed: %s" % (link_unix, result.stdout))


def wait_for_end(program_part, timeout=90):
    """Waits until no launcher window of that program is left (closing it when needed)."""
    end = time.time() + timeout
    while time.time() < end:
        if tool("close", CLASS, program_part).returncode == 4:
            return True
        time.sleep(1)
    return False


class SetLongNameTest(unittest.TestCase):
    """A rename moves the installation: the assistant moves the folder and re-registers it, the
    launcher moves the shortcuts, records the action and starts the launcher of the new folder."""

    def test_installation_moves_to_its_new_folder(self):
        product = Product("Rename")
        old, new = "C:\\LinkGames\\KelOld", "C:\\LinkGames\\KelNew"
        shutil.rmtree(unix_path(new), ignore_errors=True)
        remove_product(product)
        prepare_installation(product, old)
        make_shortcut(old + "\\Launcher.exe", desktop_link(product.full_name))
        runner = unix_path("C:\\LinkRun\\Rename")
        copy, _ = launcher_run.prepare_launcher(BUILD, runner, config_text=product.config)
        line = '"C:\\LinkRun\\Rename\\Launcher.exe" /setlongname "%s" "%s" "%s" "%s" "%s" "%s" 42' % (
            old, new, product.short_name, product.full_name, product.reg_path, product.full_name)
        try:
            code, log, _ = run_command_line(line, runner)
            self.assertIn("::eLauncherCmd_SetLongName .. OK", log)
            self.assertIn('SetLongName - run launcher from: "%s\\Launcher.exe" /skiptest' % new, log)
            # The renamed launcher started; it is asked to end.
            self.assertTrue(launcher_run.wait_for(lambda: glob.glob(os.path.join(unix_path(new), "*.Launcher.exe.log")),
                                                  timeout=60), "the launcher of the new folder started")
            self.assertTrue(wait_for_end("\\KelNew\\Launcher.exe"))

            self.assertFalse(os.path.exists(unix_path(old)), "the old folder is gone")
            with open(os.path.join(unix_path(new), "data", "level.dat"), "rb") as f:
                self.assertEqual(f.read(), b"level")
            self.assertEqual(reg_values("HKLM\\" + product.reg_path + "\\Install").get("Directory"), new)
            entry = reg_values(product.entry)
            self.assertIsNotNone(entry)
            self.assertEqual(entry.get("InstallLocation"), new)
            self.assertIn("%s 0|||%s" % (product.full_name, product.full_name), uninstaller_list())
            link = desktop_link(product.full_name)
            self.assertTrue(os.path.exists(link))
            self.assertEqual(lnk_target(link).lower(), (new + "\\Launcher.exe").lower())
            for other in glob.glob(user_folder("Desktop", "*.lnk")):
                self.assertNotIn("kelold", lnk_target(other).lower(), other)
            with open(os.path.join(unix_path(new), "changes.dat"), "rb") as f:
                data = f.read()
            numbers = struct.unpack("<%dI" % (len(data) // 4), data[:len(data) // 4 * 4])
            self.assertEqual(numbers.count(42), 1, numbers)
        finally:
            remove_product(product)
            for folder in (old, new):
                shutil.rmtree(unix_path(folder), ignore_errors=True)
            for link in glob.glob(desktop_link(product.full_name)):
                os.remove(link)

    def test_new_folder_over_259_characters_is_refused(self):
        product = Product("Long")
        old = "C:\\LinkGames\\KelLong"
        new = "C:\\LinkGames\\" + "L" * 250
        remove_product(product)
        prepare_installation(product, old)
        runner = unix_path("C:\\LinkRun\\Long")
        launcher_run.prepare_launcher(BUILD, runner, config_text=product.config)
        line = '"C:\\LinkRun\\Long\\Launcher.exe" /setlongname "%s" "%s" "%s" "%s" "%s" "%s" 0' % (
            old, new, product.short_name, product.full_name, product.reg_path, product.full_name)
        shown = []
        try:
            # The player is told that it failed; OK ends the launcher.
            code, log, _ = run_command_line(
                line, runner, while_running=answer_message_pages("C:\\LinkRun\\Long\\Launcher.exe", shown))
            self.assertEqual(code, 0)
            self.assertEqual(shown, ["The installation failed."])
            self.assertIn("Launcher finished", log)
            self.assertIn("SetLongName - new folder refused: " + new, log)
            self.assertNotIn("Run Kelvash", log)
            self.assertTrue(os.path.isdir(unix_path(old)))
            self.assertEqual(reg_values(product.entry).get("InstallLocation"), old)
        finally:
            remove_product(product)
            shutil.rmtree(unix_path(old), ignore_errors=True)


class GuestShortcutsTest(unittest.TestCase):
    """A portable installation's shortcuts are the launcher's own, in the user's desktop and
    Programs menu, with the portable suffix; each further portable installation takes the next
    free number. Only a rename reaches them: a first start in a portable folder is an update of
    that folder, never an install."""

    def test_guest_renames_get_portable_names_in_turn(self):
        product = Product("Guest")
        runner = unix_path("C:\\LinkRun\\Guest")
        exe, _ = launcher_run.prepare_launcher(BUILD, runner, config_text=product.config)
        no_outside_server(exe)
        moves = [("C:\\LinkGames\\GuestA", "C:\\LinkGames\\GuestANew"),
                 ("C:\\LinkGames\\GuestB", "C:\\LinkGames\\GuestBNew")]
        # A rename makes the menu shortcuts whatever the configuration says.
        start_menu = user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu")
        programs = os.path.join(start_menu, "Programs", product.full_name)
        remove_product(product)

        def clean():
            for old, new in moves:
                shutil.rmtree(unix_path(old), ignore_errors=True)
                shutil.rmtree(unix_path(new), ignore_errors=True)
            for link in glob.glob(desktop_link(product.full_name + " Portable*")) + glob.glob(
                    os.path.join(start_menu, product.full_name + " Portable*.lnk")):
                os.remove(link)
            shutil.rmtree(programs, ignore_errors=True)

        clean()
        try:
            for old, new in moves:
                os.makedirs(unix_path(old))
                shutil.copyfile(exe, os.path.join(unix_path(old), "Launcher.exe"))
                open(os.path.join(unix_path(old), "guest.dat"), "wb").close()
                line = '"C:\\LinkRun\\Guest\\Launcher.exe" /setlongname "%s" "%s" "%s" "%s" "%s" "%s" 0' % (
                    old, new, product.short_name, product.full_name, product.reg_path, product.full_name)
                code, log, _ = run_command_line(line, runner)
                self.assertEqual(code, 0, log)
                self.assertIn("::eLauncherCmd_SetLongName .. OK", log)
                # The renamed launcher started; it is asked to end.
                self.assertTrue(wait_for_end(new[new.rindex("\\"):] + "\\Launcher.exe"))
            for (old, new), name in zip(moves, ("Portable", "Portable (2)")):
                name = "%s %s" % (product.full_name, name)
                launcher = new + "\\Launcher.exe"
                for link in (desktop_link(name), os.path.join(start_menu, name + ".lnk"),
                             os.path.join(programs, name + ".lnk")):
                    self.assertTrue(os.path.exists(link), link)
                    self.assertEqual(lnk_target(link).lower(), launcher.lower(), link)
                uninstall = os.path.join(programs, "Uninstall %s.lnk" % name)
                self.assertEqual(lnk_target(uninstall).lower(), launcher.lower())
                self.assertEqual(lnk_arguments(uninstall),
                                 '/uninstall "%s"' % user_windows_folder("Desktop", name + ".lnk"))
            # Nothing of a standard installation: no registration, no uninstall entry.
            self.assertIsNone(reg_values("HKLM\\" + product.reg_path + "\\Install"))
            self.assertNotIn(product.full_name, uninstaller_list())
        finally:
            clean()
            remove_product(product)


class UninstallThroughCopyTest(unittest.TestCase):
    """"/uninstall" copies the launcher to a temporary program, which uninstalls through the
    assistant. Files beside and above the installation, and a folder reached through a link
    planted inside it, stay. Forged assistant messages sent while the command runs are refused."""

    def test_uninstall_from_the_temporary_copy(self):
        product = Product("Uninstall")
        parent = "C:\\LinkGames\\Un"
        folder = parent + "\\KelUn"
        remove_product(product)
        shutil.rmtree(unix_path(parent), ignore_errors=True)
        windows_link = user_windows_folder("Desktop", product.full_name + ".lnk")
        exe = prepare_installation(product, folder, windows_link)
        beside = os.path.join(unix_path(parent), "beside.txt")
        above = os.path.join(unix_path("C:\\LinkGames"), "above-uninstall.txt")
        victim = unix_path("C:\\LinkGames\\UnVictim")
        os.makedirs(victim, exist_ok=True)
        for path in (beside, above, os.path.join(victim, "keep.txt")):
            with open(path, "w") as f:
                f.write("keep")
        os.symlink(victim, os.path.join(unix_path(folder), "planted"))
        link = desktop_link(product.full_name)
        make_shortcut(folder + "\\Launcher.exe", link)
        temp = temp_folder()
        before = set(glob.glob(os.path.join(temp, "*.log")))
        other = None
        try:
            line = '"%s\\Launcher.exe" /uninstall "%s"' % (folder, windows_link)
            code, log, _ = run_command_line(line, unix_path(folder))
            self.assertEqual(code, 0)
            self.assertIn("Temporary uninstaller successfully started", log)
            self.assertIn('/u "%s"' % folder, log)
            # The copy shows its uninstall page; the player's click, with forged assistant
            # messages right behind it.
            copy = re.search(r'temporary uninstaller: "[^"]*(\\UNS[0-9a-fA-F]+\.exe)"', log)
            self.assertIsNotNone(copy, log)
            # Another launcher of the installation runs while the player looks at the page.
            logs = set(glob.glob(os.path.join(unix_path(folder), "*.log")))
            other = subprocess.Popen([BUILD.wine_run, exe], cwd=unix_path(folder), env=BUILD.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.assertTrue(launcher_run.wait_for(
                lambda: "Msg cycle - start" in read_logs(new_logs(unix_path(folder), logs)), timeout=90))
            click = tool("click-forge", CLASS, copy.group(1), "12399", "3")
            self.assertEqual(click.returncode, 0, click.stdout)
            self.assertTrue(launcher_run.wait_for(
                lambda: "eWindowsMessage_KelvashWorkResult::eLauncherCmd_Uninstall" in read_logs(new_logs(temp, before)),
                timeout=180))
            self.assertTrue(wait_for_end(copy.group(1)))
            copy_log = read_logs(new_logs(temp, before))
            self.assertIn("Process Uninstall Started in Standard mode", copy_log)
            self.assertIn("eWindowsMessage_KelvashInitResult refused", copy_log)
            self.assertIn("eWindowsMessage_KelvashWorkResult refused (result 9 is not the one Kelvash ended with)",
                          copy_log)
            self.assertIn("::eLauncherCmd_Uninstall .. OK", copy_log)
            # It was shown and ended before anything was removed.
            self.assertIsNotNone(other.poll(), "the other launcher of the installation still runs")

            self.assertIsNone(reg_values(product.entry))
            self.assertNotIn("%s 0|||" % product.full_name, uninstaller_list())
            listed = reg_values("HKLM\\" + product.reg_path + "\\Install") or {}
            self.assertNotIn(folder.lower(), [v.lower() for v in listed.values()])
            self.assertFalse(os.path.exists(link))
            # Wine cannot delete a Unix symbolic link; everything else in the folder is gone.
            left = os.listdir(unix_path(folder)) if os.path.exists(unix_path(folder)) else []
            self.assertIn(left, ([], ["planted"]))
            for path in (beside, above, os.path.join(victim, "keep.txt")):
                self.assertTrue(os.path.exists(path), path)
        finally:
            if other and other.poll() is None:
                wait_for_end("\\KelUn\\Launcher.exe", timeout=30)
                other.kill()
                other.wait()
            remove_product(product)
            shutil.rmtree(unix_path(parent), ignore_errors=True)
            shutil.rmtree(victim, ignore_errors=True)
            if os.path.exists(above):
                os.remove(above)
            if os.path.exists(link):
                os.remove(link)


class AttackTest(unittest.TestCase):
    """A process that holds the assistant's pipe name first, and a command naming a folder that is
    no registered installation: each refused with its log line, and the launcher ends cleanly."""

    def run_rename(self, product, old, new, squat_mode):
        remove_product(product)
        unix_old = unix_path(old)
        shutil.rmtree(unix_old, ignore_errors=True)
        launcher_run.prepare_launcher(BUILD, unix_old, config_text=product.config)
        runner = unix_path("C:\\LinkRun\\" + product.tag)
        launcher_run.prepare_launcher(BUILD, runner, config_text=product.config)
        squat = None
        if squat_mode:
            squat = subprocess.Popen([BUILD.wine_run, LINK_TOOL, squat_mode, "launcher_Kelvash.exe", "90"],
                                     env=BUILD.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            if squat:
                self.assertIn("holding", squat.stdout.readline())
            line = '"%s\\Launcher.exe" /setlongname "%s" "%s" "%s" "%s" "%s" "%s" 0' % (
                "C:\\LinkRun\\" + product.tag, old, new, product.short_name, product.full_name,
                product.reg_path, product.full_name)
            # The refused rename ends on a message page; its OK ends the launcher.
            exe_windows = "C:\\LinkRun\\" + product.tag + "\\Launcher.exe"
            shown = []
            code, log, _ = run_command_line(line, runner, while_running=answer_message_pages(exe_windows, shown))
            self.assertEqual(code, 0)
            # Refused by the assistant: the installation failed; the assistant's pipe refused:
            # the helper program stopped.
            refused_pipe = "::eLauncherCmd_Init .. error: CntOpenPipe" in log
            self.assertEqual(shown, ["The helper program stopped unexpectedly." if refused_pipe
                                     else "The installation failed."], log)
            self.assertIn("Launcher finished", log)
            self.assertTrue(os.path.isdir(unix_old))
            self.assertFalse(os.path.exists(unix_path(new)))
            return log
        finally:
            if squat:
                squat.kill()
                squat.wait()
                squat.stdout.close()
            shutil.rmtree(unix_old, ignore_errors=True)

    def test_unregistered_folder_is_refused_by_the_assistant(self):
        log = self.run_rename(Product("Unreg"), "C:\\LinkGames\\KelUnreg", "C:\\LinkGames\\KelUnregNew", None)
        self.assertIn("::eLauncherCmd_SetLongName .. error: RefusedTarget", log)

    def test_squatted_pipe_name_is_left_for_a_new_one(self):
        # The squatter's pipe takes one instance: the launcher's pipe of that name cannot be made,
        # and the program is renamed for a pipe of its own; the command goes on (and is refused,
        # as its folder is no installation).
        log = self.run_rename(Product("Squat"), "C:\\LinkGames\\KelSquat", "C:\\LinkGames\\KelSquatNew",
                              "squat-one")
        self.assertIn("Pipe name: \\\\.\\pipe\\launcher_Kelvash.exe create .. Fail", log)
        self.assertRegex(log, r"Pipe name: \\\\\.\\pipe\\launcher_Kel[0-9A-F]{4}\.exe create \.\. OK")
        self.assertIn("::eLauncherCmd_SetLongName .. error: RefusedTarget", log)

    def test_squatter_with_open_instances_is_refused(self):
        # A squatter that allows more instances: Windows refuses the launcher's first-instance
        # pipe; Wine makes it anyway, and the assistant then finds the squatter's pipe, whose
        # server does not own the launcher window, and refuses to connect.
        log = self.run_rename(Product("SquatAll"), "C:\\LinkGames\\KelSquatAll",
                              "C:\\LinkGames\\KelSquatAllNew", "squat")
        self.assertTrue("launcher_Kelvash.exe create .. Fail" in log or
                        "::eLauncherCmd_Init .. error: CntOpenPipe, GetLastError() = 5" in log, log)


if __name__ == "__main__":
    launcher, set_resource, LINK_TOOL, wine_run = sys.argv[1:5]
    LINK_TOOL = os.path.abspath(LINK_TOOL)
    BUILD = launcher_run.Build(launcher, set_resource, set_resource, set_resource, wine_run)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
