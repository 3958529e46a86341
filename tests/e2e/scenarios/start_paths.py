"""Every start path of the entry point ends cleanly, with its exit code, log lines and files; the
error paths show their "Installer Error" boxes."""
import os
import re

from e2e_api import Call, Click, Expect, Forge, Scenario, Sleep, WaitLog, theme_config, theme_skin

import launcher_run


def run_mode(name, args, mode, rc_line, then=(), refused=()):
    # With steps of its own the launcher ends through them; the forged messages only come first.
    return Scenario(
        name=name, args=args, steps=[WaitLog("pLogic->init() succeed"), Forge(close=not then)] + list(then),
        expect=Expect(log=[rc_line, "Launcher run mode: ", mode, "pLogic->init() succeed", "pLogic->run() succeed",
                           "--- Uninit finished ---", "Launcher finished"], log_has=list(refused)))


# The uninstaller's forged results: no result page, no success shown.
UNINSTALL_FORGERIES_REFUSED = ["eWindowsMessage_UninstallFinished refused", "eWindowsMessage_UnpackFinished refused",
                               "eWindowsMessage_ExitRequest refused"]


def missing_key(name, removed, text):
    # What init set up is freed before the box.
    return Scenario(
        name=name, config=theme_config(remove=removed), boxes=True,
        expect=Expect(boxes=["box: Installer Error", "text: " + text],
                      log=["Delete fonts from temp", "Installer Error: " + text, "Launcher finished"],
                      log_not=["pLogic->init() succeed"]))


def fonts_of_the_run_removed(ctx):
    # init failed after the theme's fonts were unpacked and registered: they are removed and
    # their folder of this run is gone.
    found = re.search(r" to [A-Za-z]:\\(.*\\FNT[0-9A-Fa-f]+\.tmp)\\", ctx.run.log)
    ctx.test.assertIsNotNone(found, ctx.run.log)
    fonts = os.path.join(ctx.build.drive_c(), *found.group(1).split("\\"))
    ctx.test.assertTrue(os.path.isdir(os.path.dirname(fonts)), fonts)
    ctx.test.assertFalse(os.path.exists(fonts), fonts)


REGION = '<region useAlpha="1" alphaSense="128"/>'
# The message list's own scroll bar (the hidden error list's has visible="0"), given a texture the
# theme does not hold.
BROKEN_LIST = ('<scroll texture="controls\\scroll_200.png" pt="594,104"/>',
               '<scroll texture="controls\\no_such_scroll.png" pt="594,104"/>')


def start_second_uninstall(ctx):
    ctx.extra["second"] = launcher_run.run_launcher(ctx.build, ctx.exe, ["/uninstall", "\"C:\\x\\Game.lnk\""])
    launcher_run.forge(ctx.build, ctx.exe)


def second_uninstall_left(ctx):
    second = ctx.extra["second"]
    ctx.test.assertEqual(second.code, 0)
    at = 0
    for line in ["g_rc = CLogic::rcUninstall", "other launcher instance detected, exiting", "Launcher finished"]:
        at = second.log.find(line, at)
        ctx.test.assertGreaterEqual(at, 0, line + " in\n" + second.log)
    ctx.test.assertNotIn("Launcher run mode", second.log)
    # The first start handed over to its temporary copy, which waits on its uninstall page.
    copy = re.search(r'temporary uninstaller: "([^"]+)"', ctx.run.log)
    ctx.test.assertIsNotNone(copy, ctx.run.log)
    launcher_run.forge(ctx.build, os.path.join(ctx.build.drive_c(), *copy.group(1)[3:].split("\\")))


SCENARIOS = [
    run_mode("start_uninstall_from_copy", ["/u", "C:\\nowhere"], "rmUninstaller", "g_rc = CLogic::rcUninstallFrom",
             refused=UNINSTALL_FORGERIES_REFUSED),
    run_mode("start_guest_uninstall", ["/ug", "\"C:\\x\\Game.lnk\"", "C:\\nowhere"], "rmUninstaller",
             "g_rc = CLogic::rcNone"),
    run_mode("start_set_long_name", ["/setlongname", "\"C:\\a\"", "\"C:\\b\"", "\"s\"", "\"l\"", "\"\"", "\"\"", "0"],
             "rmSetLongName", "g_rc = CLogic::rcNone",
             # C:\a is no registered installation: the assistant refuses it and the player
             # closes the failure page.
             then=[WaitLog("The installation failed."), Sleep(1), Click((12419,))]),
    Scenario(
        name="start_download_needs_an_installed_launcher", args=["/download", "12345"], boxes=True,
        expect=Expect(log_has=["  rmUnknown", "Installer Error: pLogic->init"], boxes=["text: pLogic->init"],
                      log_not=["--- Start Uninit ---"],
                      log=["Unpack fonts to temp", "Init fonts", "Installer Error: pLogic->init"],
                      checks=[fonts_of_the_run_removed])),
    Scenario(
        name="start_download_from_a_guest_folder", args=["/download", "12345"], guest=True, serve="client/",
        timeout=120,
        expect=Expect(log=["Portable,   rmDownload", "update.rxml Received", "Wait task for download",
                           "Init pipe: \\\\.\\pipe\\launcher_12345", "PostQuitMessage(0)", "Send finish to client",
                           "Launcher finished"])),
    missing_key("start_without_client_file_name", "<Process>bin\\KelvashGame.exe</Process>",
                "Unable load client file name"),
    missing_key("start_without_short_name", "<shortName>kelvash</shortName>", "Unable to load short clone name"),
    missing_key("start_without_window_class", "<WindowClassName>KelvashGameWindow</WindowClassName>",
                "Unable to load window class name"),
    # Without common/region the window cannot be built (skin load error 0): the run step fails,
    # uninit frees everything and the "pLogic->run" box shows.
    Scenario(
        name="start_with_a_skin_that_cannot_be_built", skin=theme_skin(remove=REGION), boxes=True,
        expect=Expect(boxes=["text: pLogic->run"], log_not=["Dialog successfully created"],
                      log=["pLogic->init() succeed", "Set dialog title: ", "run: skin load error 0",
                           "--- Start Uninit ---", "Delete fonts from temp", "--- Uninit finished ---",
                           "Installer Error: pLogic->run", "Launcher finished"])),
    # The message page's list box (page 5) names a scroll bar texture the theme lacks, so the list
    # box cannot load and the skin has no message list: the start ends with the skin check's text
    # before the window is shown, as it would for a list box missing from the first page.
    Scenario(
        name="start_with_a_message_list_that_cannot_load", boxes=True, timeout=90,
        skin=theme_skin(replace=(BROKEN_LIST[0], BROKEN_LIST[1])),
        expect=Expect(boxes=["text: pLogic->run"],
                      log_not=["Dialog skin controls .. OK"],
                      log=["pLogic->init() succeed", "Dialog successfully created",
                           "run: Failed create mbox listbox", "--- Start Uninit ---",
                           "--- Uninit finished ---", "Installer Error: pLogic->run", "Launcher finished"])),
    Scenario(
        name="start_without_theme_shows_the_preinit_box", theme=False, boxes=True,
        expect=Expect(boxes=["text: g_pSystem->preinit"], no_log=True)),
    # The first start holds the mutex while the second one starts.
    Scenario(
        name="start_second_uninstall_while_the_first_runs", args=["/uninstall", "\"C:\\x\\Game.lnk\""],
        steps=[WaitLog("pLogic->init() succeed"), Call(start_second_uninstall)],
        expect=Expect(log=["g_rc = CLogic::rcUninstall", "rmUninstaller", "pLogic->run() succeed", "Launcher finished"],
                      checks=[second_uninstall_left])),
    Scenario(
        name="start_crc_writes_only_its_file", args=["/crc"], route32=True,
        expect=Expect(files={"crc.txt": True}, no_log=True)),
]
