"""The launcher's state files in the install folder, seen after a run:

- The saved build description (update.xml) is written whole or not at all, and only once the
  update's files are whole: the old one is removed before the first pack is unpacked (the folder
  then holds files it does not describe). When the new one's write fails partway (the test build
  is told to stop the file's writes after some bytes, as a full disk would), no description is
  left, so the next check reads every file; the log says it was not saved and never says
  "Save update.xml". When another program holds the file open it can be neither removed nor
  replaced: the old one stays whole, and the log says so.
- A configuration that names the launcher otherwise ("common/shortcut/@file" "Play", which
  becomes "Play.exe"): that program in a portable folder runs the update of its folder, and the
  update's cleanup keeps it as the launcher. A first install copies the launcher under that name,
  and the assistant's record and every shortcut name it: the shortcuts start the copy."""
import os
import subprocess
import sys

from e2e_api import Call, Click, Expect, Fault, Scenario, SlowDown, WaitLog, theme_config

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assistant_link import desktop_link  # noqa: E402
from install_life import common_programs, lnk  # noqa: E402
from run_modes import (AGREE, LAUNCH, NEXT_EXTAPP, NEXT_FOLDER, NEXT_SHORTCUTS, FreshProduct,  # noqa: E402
                       InstalledGuestBuild, OlderInstallation, StandInClient, cleaned_up, client_lives_briefly,
                       client_started, close_the_client, full_name, install_folder, product_config, registered,
                       update_brought_the_build_up_to_date)

PLAY = theme_config(replace=('<shortcut file="Launcher.exe"/>', '<shortcut file="Play"/>'))


def play_kept_and_nothing_named_launcher(ctx):
    ctx.test.assertTrue(os.path.isfile(ctx.path("Play.exe")), "the launcher was removed by the cleanup")
    ctx.test.assertFalse(os.path.exists(ctx.path("Launcher.exe")))


class HeldDescription(Fault):
    """Another program holds the saved description open without sharing (hold_file.exe) from the
    start of the check until the run is over: it cannot be replaced. The pack comes slowly, so the
    file is held long before the launcher saves."""

    def __init__(self):
        self.holder = None

    def hold(self, ctx):
        self.holder = subprocess.Popen([ctx.build.wine_run, ctx.build.program("hold_file"), ctx.path("update.xml"),
                                        "3600"], env=ctx.build.env, stdout=subprocess.PIPE, text=True)
        ctx.test.assertEqual(self.holder.stdout.readline().strip(), "held")

    def stop(self, ctx):
        if self.holder:
            self.holder.kill()
            self.holder.wait()
            self.holder.stdout.close()


def no_description_left(ctx):
    ctx.test.assertFalse(os.path.exists(ctx.path("update.xml")))


def keeps_old_description(ctx):
    with open(ctx.path("update.xml"), "rb") as f:
        saved = f.read().decode("utf-8")
    ctx.test.assertNotEqual(saved, ctx.server.build["update_xml"])
    ctx.test.assertEqual(saved, ctx.extra["old description"])


class RememberOldDescription(Fault):
    def filled(self, ctx):
        with open(ctx.path("update.xml"), "rb") as f:
            ctx.extra["old description"] = f.read().decode("utf-8")


def failed_description_save(name, env=None, faults=(), steps=(), removed=True):
    """A fast update of a guest installation (only the changed pack is fetched) whose saving of
    the new description fails; the old one was removed before the pack was unpacked, unless
    another program holds it."""
    removal = "Remove update.xml until the update is whole" if removed else "Can not remove update.xml (error 32)"
    return Scenario(
        name=name, args=["/fast"], guest=True, serve="client/", test_seams=True, env=env or {},
        faults=[InstalledGuestBuild(), RememberOldDescription()] + list(faults), steps=list(steps), timeout=90,
        expect=Expect(log=["Init check thread (fast mode)", removal, "Finish unpack thread .. OK",
                           "Can not save update.xml", "Launcher finished"],
                      log_not=["Save update.xml"],
                      checks=[no_description_left if removed else keeps_old_description]))


def play_config(tag):
    text = product_config(tag)
    assert b'<shortcut file="Launcher.exe"/>' in text
    return text.replace(b'<shortcut file="Launcher.exe"/>', b'<shortcut file="Play.exe"/>')


def installed_as_play(ctx):
    folder = install_folder(ctx)
    with open(ctx.path(folder + "\\Play.exe"), "rb") as f, open(ctx.exe, "rb") as g:
        ctx.test.assertTrue(f.read() == g.read(), "the launcher copy differs")
    ctx.test.assertFalse(os.path.exists(ctx.path(folder + "\\Launcher.exe")))
    ctx.test.assertIn("chLauncherName = Play.exe", ctx.run.log)
    # The assistant's menu shortcut and the launcher's desktop shortcut.
    for shortcut in (common_programs(ctx, full_name("Play"), full_name("Play") + ".lnk"),
                     desktop_link(ctx.build, full_name("Play"))):
        target, _ = lnk(shortcut)
        ctx.test.assertEqual(target.lower(), (folder + "\\Play.exe").lower(), shortcut)


HELD = HeldDescription()

SCENARIOS = [
    Scenario(
        name="launcher_named_by_the_configuration_is_installed_under_that_name", serve="client/",
        config=play_config("Play"), faults=[FreshProduct("Play"), StandInClient()], timeout=150,
        steps=[WaitLog("Server info ready"), Click((AGREE,)), Click((NEXT_FOLDER,)), Click((NEXT_SHORTCUTS,)),
               Click((NEXT_EXTAPP,)), WaitLog("Apply actions (sed.exe)"), Call(client_lives_briefly),
               Click((LAUNCH,))],
        expect=Expect(
            log=["Launcher run mode: rmInstall", "--- Start Install ---",
                 "eWindowsMessage_KelvashWorkResult::eLauncherCmd_Install .. OK", "Finish unpack thread .. OK",
                 "Save update.xml", "RunClient()", "Launcher finished"],
            checks=[installed_as_play, registered("Play"), client_started, cleaned_up("Play")])),
    Scenario(
        name="launcher_named_by_the_configuration_updates_its_portable_folder", serve="client/", guest=True,
        config=PLAY, exe_name="Play.exe", faults=[StandInClient(), OlderInstallation()], timeout=120,
        steps=[WaitLog("ID_BTN_NEXT_ICONS"), Click((NEXT_EXTAPP,)), WaitLog("Launcher finished"),
               Call(close_the_client)],
        expect=Expect(log=["Launcher run mode:   Portable, rmUpdate", "update.rxml Received", "bCanDelete = true",
                           "Server info ready", "Finish unpack thread .. OK", "Save update.xml", "RunClient()",
                           "Launcher finished"],
                      log_not=["rmInstall", "--- Start Install ---"],
                      checks=[update_brought_the_build_up_to_date, play_kept_and_nothing_named_launcher])),
    # The write stops in the middle of the new text, and at its very start.
    failed_description_save("description_write_failing_partway_leaves_none",
                            env={"LAUNCHER_TEST_FAILED_WRITE": "update.xml:100"}),
    failed_description_save("description_write_failing_at_once_leaves_none",
                            env={"LAUNCHER_TEST_FAILED_WRITE": "update.xml:0"}),
    failed_description_save("held_description_is_kept_and_reported",
                            faults=[SlowDown("/client/client.zip"), HELD],
                            steps=[WaitLog("Init check thread (fast mode)"), Call(HELD.hold)], removed=False),
]
