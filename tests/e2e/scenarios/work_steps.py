"""Work steps of the controller seen from the player's side: what the window's controls show
(read with control_texts.exe), which files the run leaves, and that every run ends.

- A start by the running game client ("/runByClient") works in the notification area and ends
  through the balloon, whether silentDownload is on or off.
- Nothing to fetch with silentDownload on: the build's actions are applied all the same.
- The assistant's progress page of a portable uninstall follows the uninstaller.
- The single-page skin keeps its main page, with the bar, while the files download.
- A chosen extra application is started once its pack was downloaded and unpacked."""
import os
import re
import sys

from e2e_api import (Call, Click, Close, Expect, Fault, FolderFile, Scenario, SlowDown, WaitLog, theme_config,
                     wait_controls)

import launcher_run
import update_server

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_start import (PLACEHOLDERS, SCRIPT_ENV, BuildWithClient, ClientScript, InstalledBuild,  # noqa: E402
                          end_client, installed, standin_program)
from install_life import NoEarlierInstallation, Product  # noqa: E402
from run_modes import PortableInstallation, copy_log, files_left, temporary_copy  # noqa: E402
from tray import DAMAGED, RunningClient, balloon_clicked  # noqa: E402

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
    # An update whose chosen extra application is new: downloaded, unpacked, then started.
    Scenario(
        name="work_chosen_extra_application_starts", guest=True, serve="client/", env=SCRIPT_ENV,
        config=theme_config(replace=SILENT_OFF),
        faults=[BuildWithRealExtApp(), InstalledBuild(), ClientScript(["life=3"]), PLACEHOLDERS],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Click((EXT_APPS_NEXT,))],
        expect=Expect(log=["CDownloader::DownloadUpdate: /client/tools.zip", "Finish unpack thread .. OK",
                           "--- Run external applications ---", "RunClient()", "Launcher finished"],
                      log_not=["not a verified program"], checks=[ext_app_started, end_client])),
]
