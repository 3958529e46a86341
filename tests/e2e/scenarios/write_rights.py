"""The write test of a standard installation's start: the product's registry keys are created one
after the other, and the first that cannot be created is named in the log before the assistant is
asked for the rights. Here the product's key and its "Install" key are volatile (volatile_key.exe
keeps them while the launcher runs), so "Language", a lasting key below them, cannot be created."""
import os
import subprocess
import sys

from e2e_api import Close, Expect, Fault, Scenario, WaitLog

import launcher_run

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_modes import REG_PATH, FreshProduct, OlderInstallation, StandInClient, product_config  # noqa: E402

TAG = "Rights"


class VolatileRegistration(Fault):
    """The launcher's folder registered in the product's folder list through volatile keys."""

    def __init__(self):
        self.holder = None

    def filled(self, ctx):
        folder = "C:" + launcher_run.windows_path(ctx.build, ctx.folder)
        self.holder = subprocess.Popen([ctx.build.wine_run, ctx.build.program("volatile_key"), REG_PATH % TAG,
                                        "Install", "Directory", folder, "3600"],
                                       env=ctx.build.env, stdout=subprocess.PIPE, text=True)
        ctx.test.assertEqual(self.holder.stdout.readline().strip(), "made")

    def stop(self, ctx):
        if self.holder:
            self.holder.kill()
            self.holder.wait()
            self.holder.stdout.close()


SCENARIOS = [
    Scenario(
        name="rights_key_that_cannot_be_created_is_named", serve="client/", config=product_config(TAG),
        faults=[FreshProduct(TAG), StandInClient(), OlderInstallation(), VolatileRegistration()], timeout=120,
        steps=[WaitLog("Can not write to reg path: "), Close()],
        expect=Expect(code=None,
                      log=["Launcher run mode: rmUpdate",
                           "Can not write to reg path: " + REG_PATH % TAG + "\\Language\r\n",
                           "Unpacking Kelvash to temp"],
                      log_count={"Can not write to reg path: ": 1})),
]
