"""A standard installation made from start to end: the single-page skin's "/auto" install through
the elevated assistant against the local update server. Checked from outside: `wine reg query`
in the 32-bit view, `wine uninstaller --list`, lnkinfo, and the installed files against the
served build (size and zlib CRC-32).

Under Wine there is no elevation prompt: the launcher counts as an administrator and starts the
assistant without asking."""
import glob
import os
import re
import shutil
import subprocess
import zlib

import launcher_run
import wine_tools
from e2e_api import (AnswerMessage, Call, Click, Close, Expect, Fault, Scenario, Screenshot, WaitLog, WaitMessage,
                     message_text, theme_config)

UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
MESSAGE_PAGE = "|              MessageBox              |"
# The sample build's packs an install downloads: full ones, the chosen extra application and the
# internal one (the add-on and the increment are not part of a first install).
INSTALLED_PACKS = ("client.zip", "data.rar", "tools.zip", "extras.zip")


class Product:
    """The sample configuration renamed, so that no other test shares its keys or shortcuts, and
    with the single-page skin only."""

    def __init__(self, tag):
        self.reg_path = "SOFTWARE\\Kelvash Games\\Life%s" % tag
        self.full_name = "Kelvash Life %s" % tag
        self.entry = "%s\\%s 0" % (UNINSTALL_KEY, self.full_name)
        text = launcher_run.sample_config().decode("utf-8")
        for old, new in (("Software\\Kelvash Games\\Kelvash Launcher", self.reg_path),
                         ("<shortName>kelvash</shortName>", "<shortName>life%s</shortName>" % tag.lower()),
                         ("Kelvash Online</fullName>", self.full_name + "</fullName>"),
                         ("Kelvash Online</iconName>", self.full_name + "</iconName>"),
                         ('<theme name="Default" path="default"/>', "")):
            assert old in text, old
            text = text.replace(old, new)
        self.config = text.encode("utf-8")


def wine_tool(ctx, *args):
    return ctx.build.wine_tool(*args)


def reg_value(ctx, key, name):
    """A value as the launcher and its assistant read it (their registry view); None when missing."""
    return ctx.build.reg_value(key, name)


def lnk(path):
    """Local path and arguments of a shortcut, as lnkinfo reads them."""
    out = subprocess.run(["lnkinfo", path], capture_output=True).stdout.decode("utf-8", "replace")
    target = re.search(r"^\s*Local path\s*: (.*)$", out, re.M)
    arguments = re.search(r"^\s*Command line arguments\s*: (.*)$", out, re.M)
    return (target.group(1).strip() if target else "", arguments.group(1).strip() if arguments else "")


def user_folder(ctx, *parts):
    users = [u for u in glob.glob(os.path.join(ctx.build.drive_c(), "users", "*"))
             if os.path.basename(u) != "Public" and os.path.isdir(os.path.join(u, "Desktop"))]
    return os.path.join(users[0], *parts)


def common_programs(ctx, *parts):
    return os.path.join(ctx.build.drive_c(), "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", *parts)


def remove_installation(ctx, product, folder=None):
    ctx.build.reg("delete", product.entry, "/f")
    ctx.build.reg("delete", "HKLM\\" + product.reg_path, "/f")
    for pattern in (user_folder(ctx, "Desktop", product.full_name + "*.lnk"),
                    user_folder(ctx, "Desktop", "Replay viewer.lnk")):
        for path in glob.glob(pattern):
            os.remove(path)
    shutil.rmtree(common_programs(ctx, product.full_name), ignore_errors=True)
    for name in ("Program Files (x86)", "Program Files"):
        shutil.rmtree(os.path.join(ctx.build.drive_c(), name, product.full_name), ignore_errors=True)


def launcher_moved_away(ctx):
    """The running launcher's program file is renamed: it cannot be copied from where it runs."""
    os.rename(ctx.exe, ctx.exe + ".moved")


class NoEarlierInstallation(Fault):
    """What an earlier, failed run of the scenario may have left is removed before the start."""

    def __init__(self, product):
        self.product = product

    def prepare(self, ctx):
        remove_installation(ctx, self.product)


def installed_folder(ctx):
    found = re.search(r"  chInstallFolder = (.*)", ctx.run.log)
    ctx.test.assertIsNotNone(found, "the install folder sent to the assistant")
    return found.group(1).strip()


def unix_path(ctx, windows):
    ctx.test.assertEqual(windows[:3].upper(), "C:\\", windows)
    return os.path.join(ctx.build.drive_c(), *windows[3:].split("\\"))


def the_32bit_view_holds_it(ctx, product, folder):
    """A 32-bit launcher on 64-bit Windows installs to "C:\\Program Files (x86)", and its
    assistant's machine keys are in the 32-bit registry view, which the 64-bit view shows under
    WOW6432Node and nowhere else (`reg /reg:64` reads them as a 64-bit program would)."""
    if wine_tools.is_64bit(ctx.build.launcher) or not os.path.isdir(os.path.join(ctx.build.drive_c(), "windows",
                                                                                  "syswow64")):
        return
    t = ctx.test
    t.assertTrue(folder.startswith("C:\\Program Files (x86)\\"), folder)
    below_software = product.reg_path.split("\\", 1)[1]
    code, out = wine_tools.wine_tool(ctx.build.launcher, ctx.build.env, "reg", "query",
                                     "HKLM\\SOFTWARE\\WOW6432Node\\%s\\Install" % below_software, "/v", "Directory",
                                     "/reg:64")
    t.assertEqual(code, 0, out)
    t.assertIn(folder, out)
    code, out = wine_tools.wine_tool(ctx.build.launcher, ctx.build.env, "reg", "query", "HKLM\\" + product.reg_path,
                                     "/reg:64")
    t.assertNotEqual(code, 0, "the product key is in the 64-bit view too:\n" + out)


def installation_is_whole(product):
    def check(ctx):
        t = ctx.test
        folder = installed_folder(ctx)
        # The default place: the program files folder the launcher sees (on 64-bit Windows the
        # 32-bit launcher's is "Program Files (x86)"), named after the product.
        t.assertEqual(folder, ctx.build.program_files() + "\\" + product.full_name)
        launcher = folder + "\\Launcher.exe"
        desktop_link = user_folder(ctx, "Desktop", product.full_name + ".lnk")
        t.assertEqual(reg_value(ctx, "HKLM\\" + product.reg_path + "\\Install", "Directory"), folder)
        t.assertEqual(reg_value(ctx, product.entry, "InstallLocation"), folder)
        t.assertEqual(reg_value(ctx, product.entry, "DisplayName"), product.full_name)
        windows_desktop = "C:\\users\\%s\\Desktop" % os.path.basename(user_folder(ctx))
        t.assertEqual(reg_value(ctx, product.entry, "UninstallString"),
                      '"%s" /uninstall "%s\\%s.lnk"' % (launcher, windows_desktop, product.full_name))
        t.assertIn("%s 0|||%s" % (product.full_name, product.full_name), wine_tool(ctx, "uninstaller", "--list")[1])
        the_32bit_view_holds_it(ctx, product, folder)

        # The desktop shortcuts are the launcher's, the menu ones the assistant's.
        for path, target in ((desktop_link, launcher),
                             (user_folder(ctx, "Desktop", "Replay viewer.lnk"), folder + "\\extras\\viewer.exe"),
                             (common_programs(ctx, product.full_name, product.full_name + ".lnk"), launcher),
                             (common_programs(ctx, product.full_name, "Replay viewer.lnk"),
                              folder + "\\extras\\viewer.exe")):
            t.assertTrue(os.path.exists(path), path)
            t.assertEqual(lnk(path)[0].lower(), target.lower(), path)

        # The running launcher copied itself in; the client files are the served build's.
        with open(ctx.exe, "rb") as a, open(unix_path(ctx, launcher), "rb") as b:
            t.assertTrue(a.read() == b.read(), "the installed launcher differs from the one that ran")
        for pack in INSTALLED_PACKS:
            for name, facts in ctx.server.build["packs"][pack]["files"].items():
                with open(unix_path(ctx, folder + "\\" + name), "rb") as f:
                    data = f.read()
                t.assertEqual((len(data), zlib.crc32(data)), (facts["size"], facts["crc"]), name)
        t.assertFalse(os.path.exists(unix_path(ctx, folder + "\\addon\\maps.dat")))
        remove_installation(ctx, product)
    return check


def result_list(ctx):
    """The lines of the result page's list (link_tool reads them from the window)."""
    root = os.path.dirname(ctx.build.launcher)
    while root != "/" and not os.path.exists(os.path.join(root, "CMakeCache.txt")):
        root = os.path.dirname(root)
    out = ctx.build.wine(os.path.join(root, "tests", "e2e", "link_tool.exe"),
                         ["list", launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, ctx.exe), "12408"],
                         timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout)
    ctx.extra["result_list"] = [line[6:] for line in out.stdout.splitlines() if line.startswith("line: ")]


def result_list_is(lines):
    def check(ctx):
        ctx.test.assertEqual(ctx.extra["result_list"], lines)
    return check


AUTO = Product("Auto")
COPY = Product("Copy")
# The launcher's copy in the install folder gets a name no file can have.
RECORD = Product("Record")
MESSAGE_OK = 12419
INSTALL_BUTTON = 12354
UNINSTALL_BUTTON = 12399
# The single-page main page's install choices: browse, install, cancel, terms box, details, folder.
INSTALL_CONTROLS = (12353, 12354, 12352, 12355, 12356, 12365)
MESSAGE_LIST, ERROR_LIST, ERROR_SPRITE = 12404, 12405, 12406


def controls(ctx, click, ids):
    """What the player meets in these controls of the launcher's window, right after a click on
    the button `click` (0: none): {id: {"visible": 0/1, "enabled": 0/1, "class": window class}}
    (link_tool)."""
    out = ctx.build.wine(ctx.build.program("link_tool"),
                         ["controls", launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, ctx.exe),
                          str(click)] + [str(i) for i in ids], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    found = {}
    for line in out.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[0] == "control" and "missing" not in parts:
            found[int(parts[1])] = {parts[i]: parts[i + 1] if parts[i] == "class" else int(parts[i + 1])
                                    for i in range(2, len(parts) - 1, 2)}
    return found


def uninstall_shows_no_install_choices(ctx):
    # The uninstall button starts the assistant; its progress shows on the main page, where no
    # install choice is offered.
    found = controls(ctx, UNINSTALL_BUTTON, INSTALL_CONTROLS)
    ctx.test.assertEqual(sorted(found), sorted(INSTALL_CONTROLS), found)
    for control in INSTALL_CONTROLS:
        ctx.test.assertEqual(found[control]["visible"], 0, (control, found))


def error_list_shown(ctx):
    found = controls(ctx, 0, (ERROR_LIST, ERROR_SPRITE, MESSAGE_LIST))
    ctx.test.assertEqual(found[ERROR_LIST]["visible"], 1, found)
    ctx.test.assertEqual(found[ERROR_SPRITE]["visible"], 1, found)
    ctx.test.assertEqual(found[MESSAGE_LIST]["visible"], 0, found)


def installation_removed(product):
    def check(ctx):
        remove_installation(ctx, product)
    return check

SCENARIOS = [
    # The install button is pressed by the launcher itself; after the download it starts the game
    # client, which the sample build does not carry: the player closes that message page.
    Scenario(
        name="install_auto_single_page", args=["/auto"], config=AUTO.config, serve="client/",
        faults=[NoEarlierInstallation(AUTO)], timeout=240, route32=True,
        steps=[WaitLog("RunClient()", timeout=200), WaitLog(MESSAGE_PAGE), Click((12419,))],
        expect=Expect(log=["Launcher run mode: rmInstall", "ID_SINGLEPAGEINSTALL_BTN_INSTALL", "--- Start Install ---",
                           "Run Kelvash .. OK", "::eLauncherCmd_Install .. OK", "Finish unpack thread .. OK",
                           "RunClient()", MESSAGE_PAGE, "Deleting Kelvash from temp", "Launcher finished"],
                      log_count={MESSAGE_PAGE: 1},
                      checks=[installation_is_whole(AUTO)])),
    # The running launcher cannot copy itself into the install folder (its program file was
    # renamed while it ran): the system's reason shows on the message page with its error list;
    # the player takes OK and leaves.
    Scenario(
        name="install_launcher_copy_refused_shows_the_system_error", args=["/auto"], config=COPY.config,
        serve="client/", faults=[NoEarlierInstallation(COPY)], timeout=240,
        steps=[WaitLog("Run Kelvash .. OK"), Call(launcher_moved_away), WaitMessage(), Call(error_list_shown),
               Click((MESSAGE_OK,)), Close()],
        expect=Expect(log=["Launcher run mode: rmInstall", "eLauncherCmd_Install .. OK", "eLauncherCmd_Install .. OK",
                           MESSAGE_PAGE, "Launcher finished"],
                      log_not=["Finish unpack thread"], log_count={MESSAGE_PAGE: 1},
                      checks=[installation_removed(COPY)])),
    # The assistant's command record cannot be filled (the test build finds no user name): string
    # 108. The assistant is let go, so the player's second try unpacks and starts it again and
    # meets the same message, not a failed start.
    Scenario(
        name="install_assistant_released_after_its_record_failed", args=["/auto"], config=RECORD.config,
        serve="client/", faults=[NoEarlierInstallation(RECORD)], timeout=240, test_seams=True,
        env={"LAUNCHER_TEST_NO_USER_NAME": "1"},
        steps=[AnswerMessage(message_text(108)), Click((INSTALL_BUTTON,)), AnswerMessage(message_text(108)),
               Close()],
        expect=Expect(log=["Launcher run mode: rmInstall", "Unpacking Kelvash to temp .. OK", "Run Kelvash .. OK",
                           "FillDataForAssistant() - can't get user name", "Unpacking Kelvash to temp .. OK",
                           "Run Kelvash .. OK", "FillDataForAssistant() - can't get user name", "Launcher finished"],
                      messages=[message_text(108), message_text(108)],
                      checks=[installation_removed(RECORD)])),
    # A standard uninstall with the single-page skin: the assistant's progress shows on the main
    # page without its install choices.
    Scenario(
        name="uninstall_single_page_offers_no_install_choices", args=["/u", "C:\\nowhere"],
        config=theme_config(remove='<theme name="Default" path="default"/>'),
        steps=[WaitLog("Msg cycle - start"), Call(uninstall_shows_no_install_choices),
               WaitLog("OnUserMessage: eWindowsMessage_KelvashWorkResult"), Close()],
        expect=Expect(log=["Launcher run mode: rmUninstaller", "Process Uninstall Started in Standard mode",
                           "Run Kelvash .. OK", "Launcher finished"])),
    # A portable uninstall whose folder is gone: the player confirms, and the result page lists
    # that the game could not be removed completely, and nothing else. (Wine quotes the shortcut
    # argument, which has a blank, as the temporary uninstaller's command line does.)
    Scenario(
        name="guest_uninstall_of_a_missing_folder", args=["/ug", "C:\\My Games\\Game.lnk", "C:\\nowhere"],
        steps=[WaitLog("Msg cycle - start"), Click((12399,)), WaitLog("Process Uninstall Finished"),
               Call(result_list), Screenshot("result_page", min_colours=50), Close()],
        expect=Expect(log=["Process Uninstall Started in Guest mode", "Install Folder: C:\\nowhere",
                           "uninstall list: The game could not be removed completely.", "Process Uninstall Finished",
                           "Launcher finished"],
                      checks=[result_list_is(["The game could not be removed completely."])])),
]
