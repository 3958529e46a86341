"""Work steps of the controller seen from the player's side: what the window's controls show
(read with control_texts.exe), which files the run leaves, and that every run ends.

- A start by the running game client ("/runByClient") works in the notification area and ends
  through the balloon, whether silentDownload is on or off.
- Nothing to fetch with silentDownload on: the build's actions are applied all the same.
- The assistant's progress page of a portable uninstall follows the uninstaller.
- The single-page skin keeps its main page, with the bar, while the files download.
- A chosen extra application is started once its pack was downloaded and unpacked.
- The universal C runtime missing (Windows 7 without it; the test build is told so): Yes and No with the update's link; Yes
  fetches the update package and hands it to the assistant, No goes on to the terms. Without a
  known package (Windows Vista): OK, and the run goes on. With our stand-in in the place of the
  system's update installer: the assistant finds the package and has it installed from its
  administrators-only copy; an installed update goes on to the terms, a refused one ends on its
  message. The launcher's exit while the installer still works deletes the assistant's folder;
  the exit forged by another program changes nothing.
- In the single-page skin, Escape and the notification-area menu's items forged by another
  program change nothing; Escape at the window ends the run.
- A first install into a folder chosen in the folder dialog, while the default folder already
  holds the build: the whole build arrives in the chosen folder and the client starts there."""
import os
import glob
import re
import shutil
import sys
import threading

from e2e_api import (Call, Click, Close, Expect, Fault, FolderFile, Request, Scenario, SlowDown, WaitLog, click,
                     message_text, theme_config, wait_controls)

import launcher_run
import update_server

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_start import (PLACEHOLDERS, SCRIPT_ENV, BuildWithClient, ClientScript, InstalledBuild,  # noqa: E402
                          end_client, installed, standin_program)
from install_life import NoEarlierInstallation, Product  # noqa: E402
from run_modes import (AGREE, LAUNCH, NEXT_EXTAPP, NEXT_FOLDER, NEXT_SHORTCUTS, FreshProduct,  # noqa: E402
                       PortableInstallation, StandInClient, cleaned_up, client_lives_briefly, client_started,
                       copy_log, every_file_installed, files_left, full_name, install_folder, product_config,
                       temporary_copy)
from tray import DAMAGED, RunningClient, balloon_clicked  # noqa: E402
from assistant_link import temp_folder  # noqa: E402

SILENT_OFF = ('<silentDownload value="1"/>', '<silentDownload value="0"/>')
EXT_APP_CHECK, EXT_APPS_NEXT = 12389, 12384
UNINSTALL_BUTTON = 12399
ASSISTANT_HEADLINE, ASSISTANT_TEXT = 12433, 12411
SINGLE_BAR, SINGLE_TEXT, RESULT_LIST = 12363, 12364, 12408


# ---- "/runByClient": the notification area, then the balloon ends the run


def run_by_client(name, config):
    # The client that started the launcher has ended; music.ogg is damaged, so data.rar is fetched.
    return Scenario(
        name=name, guest=True, serve="client/", env=SCRIPT_ENV, args=["/runByClient"], config=config,
        faults=installed(["life=90"]) + [PLACEHOLDERS, FolderFile("data\\music.ogg", DAMAGED)],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Click((EXT_APP_CHECK, EXT_APPS_NEXT)),
               WaitLog("ShowTrayBalloon(true);", 90), Call(balloon_clicked)],
        expect=Expect(log=["SetSilentDownload(true);", "ShowTrayIcon(true);", "processStartDownload();",
                           "CDownloader::DownloadUpdate: /client/data.rar", "Exit .. silentDownload_finish",
                           "ShowTrayBalloon(true);", "WM_BALLOONCLICK or WM_BALLOONCLOSE - exit", "Launcher finished"],
                      log_not=["RunClient()"], files={"silent.dat": True}))


# ---- nothing to fetch: the build's actions


OLD_README = b"readme of an older build\r\n"




def readme_renamed(ctx):
    ctx.test.assertFalse(os.path.exists(ctx.path("old_readme.txt")), "old_readme.txt stays")
    with open(ctx.path("readme_old.txt"), "rb") as f:
        ctx.test.assertEqual(f.read(), OLD_README)


# ---- the assistant's progress page of a portable uninstall


def uninstall_progress_followed(ctx):
    # The portable launcher's log lies in the folder that goes: kept before the player confirms.
    ctx.extra["first log"] = ctx.log_now()
    copy = temporary_copy(ctx)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "Msg cycle - start" in copy_log(ctx), 90), copy_log(ctx))
    out = ctx.build.wine(ctx.build.program("click_buttons"), [launcher_run.WINDOW_CLASS, copy[2:], str(UNINSTALL_BUTTON)],
                         timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: not os.path.exists(ctx.folder), 90), files_left(ctx))
    out = ctx.build.wine(ctx.build.program("control_texts"),
                         [launcher_run.WINDOW_CLASS, copy[2:], str(ASSISTANT_HEADLINE), str(ASSISTANT_TEXT)], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    lines = dict(line.rstrip("\r").split(" ", 1) for line in out.stdout.splitlines() if " " in line)
    # The page's headline, and the uninstaller's last report on it (0 only at its start).
    ctx.test.assertRegex(lines.get(str(ASSISTANT_HEADLINE), ""), r" Your installation$", out.stdout)
    ctx.test.assertRegex(lines.get(str(ASSISTANT_TEXT), ""), r" Completed: [1-9][0-9]{0,2}%$", out.stdout)
    out = ctx.build.wine(ctx.build.forge_messages, [launcher_run.WINDOW_CLASS, copy[2:], "close"], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "Launcher finished" in copy_log(ctx), 60), copy_log(ctx))


# ---- the single-page download page


def main_page_during_the_download(ctx):
    seen = wait_controls(ctx, {SINGLE_BAR: (True, None), RESULT_LIST: (False, None), SINGLE_TEXT: (True, None)},
                         timeout=60)
    ctx.test.assertRegex(seen[SINGLE_TEXT][1], r"^(Downloading game files\.\.\.|Downloaded \d+ KB of \d+ KB)$")


def forged_escape_and_menu_items_change_nothing(ctx):
    out = launcher_run.forge(ctx.build, ctx.exe, close=False)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "eWindowsMessage_ShowLauncher refused" in ctx.log_now(), 60),
                        ctx.log_now())
    for line in ("Exit .. silentDownload", "PostQuitMessage(0)"):
        ctx.test.assertNotIn(line, ctx.log_now())


def escape_at_the_window(ctx):
    # WM_KEYDOWN of Escape (repeat count 1, scan code 1) at the wizard window.
    out = ctx.build.wine(ctx.build.forge_messages,
                         [launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, ctx.exe),
                          "post", "0x100", "0x1B", "0x00010001"], timeout=90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


class PageProduct(Fault):
    """A product of its own, removed before and after the run."""

    def prepare(self, ctx):
        NoEarlierInstallation(PAGE).prepare(ctx)

    def stop(self, ctx):
        NoEarlierInstallation(PAGE).prepare(ctx)


PAGE = Product("Page")


# ---- a chosen extra application starts


class BuildWithRealExtApp(BuildWithClient):
    """The sample build whose extra application (tools\\editor.exe) is a real program: the
    resource tool of the tests, which ends at once when given "-welcome"."""

    def prepare(self, ctx):
        ctx.server.build = update_server.make_build(ctx.server.folder, ctx.exe, client_program=standin_program(ctx),
                                                    ext_program=ctx.build.set_resource)


def ext_app_started(ctx):
    log = ctx.run.log
    at = log.find("--- Run external applications ---")
    ctx.test.assertGreaterEqual(at, 0, log)
    found = re.search(r"  Run ext file: [^\r\n]*tools\\editor\.exe\r?\n(   \.\. [^\r\n]*)", log[at:])
    ctx.test.assertIsNotNone(found, log[at:at + 2000])
    ctx.test.assertEqual(found.group(1), "   .. ok")


# ---- the universal C runtime missing


MBOX_YES, MBOX_NO, MBOX_OK, MBOX_LINK = 12417, 12418, 12419, 12423
TERMS_AGREE = 12348
# The test build is told that the runtime's first library is missing, as on a Windows 7 without
# the update (Wine's own system libraries need the runtime, so it cannot be taken away).
NO_RUNTIME = {"LAUNCHER_TEST_MISSING_LIBRARY": "api-ms-win-crt-runtime-l1-1-0.dll"}
KB_TAGS = ("kbUrlWorkstation", "kbUrlServer")
KB_PACKAGE = "Windows6.1-KB2999226-x64.msu"
KB_BYTES = b"stand-in system update package\r\n" * 64


class OlderWindows(Fault):
    """The launcher copy (by its file name, in the scenario's own prefix) runs as on an older
    Windows ("win7", "vista")."""

    def __init__(self, version):
        self.version = version

    def key(self, ctx):
        return "HKCU\\Software\\Wine\\AppDefaults\\" + os.path.basename(ctx.exe)

    def prepare(self, ctx):
        code, out = ctx.build.reg("add", self.key(ctx), "/v", "Version", "/d", self.version, "/f")
        ctx.test.assertEqual(code, 0, out)

    def stop(self, ctx):
        ctx.build.reg("delete", self.key(ctx), "/f")


class UpdatePackageServed(Fault):
    """The local server serves the system update package (`package`, its bytes) under /kb/, and
    the launcher's configuration names it there (its port is known only once the server runs)."""

    def __init__(self, package=KB_BYTES):
        self.package = package

    def prepare(self, ctx):
        folder = os.path.join(ctx.server.folder, "www", "kb")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, KB_PACKAGE), "wb") as f:
            f.write(self.package)
        ctx.extra["package"] = self.package

    def start(self, ctx):
        # Wine's "win7" reports a server edition: both addresses name the local server.
        config = launcher_run.sample_config()
        for tag in KB_TAGS:
            old = ("<%s>https://update.kelvash.example/kb/</%s>" % (tag, tag)).encode()
            ctx.test.assertIn(old, config)
            config = config.replace(old, ("<%s>%skb/</%s>" % (tag, ctx.url, tag)).encode())
        ctx.exe, ctx.config = launcher_run.prepare_launcher(ctx.build, ctx.folder, config_text=config,
                                                            name=ctx.scenario.exe_name, test_seams=True)


SYSTEM_FOLDER = "C:\\windows\\system32"
# On 64-bit Windows a 32-bit program that names the system folder is sent here instead; the
# system's update installer is the one of the system folder itself, for every build.
WOW64_FOLDER = "C:\\windows\\syswow64"
INSTALLER_LOG = SYSTEM_FOLDER + "\\update_installer_standin.log"


class StandInUpdateInstaller(Fault):
    """The prefix's system update installer is our stand-in: it notes each package it is given
    in update_installer_standin.log beside itself and ends as the package's first bytes say
    ("exit=<n>"; "hold=<ms>" keeps it at work that long, then 0). The 32-bit system folder's
    installer, where the prefix has one, is a stand-in too, whose log must stay empty."""

    def prepare(self, ctx):
        for folder in (SYSTEM_FOLDER, WOW64_FOLDER):
            path = ctx.path(folder + "\\wusa.exe")
            if folder == WOW64_FOLDER and not os.path.isdir(os.path.dirname(path)):
                continue
            # The prefix shares Wine's file with the build's prefix as a link: replaced, not written.
            if os.path.lexists(path):
                os.remove(path)
            shutil.copyfile(ctx.build.program("update_installer_standin"), path)
        # Wine prefers its own program of that name unless told otherwise.
        code, out = ctx.build.reg("add", "HKCU\\Software\\Wine\\DllOverrides", "/v", "wusa.exe", "/d", "native",
                                  "/f")
        ctx.test.assertEqual(code, 0, out)


def installer_log(ctx, log=INSTALLER_LOG):
    path = ctx.path(log)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


def installer_ran_the_copy(ctx):
    # Once, on the assistant's copy in its administrators-only folder, not on the user's file.
    ctx.test.assertEqual(installer_log(ctx, WOW64_FOLDER + "\\update_installer_standin.log"), [],
                         "the 32-bit system folder's installer was started")
    lines = installer_log(ctx)
    ctx.test.assertEqual(len(lines), 1, lines)
    ctx.test.assertRegex(lines[0], r"^C:\\windows\\Temp\\KelvashUpdate[0-9a-f]+\\KB2999226\.msu$")


def installer_started(ctx):
    ctx.test.assertTrue(launcher_run.wait_for(lambda: installer_log(ctx), 90),
                        "the update installer never started:\n" + ctx.log_now())


DOWNLOAD_TEXT, DOWNLOAD_BAR = 12410, 12412


def download_page_during_the_package(ctx):
    # The package comes slowly: the download page shows its progress meanwhile.
    seen = wait_controls(ctx, {DOWNLOAD_BAR: (True, None), DOWNLOAD_TEXT: (True, None)}, timeout=60)
    ctx.test.assertRegex(seen[DOWNLOAD_TEXT][1], r"^(Downloading game files\.\.\.|Downloaded [\d.]+ KB of [\d.]+ KB)$")


def no_assistant_folder_left(ctx):
    ctx.test.assertEqual(glob.glob(os.path.join(temp_folder(ctx.build), "Kelvash-*")), [])


def forged_exits_while_the_update_installs(ctx):
    """Another program posts the notification-area menu's Exit (there is no icon: the launcher
    is not in the notification area) to the launcher's thread and window, and Escape to its
    thread: the launcher asks for no exit and the installer's work goes on."""
    out = launcher_run.forge(ctx.build, ctx.exe, close=False)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "eWindowsMessage_ShowLauncher refused" in ctx.log_now(), 60),
                        ctx.log_now())
    ctx.test.assertNotIn("Exit .. silentDownload", ctx.log_now())
    ctx.test.assertNotIn("PostQuitMessage(0)", ctx.log_now())


def question_shown(buttons):
    def check(ctx):
        wait_controls(ctx, {**buttons, MBOX_LINK: (True, "More about this update")}, timeout=90)
    return check


def exit_question_shown(ctx):
    wait_controls(ctx, YES_NO, timeout=90)


YES_NO = {MBOX_YES: (True, None), MBOX_NO: (True, None), MBOX_OK: (False, None)}
OK_ONLY = {MBOX_YES: (False, None), MBOX_NO: (False, None), MBOX_OK: (True, None)}


def terms_shown(ctx):
    wait_controls(ctx, {TERMS_AGREE: (True, None)}, timeout=90)


def package_requested(ctx):
    ctx.test.assertIn("GET /kb/%s HTTP/1.1" % KB_PACKAGE, [row[0] for row in ctx.requests()])
    ctx.test.assertIn("File 'KB2999226.msu' saved, %d bytes." % len(ctx.extra["package"]), ctx.run.log)


def runtime_question(name, version, buttons, answer, log, log_not, steps=(), checks=(), later=(), package=KB_BYTES,
                     faults=(), close=True, route32=False):
    return Scenario(
        name=name, serve="client/", env=NO_RUNTIME, test_seams=True, route32=route32,
        faults=[OlderWindows(version), UpdatePackageServed(package)] + list(faults),
        steps=[WaitLog("UCRT is not present!"), WaitLog("Msg cycle - start"), Call(question_shown(buttons)),
               Click((answer,))] + list(steps) + ([Close()] if close else []),
        expect=Expect(code=None, log=["Checking for UCRT...", "UCRT is not present!"] + log, log_not=log_not,
                      messages=[message_text(114 if buttons is YES_NO else 115)] + [message_text(n) for n in later],
                      checks=list(checks)))


# ---- the folder chosen in the dialog


CHOOSE_FOLDER, FOLDER_TEXT = 12396, 12409
ALL_PACKS = ("client.zip", "data.rar", "extras.zip", "tools.zip")


def default_folder(ctx):
    return ctx.path(ctx.build.program_files() + "\\" + full_name("Chosen"))


class DefaultFolderHoldsTheBuild(Fault):
    """The default install folder (the program files folder and the product's name) already holds
    every file of the build."""

    def prepare(self, ctx):
        for pack in ALL_PACKS:
            for name, data in update_server.sample_files(standin_program(ctx))[pack].items():
                path = os.path.join(default_folder(ctx), *name.split("\\"))
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)


def chosen_folder(ctx):
    return "C:" + launcher_run.windows_path(ctx.build, os.path.join(ctx.root, "Chosen Games"))


def choose_another_folder(ctx):
    # The dialog is modal: the click returns once the player has pressed OK in it.
    clicked = threading.Thread(target=click, args=(ctx, (CHOOSE_FOLDER,)))
    clicked.start()
    out = ctx.build.wine(ctx.build.program("choose_folder"),
                         [launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, ctx.exe), chosen_folder(ctx)],
                         timeout=90)
    clicked.join(90)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    wait_controls(ctx, {FOLDER_TEXT: (True, chosen_folder(ctx))}, timeout=30)


def installed_in_the_chosen_folder(ctx):
    ctx.test.assertEqual(install_folder(ctx), chosen_folder(ctx))


SCENARIOS = [
    run_by_client("work_run_by_client_ends_from_the_tray_without_silent_download", theme_config(replace=SILENT_OFF)),
    run_by_client("work_run_by_client_ends_from_the_tray_with_the_client_closed", None),
    # Nothing to fetch with silentDownload on while the player's client runs (so the check's
    # cleanup leaves the unlisted rename source alone): the build's rename is applied, the client
    # is brought forward. (The extra application is left out, so the installed build is whole.)
    Scenario(
        name="work_nothing_to_fetch_applies_the_actions", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=90"]) + [PLACEHOLDERS, FolderFile("old_readme.txt", OLD_README), RunningClient()],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Click((EXT_APP_CHECK, EXT_APPS_NEXT))],
        expect=Expect(log=["processStartDownload();", "bCanRun = true", "Save update.xml", "Apply actions (sed.exe)",
                           "Launcher finished"],
                      log_not=["CDownloader::DownloadUpdate:"],
                      checks=[readme_renamed, end_client])),
    Scenario(
        name="work_portable_uninstall_shows_the_uninstaller_progress", guest=True,
        args=["/uninstall", "C:\\x\\Portable.lnk"], faults=[PortableInstallation()], timeout=90,
        steps=[WaitLog("Temporary uninstaller successfully started"), Call(uninstall_progress_followed)],
        expect=Expect(checks=[lambda ctx: ctx.test.assertEqual(files_left(ctx), [])])),
    # The single-page "/auto" install, its client.zip slowed down: the main page stays, with its bar.
    Scenario(
        name="work_single_page_download_keeps_the_main_page", args=["/auto"], config=PAGE.config, serve="client/",
        faults=[PageProduct(), SlowDown("/client/client.zip", "40k")], timeout=300,
        steps=[WaitLog("CDownloader::DownloadUpdate: /client/client.zip", 200), Call(main_page_during_the_download),
               Close()],
        expect=Expect(code=None, log=["ID_SINGLEPAGEINSTALL_BTN_INSTALL", "processStartDownload();"])),
    # The same download, slower still: another program posts Escape and the notification-area
    # menu's Exit and Show to the launcher's thread, and the menu's items to its window. No key
    # was pressed and no menu shown, so the download goes on with the page shown.
    Scenario(
        name="work_single_page_forged_escape_and_menu_items_change_nothing", args=["/auto"], config=PAGE.config,
        serve="client/", faults=[PageProduct(), SlowDown("/client/client.zip", "2k")], timeout=300,
        steps=[WaitLog("CDownloader::DownloadUpdate: /client/client.zip", 200), Call(main_page_during_the_download),
               Call(forged_escape_and_menu_items_change_nothing), Call(main_page_during_the_download), Close()],
        expect=Expect(code=None, log=["ID_SINGLEPAGEINSTALL_BTN_INSTALL", "processStartDownload();",
                                      "eWindowsMessage_ShowLauncher refused"],
                      log_not=["Finish unpack thread"])),
    # Escape pressed in the single-page window ends the run (the key comes to the window).
    Scenario(
        name="work_single_page_escape_at_the_window_ends_the_run", args=["/auto"], config=PAGE.config,
        serve="client/", faults=[PageProduct(), SlowDown("/client/client.zip", "40k")], timeout=300,
        steps=[WaitLog("CDownloader::DownloadUpdate: /client/client.zip", 200), Call(escape_at_the_window),
               WaitLog("Launcher finished", 90)],
        expect=Expect(log=["ID_SINGLEPAGEINSTALL_BTN_INSTALL", "processStartDownload();", "PostQuitMessage(0)",
                           "Launcher finished"], log_not=["Exit .. silentDownload"])),
    # An update whose chosen extra application is new: downloaded, unpacked, then started.
    Scenario(
        name="work_chosen_extra_application_starts", guest=True, serve="client/", env=SCRIPT_ENV,
        config=theme_config(replace=SILENT_OFF),
        faults=[BuildWithRealExtApp(), InstalledBuild(), ClientScript(["life=3"]), PLACEHOLDERS],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Click((EXT_APPS_NEXT,))],
        expect=Expect(log=["CDownloader::DownloadUpdate: /client/tools.zip", "Finish unpack thread .. OK",
                           "--- Run external applications ---", "RunClient()", "Launcher finished"],
                      log_not=["not a verified program"], checks=[ext_app_started, end_client])),
    runtime_question("work_runtime_question_yes_fetches_the_update", "win7", YES_NO, MBOX_YES,
                     ["ID_MBOX_BTN_YES", "CDownloader::DownloadKB: ", "Installing KB2999226...",
                      "eWindowsMessage_KelvashInitResult::eLauncherCmd_InstallKB .. OK"],
                     ["CDownloader::DownloadLicense"],
                     steps=[WaitLog("eWindowsMessage_KelvashWorkResult::eLauncherCmd_InstallKB", 90)],
                     # The system's installer under Wine refuses the stand-in package.
                     checks=[package_requested], later=[117]),
    # The system's installer is our stand-in: the assistant finds the package beside itself and
    # has it installed from its own copy. Installed, the run goes on to the terms (the runtime
    # now counts as present); refused, it ends on the failure's message. Either way nothing of
    # the assistant is left in the user's temporary folder.
    runtime_question("work_runtime_update_installed_goes_on_to_the_terms", "win7", YES_NO, MBOX_YES,
                     ["ID_MBOX_BTN_YES", "File 'KB2999226.msu' saved", "Installing KB2999226...",
                      "eWindowsMessage_KelvashWorkResult::eLauncherCmd_InstallKB", "CDownloader::DownloadLicense: "],
                     [], package=b"exit=0\r\n" + KB_BYTES, faults=[StandInUpdateInstaller(), SlowDown("/kb/", "200")],
                     steps=[Call(download_page_during_the_package), Call(terms_shown)],
                     checks=[package_requested, installer_ran_the_copy, no_assistant_folder_left]),
    runtime_question("work_runtime_update_refused_ends_on_its_message", "win7", YES_NO, MBOX_YES,
                     ["ID_MBOX_BTN_YES", "Installing KB2999226...",
                      "eWindowsMessage_KelvashWorkResult::eLauncherCmd_InstallKB"],
                     ["CDownloader::DownloadLicense"], package=b"exit=5\r\n" + KB_BYTES,
                     faults=[StandInUpdateInstaller()],
                     steps=[WaitLog("eWindowsMessage_KelvashWorkResult::eLauncherCmd_InstallKB", 90)],
                     checks=[package_requested, installer_ran_the_copy, no_assistant_folder_left], later=[117],
                     route32=True),
    # Another program posts the notification-area menu's Exit while the installer still works:
    # the update is installed all the same and the run goes on to the terms.
    runtime_question("work_forged_exit_while_the_update_installs_changes_nothing", "win7", YES_NO, MBOX_YES,
                     ["ID_MBOX_BTN_YES", "Installing KB2999226...", "eWindowsMessage_ShowLauncher refused",
                      "eWindowsMessage_KelvashWorkResult::eLauncherCmd_InstallKB", "CDownloader::DownloadLicense: "],
                     ["Exit .. silentDownload"], package=b"hold=4000\r\n" + KB_BYTES,
                     faults=[StandInUpdateInstaller()],
                     steps=[WaitLog("eWindowsMessage_KelvashInitResult::eLauncherCmd_InstallKB .. OK", 90),
                            Call(installer_started), Call(forged_exits_while_the_update_installs),
                            Call(terms_shown)],
                     checks=[installer_ran_the_copy, no_assistant_folder_left]),
    # The player closes the window while the update installs and confirms the exit question: the
    # assistant is told to stop and the run ends, instead of fetching the update again; the
    # assistant's folder goes once the installer has let it end.
    runtime_question("work_exit_question_during_the_update_install_ends_the_run", "win7", YES_NO, MBOX_YES,
                     ["ID_MBOX_BTN_YES", "Installing KB2999226...", "ID_MBOX_BTN_YES", "Send cancel to Kelvash",
                      "Deleting Kelvash from temp", "PostQuitMessage(0)", "--- Uninit finished ---"],
                     [], package=b"hold=12000\r\n" + KB_BYTES, faults=[StandInUpdateInstaller()],
                     steps=[WaitLog("eWindowsMessage_KelvashInitResult::eLauncherCmd_InstallKB .. OK", 90),
                            Call(installer_started), Close(), Call(exit_question_shown),
                            Click((MBOX_YES,)), WaitLog("Launcher finished", 90)],
                     close=False, checks=[installer_ran_the_copy, no_assistant_folder_left], later=[3]),
    runtime_question("work_runtime_question_no_goes_on", "win7", YES_NO, MBOX_NO,
                     ["ID_MBOX_BTN_NO", "CDownloader::DownloadLicense: "], ["CDownloader::DownloadKB"],
                     steps=[Call(terms_shown)]),
    runtime_question("work_runtime_notice_ok_goes_on", "vista", OK_ONLY, MBOX_OK,
                     ["ID_MBOX_BTN_OK", "CDownloader::DownloadLicense: "], ["CDownloader::DownloadKB"],
                     steps=[Call(terms_shown)]),
    # A first install into a folder the player chose, while the default folder already holds the
    # build: the check compares with the chosen folder, so every pack is fetched there.
    Scenario(
        name="work_chosen_install_folder_gets_the_whole_build", serve="client/", config=product_config("Chosen"),
        faults=[FreshProduct("Chosen"), StandInClient(), DefaultFolderHoldsTheBuild()], timeout=240,
        steps=[WaitLog("Server info ready"), Click((AGREE,)), Call(choose_another_folder), Click((NEXT_FOLDER,)),
               Click((NEXT_SHORTCUTS,)), Click((NEXT_EXTAPP,)), WaitLog("Apply actions (sed.exe)", 150),
               Call(client_lives_briefly), Click((LAUNCH,))],
        expect=Expect(log=["Launcher run mode: rmInstall", "ID_BTN_AGREE", "processStartDownload();",
                           "Finish unpack thread .. OK", "RunClient()", "Launcher finished"],
                      requests=[Request("GET /client/" + pack) for pack in ALL_PACKS],
                      checks=[installed_in_the_chosen_folder, every_file_installed(ALL_PACKS),
                                           client_started, cleaned_up("Chosen")])),
]
