"""Silent download in the notification area under Wine: an installed guest folder whose player
keeps a newly offered extra application downloads it hidden while the game client runs; a
second start of the same launcher asks the first one, which answers that it is in the tray; the
tray menu's Show brings the wizard back; the finished download waits in tmp with silent.dat and
the balloon ends the launcher.

Wine draws its notification area as a small "Wine System Tray" window when the desktop has no
tray of its own, and a balloon as a tool tip beside the icon, two seconds after it was asked for
and for ten seconds at least. It does not tell the program when the balloon was clicked or timed
out: those are the callback messages the shell posts, forged here."""
import os
import re
import subprocess
import sys
import time
import zlib

from e2e_api import Call, Click, Expect, Fault, FolderFile, Scenario, Sleep, SlowDown, WaitLog, click, theme_config

import launcher_run

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_start import (CLIENT, PLACEHOLDERS, SCRIPT_ENV, client_processes, end_client, installed,  # noqa: E402
                          record)
from run_modes import confirm_on_the_copy, copy_log, files_left  # noqa: E402

TOOLS = "tools.zip"
DOWNLOAD_CANCEL, MBOX_YES = 12395, 12417
DAMAGED = b"damaged"
MESSAGE_HEAD = "|              MessageBox              |"
BALLOON_TEXT = "The download goes on in the background. Click here to open the launcher."  # string 15
NIN_BALLOONTIMEOUT = 0x404
NIN_BALLOONUSERCLICK = 0x405


def windows():
    """{X window id: (title, program)} of the display's top-level windows."""
    out = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=30).stdout
    found = {}
    for line in out.splitlines():
        parts = line.strip().split(" ", 1)
        if len(parts) == 2 and parts[0].startswith("0x") and '": ("' in parts[1]:
            title = parts[1].split('"')[1]
            program = parts[1].split('("')[1].split('"')[0]
            found[parts[0]] = (title, program)
    return found


def mapped(window):
    out = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=30).stdout
    return "IsViewable" in out


def window_of(title, program):
    for window, (t, p) in windows().items():
        if t == title and p == program:
            return window
    return None


def wizard_window():
    return window_of("Kelvash Online", "launcher.exe")


def shot_of(ctx, window, name):
    path = os.path.join(ctx.build.output_dir(), "e2e_%s_%s.png" % (ctx.scenario.name, name))
    subprocess.run(["import", "-window", window, path], check=True, timeout=60)
    out = subprocess.run(["identify", "-format", "%w %h %k", path], check=True, capture_output=True, text=True,
                         timeout=60).stdout.split()
    ctx.extra.setdefault("shots", {})[name] = tuple(int(v) for v in out)
    return path


def tray_icon_shown_and_wizard_hidden(ctx):
    tray = []
    ctx.test.assertTrue(launcher_run.wait_for(lambda: tray.append(window_of("Wine System Tray", "explorer.exe"))
                                              or (tray[-1] and mapped(tray[-1])), 30), windows())
    ctx.extra["tray"] = tray[-1]
    shot_of(ctx, tray[-1], "tray_icon")
    wizard = wizard_window()
    ctx.test.assertIsNotNone(wizard, windows())
    ctx.test.assertTrue(launcher_run.wait_for(lambda: not mapped(wizard), 10), "the wizard is still shown")
    ctx.extra["wizard"] = wizard


def second_start(ctx):
    # The first one downloads in the tray: the second brings the running client forward and ends.
    second = launcher_run.run_launcher(ctx.build, ctx.exe, [], timeout=90, env=SCRIPT_ENV)
    ctx.test.assertEqual(second.code, 0, second.log)
    at = 0
    for line in ["Searching for launcher windows...", "SilentDownloadMode == sdmRun", "Searching for client windows...",
                 "Found client window, checking Id... match.", "Launcher finished"]:
        at = second.log.find(line, at)
        ctx.test.assertGreaterEqual(at, 0, line + " in\n" + second.log)
    ctx.test.assertNotIn("RunClient()", second.log)
    ctx.test.assertNotIn("Dialog successfully created", second.log)
    ctx.test.assertIn("AnswerSilentDownload()", ctx.log_now())


def later_start(ctx, args, lines, absent=(), while_running=None):
    """Another start of the same launcher while the first one runs: it decides and ends; its log
    holds `lines` in order and none of `absent`."""
    run = launcher_run.run_launcher(ctx.build, ctx.exe, args, timeout=90, env=SCRIPT_ENV,
                                    while_running=while_running)
    ctx.test.assertEqual(run.code, 0, run.log)
    at = 0
    for line in lines:
        at = run.log.find(line, at)
        ctx.test.assertGreaterEqual(at, 0, line + " in\n" + run.log)
    for line in absent:
        ctx.test.assertNotIn(line, run.log)
    return run


def clients_ended(ctx):
    end_client(ctx)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: not window_of("Kelvash stand-in client", "kelvashgame.exe"), 30),
                        "the client's window stays")


def plain_start_without_the_client(ctx):
    # sdmRun, no client window: the launch button starts the client, and this start ends with it.
    # The extra application is offered to it too: the player keeps it and goes on.
    clients_ended(ctx)
    offered = ctx.log_now().count("ID_BTN_NEXT_ICONS")

    def keep_the_extra_application(process):
        ctx.test.assertTrue(launcher_run.wait_for(lambda: ctx.log_now().count("ID_BTN_NEXT_ICONS") > offered, 60),
                            "the later start never offered the extra application")
        time.sleep(1)
        click(ctx, (12384,))
    later_start(ctx, [], ["SilentDownloadMode == sdmRun", "bCanRun = true", "CLogic::OnBtnClicked: ID_BTN_LAUNCH",
                          "RunClient()", "Exit .. runThread", "Launcher finished"],
                while_running=keep_the_extra_application)
    ctx.test.assertTrue(client_processes(ctx), "the client was not started")
    ctx.test.assertNotIn("SetSilentDownload(false);", ctx.log_now())


def fast_start(ctx):
    # sdmRun; "/fast" (as a launcher restarted by its own update) only compares with the saved
    # build, so the installed client does not count as runnable: the first one is told to leave
    # the tray, and this one ends. ("/fast" also skips the extra application's page.)
    clients_ended(ctx)
    later_start(ctx, ["/fast"], ["SilentDownloadMode == sdmRun", "bCanRun = false", "run blocker: [cmd - fast check]",
                                 "Launcher finished"],
                absent=["RunClient()"])


def start_after_the_finished_download(ctx):
    # sdmRun; silent.dat waits and the client does not run, so the installed client cannot run
    # as it is: the first one is told to leave the tray, and this start ends.
    clients_ended(ctx)
    later_start(ctx, ["/fast"], ["SilentDownloadMode == sdmRun", "bCanRun = false", "Launcher finished"],
                absent=["RunClient()", "CDownloader::DownloadUpdate:"])


class RunningClient(Fault):
    """The installed client runs before the launcher starts (the player started it), its window
    made when the launcher comes."""

    def start(self, ctx):
        self.process = subprocess.Popen([ctx.build.wine_run, ctx.path(CLIENT)], cwd=ctx.folder,
                                        env=dict(ctx.build.env, **SCRIPT_ENV), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        # Its window is made before it looks for the launcher's start event (none here).
        ctx.test.assertTrue(launcher_run.wait_for(lambda: "event missing" in record(ctx), 60), record(ctx))

    def stop(self, ctx):
        end_client(ctx)
        self.process.wait(timeout=60)


def restart_beside_the_tray_and_a_third_start(ctx):
    # "/restart" works beside the tray download (sdmFull); while it shows its wizard, a third
    # start meets two others and ends at once (sdmExit) without a wizard.
    offered = ctx.log_now().count("ID_BTN_NEXT_ICONS")

    def while_second_runs(process):
        ctx.test.assertTrue(launcher_run.wait_for(lambda: ctx.log_now().count("ID_BTN_NEXT_ICONS") > offered, 60),
                            "the \"/restart\" start never showed its wizard")
        later_start(ctx, [], ["Searching for launcher windows...", "SilentDownloadMode == sdmExit",
                              "run(): SilentDownloadMode == sdmExit", "Launcher finished"],
                    absent=["Dialog successfully created"])
        # The player leaves the extra application out and goes on: the client runs, it is
        # brought forward and the "/restart" start ends.
        time.sleep(1)
        click(ctx, (12389, 12384))
    later_start(ctx, ["/restart"], ["Searching for launcher windows...", "SilentDownloadMode == sdmFull",
                                    "Dialog successfully created", "Launcher finished"],
                while_running=while_second_runs)


def tray_menu_item(ctx, keys):
    """The player right-clicks the launcher's icon and picks a menu item with the keys (the
    menu: Show or Hide, a separator, Exit)."""
    tray = []
    ctx.test.assertTrue(launcher_run.wait_for(lambda: tray.append(window_of("Wine System Tray", "explorer.exe"))
                                              or (tray[-1] and mapped(tray[-1])), 30), windows())
    subprocess.run(["xdotool", "mousemove", "--window", tray[-1], "10", "10", "click", "3"], check=True, timeout=30)
    time.sleep(1)
    subprocess.run(["xdotool", "key"] + keys, check=True, timeout=30)


def exit_from_the_tray_menu(ctx):
    # The menu's Exit, chosen in the menu.
    tray_menu_item(ctx, ["Down", "Down", "Return"])


def forged_menu_items_change_nothing(ctx):
    """The menu's Exit and Show as WM_COMMAND to the launcher's thread and window, and Escape to
    its thread, from another program while no menu is shown: the launcher stays hidden in the
    tray and asks for no exit."""
    out = launcher_run.forge(ctx.build, ctx.exe, close=False)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "eWindowsMessage_ShowLauncher refused" in ctx.log_now(), 30),
                        ctx.log_now())
    ctx.test.assertNotIn("Exit .. silentDownload", ctx.log_now())
    ctx.test.assertNotIn("PostQuitMessage(0)", ctx.log_now())
    wizard = wizard_window()
    ctx.test.assertTrue(wizard is None or not mapped(wizard), "a forged Show brought the wizard back")


def show_request_forged(ctx):
    # Another program asks the tray launcher to show itself: it is no launcher, so it is refused.
    out = ctx.build.wine(ctx.build.forge_messages, [launcher_run.WINDOW_CLASS,
                                                    launcher_run.windows_path(ctx.build, ctx.exe),
                                                    "post", "0xAB0", "0", "0"], timeout=60)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    ctx.test.assertTrue(launcher_run.wait_for(lambda: "eWindowsMessage_ShowLauncher refused" in ctx.log_now(), 30),
                        ctx.log_now())
    ctx.test.assertNotIn("ShowTrayIcon(false);", ctx.log_now())


def uninstall_from_the_folder(ctx):
    # The player has closed the game and removes the folder while the tray download goes on:
    # the uninstall start works beside the tray launcher (sdmFull) and starts its temporary copy.
    end_client(ctx)
    # The tray launcher's log goes with the folder: held open here, it stays readable.
    ctx.extra["held logs"] = [open(p, "rb") for p in launcher_run.launcher_logs(ctx.folder)]
    starter = later_start(ctx, ["/uninstall", "C:\\x\\Portable.lnk"],
                          ["rmUninstaller", "Searching for launcher windows...", "SilentDownloadMode == sdmFull",
                           "Temporary uninstaller successfully started", "Launcher finished"])
    ctx.extra["starter log"] = starter.log


def tray_launcher_ended_before_the_uninstall(ctx):
    log = copy_log(ctx)
    at = 0
    for line in ["Launcher run mode: rmUninstaller", "SilentDownloadMode == sdmFull", "ID_BTN_UNINSTALL",
                 "Process Uninstall Started in Guest mode", "Launcher finished"]:
        at = log.find(line, at)
        ctx.test.assertGreaterEqual(at, 0, line + " in\n" + log)
    ctx.test.assertNotIn("Other launchers of the installation still run", log)
    ctx.test.assertNotIn("could not be removed", log)
    ctx.test.assertIsNotNone(ctx.process.poll(), "the tray launcher still runs")
    ctx.test.assertFalse(os.path.exists(ctx.folder), files_left(ctx))
    # The copy asked the tray launcher to show itself before ending it, and it did.
    tray_log = ""
    for held in ctx.extra["held logs"]:
        held.seek(0)
        tray_log += held.read().decode("utf-8", "replace")
        held.close()
    at = 0
    for line in ["SetSilentDownload(true);", "ShowTrayIcon(true);", "eWindowsMessage_ShowLauncher refused",
                 "OnUserMessage: eWindowsMessage_ShowLauncher\r\n", "ShowTrayIcon(false);"]:
        at = tray_log.find(line, at)
        ctx.test.assertGreaterEqual(at, 0, line + " in\n" + tray_log)


class FinishedTrayDownload(Fault):
    """What a finished tray download left: the extra application's pack complete in tmp (under
    its CRC and size, as the launcher names it) and silent.dat."""

    def prepare(self, ctx):
        pack = ctx.server.build["packs"][TOOLS]
        with open(os.path.join(ctx.server.folder, "www", "client", TOOLS), "rb") as f:
            data = f.read()
        ctx.test.assertEqual(len(data), pack["size"])
        FolderFile("tmp\\%08X.%d" % (pack["crc"], pack["size"]), data).prepare(ctx)
        FolderFile("silent.dat", b"").prepare(ctx)


def waiting_download_applied(ctx):
    with open(ctx.path("tools\\editor.exe"), "rb") as f:
        data = f.read()
    want = ctx.server.build["packs"][TOOLS]["files"]["tools\\editor.exe"]
    ctx.test.assertEqual(len(data), want["size"])
    ctx.test.assertNotIn("/client/" + TOOLS, ctx.request_paths())


def show_from_the_tray_menu(ctx):
    # The player right-clicks the icon and takes the menu's first item, Show.
    tray_menu_item(ctx, ["Down", "Return"])
    wizard = ctx.extra["wizard"]
    ctx.test.assertTrue(launcher_run.wait_for(lambda: mapped(wizard), 20), "Show did not bring the wizard back")
    time.sleep(1)
    shot_of(ctx, wizard, "shown_again")


def tray_callback(ctx, event):
    """The icon's callback message as the shell posts it (icon 1, the event in lParam)."""
    out = ctx.build.wine(ctx.build.forge_messages, [launcher_run.WINDOW_CLASS,
                                                    launcher_run.windows_path(ctx.build, ctx.exe),
                                                    "post", "0xAA5", "1", hex(event)], timeout=60)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)


def balloon_clicked(ctx):
    tray_callback(ctx, NIN_BALLOONUSERCLICK)


def shell_windows(ctx):
    """What the notification area shows (tray_balloons.exe): ([(rect, text) of each balloon],
    [rect of each tray window]); rects are (left, top, right, bottom) screen pixels."""
    out = ctx.build.wine(ctx.build.program("tray_balloons"), [], timeout=60)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    balloons, trays = [], []
    for line in out.stdout.splitlines():
        parts = line.split(" ", 5)
        if parts[0] == "balloon" and len(parts) >= 5:
            balloons.append((tuple(int(v) for v in parts[1:5]), parts[5] if len(parts) > 5 else ""))
        elif parts[0] == "tray" and len(parts) == 5:
            trays.append(tuple(int(v) for v in parts[1:5]))
    return balloons, trays


def tray_tips(ctx):
    """The tips the shell keeps for the tray icons (tray_balloons.exe)."""
    out = ctx.build.wine(ctx.build.program("tray_balloons"), [], timeout=60)
    ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
    return [line[4:] for line in out.stdout.splitlines() if line.startswith("tip ")]


def tray_tip_follows_the_download(ctx):
    """The icon's tip names the product and the download's progress (string 8), and changes as
    the download goes on."""
    seen, percents = [], set()

    def two_progress_tips():
        seen.append(tray_tips(ctx))
        for tip in seen[-1]:
            found = re.match(r"^Kelvash Online: Downloading: (\d+)%$", tip)
            if found:
                percents.add(int(found.group(1)))
        return len(percents) >= 2
    ctx.test.assertTrue(launcher_run.wait_for(two_progress_tips, 90, step=1),
                        "the tip never showed the download's progress twice: %s" % seen[-1:])


def balloon_shown(ctx):
    """The shell shows the launcher's balloon beside the tray icon: a picture of both is kept."""
    seen = []

    def ours():
        seen.append(shell_windows(ctx))
        return [rect for rect, text in seen[-1][0] if text == BALLOON_TEXT]
    ctx.test.assertTrue(launcher_run.wait_for(ours, 30), "no balloon with the launcher's text: %s" % seen[-1:])
    balloons, trays = seen[-1]
    balloon = [rect for rect, text in balloons if text == BALLOON_TEXT][0]
    ctx.test.assertEqual(len(trays), 1, trays)
    tray = trays[0]
    # The balloon points at an icon of the tray, from just below it.
    ctx.test.assertLessEqual(balloon[0], tray[2], (balloon, tray))
    ctx.test.assertLess(abs(balloon[1] - tray[3]), 40, (balloon, tray))
    left, top = max(0, min(balloon[0], tray[0]) - 8), max(0, min(balloon[1], tray[1]) - 8)
    right, bottom = max(balloon[2], tray[2]) + 8, max(balloon[3], tray[3]) + 8
    path = os.path.join(ctx.build.output_dir(), "e2e_%s_balloon.png" % ctx.scenario.name)
    subprocess.run(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top),
                    "+repage", path], check=True, timeout=60)
    out = subprocess.run(["identify", "-format", "%w %h %k", path], check=True, capture_output=True, text=True,
                         timeout=60).stdout.split()
    ctx.extra.setdefault("shots", {})["balloon"] = tuple(int(v) for v in out)
    # Text, icon and frame drawn on the balloon's white: many colours, not an empty region.
    ctx.test.assertGreater(int(out[2]), 20, path)


def balloon_timed_out(ctx):
    """The shell takes the balloon away after its time; then it tells the launcher so."""
    ctx.test.assertTrue(launcher_run.wait_for(
        lambda: not [r for r, text in shell_windows(ctx)[0] if text == BALLOON_TEXT], 60), "the balloon stays")
    tray_callback(ctx, NIN_BALLOONTIMEOUT)


def tool_waits_in_tmp(ctx):
    ctx.test.assertFalse(os.path.exists(ctx.path("tools\\editor.exe")))
    names = os.listdir(ctx.path("tmp"))
    ctx.test.assertEqual(len(names), 1, names)
    size = ctx.server.build["packs"][TOOLS]["size"]
    ctx.test.assertTrue(names[0].endswith(".%d" % size), names)
    ctx.test.assertEqual(os.path.getsize(ctx.path("tmp\\" + names[0])), size)


def tray_download_applied_after_the_restart(ctx):
    """The pack the tray download fetched, fetched once, is installed whole."""
    with open(ctx.path("tools\\editor.exe"), "rb") as f:
        data = f.read()
    want = ctx.server.build["packs"][TOOLS]["files"]["tools\\editor.exe"]
    ctx.test.assertEqual((len(data), zlib.crc32(data)), (want["size"], want["crc"]))
    ctx.test.assertEqual(ctx.request_paths().count("/client/" + TOOLS), 1, ctx.request_paths())


def shown_again_pictured(ctx):
    width, height, colours = ctx.extra["shots"]["shown_again"]
    ctx.test.assertGreater(colours, 50)


SCENARIOS = [
    Scenario(
        name="tray_silent_download_second_start_and_show", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=60"]) + [PLACEHOLDERS, SlowDown("/client/" + TOOLS, "1k")],
        # The player keeps the offered extra application (chosen by default) and goes on.
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,)), WaitLog("ShowTrayIcon(true);"), Call(tray_icon_shown_and_wizard_hidden), Call(second_start),
               Call(show_from_the_tray_menu), WaitLog("ShowTrayBalloon(true);", 60), Call(balloon_shown),
               Call(balloon_timed_out)],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "bCanRun = true", "SetSilentDownload(true);", "RunClient()",
                           "ShowTrayIcon(true);", "AnswerSilentDownload()", "Exit .. silentDownload_finish",
                           "ShowTrayBalloon(true);", "WM_BALLOONCLICK or WM_BALLOONCLOSE - exit", "ShowTrayBalloon(false);",
                           "Launcher finished"],
                      files={"silent.dat": True}, checks=[end_client, tool_waits_in_tmp, shown_again_pictured])),
    # The first start downloads in the tray (the extra application comes at a byte a second);
    # later starts meet it without the client: a plain one and a fast one. The fast one tells it
    # to leave the tray: it shows its wizard again, where the player quits.
    Scenario(
        name="tray_later_starts_follow_the_mode_table", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=90"]) + [PLACEHOLDERS, SlowDown("/client/" + TOOLS, "1")],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,)), WaitLog("ShowTrayIcon(true);"),
               WaitLog("CDownloader::DownloadUpdate: /client/" + TOOLS), Call(plain_start_without_the_client),
               Call(fast_start), WaitLog("  .. setUnpack()"),
               WaitLog("ShowTrayIcon(false);"), Click((DOWNLOAD_CANCEL,)), WaitLog(MESSAGE_HEAD),
               Click((MBOX_YES,))],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "SetSilentDownload(true);", "ShowTrayIcon(true);",
                           "AnswerSilentDownload()", "AnswerSilentDownload()", "SetSilentDownload(false);",
                           "  .. setUnpack()", "ShowTrayIcon(false);", "ID_MBOX_BTN_YES", "Launcher finished"],
                      log_not=["Exit .. silentDownload_finish"], files={"silent.dat": None},
                      checks=[end_client])),
    # The tray download has finished and waits for the balloon; the client has ended. A later
    # start finds that the client cannot run as installed: the first one leaves the tray and
    # starts the installed launcher again with "/restart", which applies the download waiting in
    # tmp in the foreground (nothing fetched again) and starts the client.
    Scenario(
        name="tray_finished_then_a_start_without_the_client", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=90"]) + [PLACEHOLDERS],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,)), WaitLog("ShowTrayBalloon(true);", 60),
               Call(start_after_the_finished_download)],
        after=[WaitLog("ID_BTN_NEXT_ICONS", count=2), Sleep(1), Click((12384,)), WaitLog("Exit .. runThread", 60),
               WaitLog("Launcher finished", 60, count=3)],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "SetSilentDownload(true);", "Exit .. silentDownload_finish",
                           "ShowTrayBalloon(true);", "AnswerSilentDownload()", "SetSilentDownload(false);",
                           "ShowTrayBalloon(false);", "Create process Launcher.exe from Launcher.exe",
                           "Process started succesful", "Launcher finished",
                           # the later start
                           "SilentDownloadMode == sdmRun", "Launcher finished",
                           # the restarted launcher
                           "SilentDownloadMode == sdmFull", "run blocker: [silent restart]", "  .. from tmp file:",
                           "processAfterDownload();", "Remove tmp directory", "RunClient()", "Exit .. runThread",
                           "Launcher finished"],
                      log_not=["  .. setUnpack()"], files={"silent.dat": None, "tmp": None},
                      checks=[tray_download_applied_after_the_restart, end_client])),
    # The tray icon's tip follows the hidden download; the player then quits from the tray menu.
    Scenario(
        name="tray_tip_follows_the_download", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=90"]) + [PLACEHOLDERS, SlowDown("/client/" + TOOLS, "1k")],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,)), WaitLog("ShowTrayIcon(true);"),
               WaitLog("CDownloader::DownloadUpdate: /client/" + TOOLS), Call(tray_tip_follows_the_download),
               Call(exit_from_the_tray_menu)],
        expect=Expect(log=["SetSilentDownload(true);", "ShowTrayIcon(true);", "SetTrayIconTooltip();",
                           "Launcher finished"],
                      checks=[end_client])),
    # Beside a tray download that does not end, the menu's items forged by another program change
    # nothing; a "/restart" start does its own work and a third one ends at once; the player then
    # quits the first from the tray menu.
    Scenario(
        name="tray_restart_beside_it_and_a_third_start", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=90"]) + [PLACEHOLDERS, SlowDown("/client/" + TOOLS, "1")],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,)), WaitLog("ShowTrayIcon(true);"),
               WaitLog("CDownloader::DownloadUpdate: /client/" + TOOLS), Call(forged_menu_items_change_nothing),
               Call(restart_beside_the_tray_and_a_third_start), Call(exit_from_the_tray_menu)],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "SetSilentDownload(true);", "ShowTrayIcon(true);",
                           "AnswerSilentDownload()", "Exit .. silentDownload", "Launcher finished"],
                      log_has=["eWindowsMessage_ShowLauncher refused"],
                      log_not=["Exit .. silentDownload_finish", "SetSilentDownload(false);"],
                      checks=[end_client])),
    # A finished tray download waits (silent.dat) and the player's client runs: the start finds
    # that a start of the client is all there is to do (sdmRun): it brings the client forward and
    # ends, fetching and applying nothing.
    Scenario(
        name="tray_finished_download_waits_while_the_client_runs", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=90"]) + [PLACEHOLDERS, FolderFile("silent.dat", b""), RunningClient()],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,))],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "processStartDownload();",
                           "Found client window, checking Id... match.", "bCanRun = true", "Launcher finished"],
                      log_not=["CDownloader::DownloadUpdate:", "SetSilentDownload(true);", "RunClient()"],
                      files={"silent.dat": True, "tools\\editor.exe": None})),
    # The same after a restart: the waiting download blocks the client's run ("silent restart"),
    # the client runs and was not the one that started the launcher, so it is brought forward.
    Scenario(
        name="tray_finished_download_and_a_restart_while_the_client_runs", guest=True, serve="client/",
        env=SCRIPT_ENV, args=["/restart"],
        faults=installed(["life=90"]) + [PLACEHOLDERS, FolderFile("silent.dat", b""), RunningClient()],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,))],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "processStartDownload();", "bCanRun = false",
                           "run blocker: [silent restart]", "Launcher finished"],
                      log_not=["CDownloader::DownloadUpdate:", "SetSilentDownload(true);", "RunClient()"],
                      files={"silent.dat": True, "tools\\editor.exe": None})),
    # An uninstall of the folder while its launcher downloads in the tray: the uninstaller asks
    # that launcher to show itself and ends it before it removes the folder, so nothing holds a
    # file of it. The same request from a program that is no launcher is refused.
    Scenario(
        name="tray_launcher_ended_by_an_uninstall", guest=True, serve="client/", env=SCRIPT_ENV,
        faults=installed(["life=90"]) + [PLACEHOLDERS, SlowDown("/client/" + TOOLS, "1")],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,)), WaitLog("ShowTrayIcon(true);"),
               WaitLog("CDownloader::DownloadUpdate: /client/" + TOOLS), Call(show_request_forged),
               Call(uninstall_from_the_folder), Call(confirm_on_the_copy)],
        # Ended from outside: its exit code is the one it was ended with, and its log went with
        # the folder.
        expect=Expect(code=None, checks=[tray_launcher_ended_before_the_uninstall])),
    # The running client starts the launcher ("/runByClient") while a file of the installed
    # client is damaged: started by the client, the launcher works in the tray from its start;
    # the client cannot run as installed, but it runs and it asked, so the repair is fetched
    # there (no client is started, nothing is unpacked) and the balloon tells the player when
    # it is done.
    Scenario(
        name="tray_download_for_the_running_client_that_started_it", guest=True, serve="client/",
        env=SCRIPT_ENV, args=["/runByClient"],
        faults=installed(["life=90"]) + [PLACEHOLDERS, FolderFile("data\\music.ogg", DAMAGED), RunningClient()],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12389, 12384)), WaitLog("ShowTrayBalloon(true);", 60),
               Call(balloon_clicked)],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "SetSilentDownload(true);", "ShowTrayIcon(true);",
                           "processStartDownload();", "bCanRun = false", "CDownloader::DownloadUpdate: /client/data.rar",
                           "Exit .. silentDownload_finish", "ShowTrayBalloon(true);",
                           "WM_BALLOONCLICK or WM_BALLOONCLOSE - exit", "Launcher finished"],
                      log_not=["RunClient()"], files={"silent.dat": True, "data\\music.ogg": DAMAGED})),
    # With silentDownload off the mode table is skipped: nothing to fetch, the launch button
    # starts the client in the foreground.
    Scenario(
        name="tray_mode_table_skipped_without_silent_download", guest=True, serve="client/", env=SCRIPT_ENV,
        config=theme_config(replace=('<silentDownload value="1"/>', '<silentDownload value="0"/>')),
        faults=installed(["life=3"]) + [PLACEHOLDERS],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12389, 12384))],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "processStartDownload();", "ID_BTN_LAUNCH", "RunClient()",
                           "Exit .. runThread", "Launcher finished"],
                      log_not=["bCanRun", "SetSilentDownload(true);", "ShowTrayIcon(true);"])),
    # A finished tray download waits and the client does not run: the start applies it in the
    # foreground from tmp (nothing fetched again), removes silent.dat and starts the client.
    Scenario(
        name="tray_finished_download_applied_when_the_client_is_not_running", guest=True, serve="client/",
        env=SCRIPT_ENV, faults=installed(["life=3"]) + [PLACEHOLDERS, FinishedTrayDownload()],
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Sleep(1), Click((12384,))],
        expect=Expect(log=["SilentDownloadMode == sdmFull", "processStartDownload();", "bCanRun = false",
                           "  .. from tmp file:", "processAfterDownload();", "Remove tmp directory",
                           "ID_BTN_LAUNCH", "RunClient()", "Exit .. runThread", "Launcher finished"],
                      log_not=["SetSilentDownload(true);"], files={"silent.dat": None, "tmp": None},
                      checks=[waiting_download_applied, end_client])),
]
