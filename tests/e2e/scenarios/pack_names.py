"""Entry names of a served pack that Windows reads as a device (CON, nul.txt, aux\\...) or writes
under another name (trailing dots and blanks are dropped, so "x.dat." would be a second name of
"x.dat"): a guest folder's update fetches the pack, and the launcher refuses the entry whatever
GetFullPathNameW makes of it, as the build description's FILE names are refused. Each row: the
unpack error's message page (string 19), the log's unpack error, and nothing written for the
entry, neither in the folder nor beside it."""
import os
import sys

from e2e_api import AnswerMessage, Expect, Fault, FolderFile, Scenario, message_text

import update_server

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_start import (CHOOSE_NO_EXTRA_APPLICATION, PLACEHOLDERS, SCRIPT_ENV, BuildWithClient,  # noqa: E402
                          ClientScript, InstalledBuild, standin_program)
from tray import DAMAGED  # noqa: E402

# The pack each row's entry goes into, and the listed file damaged in the folder so that the
# update fetches it.
DAMAGED_FILE = {"client.zip": "readme.txt", "data.rar": "data\\music.ogg"}
STATUS = {"client.zip": "pkg unpack error : ", "data.rar": "pkg(rar) unpack error : "}
EVIL = b"written for an entry name the build cannot describe\r\n"


class BuildWithUnlistedEntry(BuildWithClient):
    """The sample build whose pack holds one more entry than its description names."""

    def __init__(self, pack, entry):
        BuildWithClient.__init__(self)
        self.pack = pack
        self.entry = entry

    def prepare(self, ctx):
        ctx.server.build = update_server.make_build(ctx.server.folder, ctx.exe, client_program=standin_program(ctx),
                                                    unlisted={self.pack: {self.entry: EVIL}})


class FolderListings(Fault):
    """Remembers what the scenario's folder (the guest folder's parent) holds before the run."""

    def prepare(self, ctx):
        ctx.extra["beside before"] = sorted(os.listdir(ctx.root))


def files_holding(folder, data):
    """The files below folder whose bytes are data."""
    found = []
    for top, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(top, name)
            try:
                with open(path, "rb") as f:
                    if f.read(len(data) + 1) == data:
                        found.append(path)
            except OSError:
                pass
    return found


def nothing_written_for_the_entry(ctx):
    ctx.test.assertEqual(files_holding(ctx.root, EVIL), [])
    ctx.test.assertEqual(sorted(os.listdir(ctx.root)), ctx.extra["beside before"])


def row(name, pack, entry):
    return Scenario(
        name="pack_entry_" + name, guest=True, serve="client/", env=SCRIPT_ENV,
        faults=[BuildWithUnlistedEntry(pack, entry), InstalledBuild(), ClientScript(["life=3"]), PLACEHOLDERS,
                FolderFile(DAMAGED_FILE[pack], DAMAGED), FolderListings()],
        steps=CHOOSE_NO_EXTRA_APPLICATION + [AnswerMessage(text=message_text(19))],
        expect=Expect(log=["CDownloader::DownloadUpdate: /client/" + pack, "Finish unpack thread .. Fail",
                           STATUS[pack], "Launcher finished"],
                      log_not=["Finish unpack thread .. OK", "RunClient()"], messages=[message_text(19)],
                      checks=[nothing_written_for_the_entry]))


SCENARIOS = [
    row("device_name_con", "client.zip", "CON"),
    row("device_name_with_extension", "client.zip", "nul.txt"),
    row("device_name_as_folder", "client.zip", "aux\\x.dat"),
    row("trailing_dot", "client.zip", "x.dat."),
    row("trailing_blank", "client.zip", "x.dat "),
    row("folder_with_trailing_dot", "client.zip", "sub.\\x.dat"),
    row("rar_trailing_dot", "data.rar", "x.dat."),
    row("rar_device_name_with_extension", "data.rar", "com1.log"),
]
