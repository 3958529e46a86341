"""The desktop shortcuts a standard install leaves. A folder that held an older installation lists
its applications in applist.dat: the install removes their shortcuts (they travel to the assistant
as removals), and the launcher's own desktop shortcuts afterwards are made only for the records
that add one. A removal never comes back as a new shortcut pointing at a program the build no
longer has."""
import os
import sys

from e2e_api import Call, Click, Expect, Fault, Scenario, WaitLog

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from assistant_link import app_list_bytes, desktop_link, lnk_target  # noqa: E402
from run_modes import (AGREE, LAUNCH, NEXT_EXTAPP, NEXT_FOLDER, NEXT_SHORTCUTS, FreshProduct,  # noqa: E402
                       StandInClient, cleaned_up, client_lives_briefly, full_name, install_folder, product_config)

TAG = "Icons"
OLD_APPS = [("Kelvash Old Tool", "bin\\old_tool.exe"), ("Kelvash Old Editor", "old\\editor.exe")]


class OlderApplications(Fault):
    """The default install folder holds the application list of an older installation, and the
    desktop the shortcut of one of its applications."""

    def prepare(self, ctx):
        folder = ctx.build.program_files() + "\\" + full_name(TAG)
        ctx.extra["default folder"] = folder
        os.makedirs(ctx.path(folder), exist_ok=True)
        with open(ctx.path(folder + "\\applist.dat"), "wb") as f:
            f.write(app_list_bytes(OLD_APPS))
        self.clean(ctx)

    def clean(self, ctx):
        for name, _ in OLD_APPS:
            if os.path.lexists(desktop_link(ctx.build, name)):
                os.remove(desktop_link(ctx.build, name))

    def stop(self, ctx):
        self.clean(ctx)


def only_adding_records_made_desktop_shortcuts(ctx):
    folder = install_folder(ctx)
    main = desktop_link(ctx.build, full_name(TAG))
    ctx.test.assertTrue(os.path.exists(main), main)
    ctx.test.assertEqual(lnk_target(main).lower(), (folder + "\\Launcher.exe").lower())
    for name, _ in OLD_APPS:
        ctx.test.assertFalse(os.path.lexists(desktop_link(ctx.build, name)), name)


SCENARIOS = [
    Scenario(
        name="install_over_old_applications_makes_no_shortcut_for_them", serve="client/", config=product_config(TAG),
        faults=[FreshProduct(TAG), OlderApplications(), StandInClient()], timeout=150,
        steps=[WaitLog("Server info ready"), Click((AGREE,)), Click((NEXT_FOLDER,)), Click((NEXT_SHORTCUTS,)),
               Click((NEXT_EXTAPP,)), WaitLog("Apply actions (sed.exe)"), Call(client_lives_briefly),
               Click((LAUNCH,))],
        expect=Expect(
            log=["Launcher run mode: rmInstall", "applist.dat is present, need to delete old icons",
                 "--- Start Install ---", "Name = Kelvash Old Editor", "Action = Del", "Name = Kelvash Old Tool",
                 "Action = Del", "eWindowsMessage_KelvashWorkResult::eLauncherCmd_Install .. OK", "RunClient()",
                 "Launcher finished"],
            checks=[only_adding_records_made_desktop_shortcuts, cleaned_up(TAG)])),
]
