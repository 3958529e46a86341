"""Where the update road must neither hang nor refuse a working server: requests that cannot be
sent (the test build leaves them unsent, as a transport that refuses them would) take the retry
road like unanswered ones; a build description without launcherCRC still brings a new launcher;
a description that unpacks past its limit is named as refused; a worker that never returns does
not keep the launcher alive once its window is gone."""
import io
import os
import re
import sys
import zipfile

from e2e_api import (AnswerMessage, AnswerMessagePages, Call, Click, Close, Expect, Fault, Scenario, Sleep, WaitLog,
                     WaitMessage, message_text)

import launcher_run

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from download_road import (BUSY_BODY, CLOSE_BUTTON, MBOX_YES, Proxy, file_bytes, image_b, installed,  # noqa: E402
                           road, self_update, three_launchers_finished, tmp_copy)
from fault_proxy import Rule  # noqa: E402
from run_modes import NEXT_EXTAPP, FreshProduct, product_config  # noqa: E402
from work_steps import NO_RUNTIME, YES_NO, OlderWindows, UpdatePackageServed, question_shown  # noqa: E402

CANCEL_BUTTON = 12421
UNSENT = "LAUNCHER_TEST_UNSENT_%s_REQUESTS"


def unsent(kind, value="1"):
    return {UNSENT % kind: value}


# ---- the build description as served


def served_description(ctx, text):
    """The served update.rxml (ZIP form) holds this description from now on."""
    with zipfile.ZipFile(os.path.join(ctx.server.folder, "www", "client", "update.rxml"), "w",
                         zipfile.ZIP_DEFLATED) as z:
        z.writestr("update.xml", text)
    ctx.server.build["update_xml"] = text


class DescriptionEdit(Fault):
    """The served description (made by the faults before this one) edited by edit(text); with
    previous_modification, the folder holds the same description as saved by an earlier run of
    another modification."""

    def __init__(self, edit, previous_modification=None):
        self.edit = edit
        self.previous_modification = previous_modification

    def prepare(self, ctx):
        text = ctx.server.build["update_xml"]
        edited = self.edit(text)
        ctx.test.assertNotEqual(edited, text)
        served_description(ctx, edited)
        if self.previous_modification:
            with open(ctx.path("update.xml"), "w", encoding="utf-8", newline="") as f:
                f.write(edited.replace('modification="sample-1"',
                                       'modification="%s"' % self.previous_modification))


def without_launcher_crc(text):
    return re.sub(r' launcherCRC="\d+"', "", text)


def with_other_launcher_crc(text):
    return re.sub(r' launcherCRC="(\d+)"', lambda m: ' launcherCRC="%d"' % (int(m.group(1)) ^ 1), text)


class OversizedDescription(Fault):
    """update.rxml is a small ZIP whose update.xml unpacks to 17 MiB, past its 16 MiB limit."""

    def prepare(self, ctx):
        body = io.BytesIO()
        with zipfile.ZipFile(body, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("update.xml", b"<UPDATE>" + b" " * (17 << 20) + b"</UPDATE>")
        ctx.test.assertLess(len(body.getvalue()), 1 << 20)
        with open(os.path.join(ctx.server.folder, "www", "client", "update.rxml"), "wb") as f:
            f.write(body.getvalue())


# ---- checks


def replaced_by_b(ctx):
    ctx.test.assertEqual(file_bytes(ctx.exe), file_bytes(image_b(ctx)))
    ctx.test.assertFalse(os.path.exists(tmp_copy(ctx)))


def launcher_kept(ctx):
    ctx.test.assertEqual(file_bytes(ctx.exe), ctx.extra["launcher before"])
    ctx.test.assertFalse(os.path.exists(tmp_copy(ctx)))


class KeepLauncherBytes(Fault):
    def filled(self, ctx):
        ctx.extra["launcher before"] = file_bytes(ctx.exe)


def refused_image(name, previous_modification=None):
    """launcherCRC given and not the served image's: refused (message 40), the player cancels,
    the launcher stays as it was; also when the description's modification changed."""
    return self_update(
        name, faults=[DescriptionEdit(with_other_launcher_crc, previous_modification), KeepLauncherBytes()],
        steps=[AnswerMessage(text=message_text(40), button=CANCEL_BUTTON), AnswerMessagePages()],
        expect=Expect(code=None, log=["Finish check thread .. OK, only launcher update",
                                      "new launcher image refused: wrong image CRC",
                                      "warning: crc or size is not correct", "MessageBox", "Launcher finished"],
                      log_not=["new launcher image checked", "Create process Launcher.tmp.exe"],
                      checks=[launcher_kept]))


# ---- a worker that never returns


class InstalledFileToCheck(Fault):
    """One file of the build lies in the folder with its listed size, so the full check reads it."""

    def prepare(self, ctx):
        size = ctx.server.build["packs"]["client.zip"]["files"]["readme.txt"]["size"]
        with open(ctx.path("readme.txt"), "wb") as f:
            f.write(b"x" * size)


def read_stalled(ctx):
    ctx.test.assertTrue(launcher_run.wait_for(lambda: os.path.exists(ctx.path("read-stalled")), 120),
                        "the checker never read a file:\n" + ctx.log_now()[-3000:])


def unsent_first(name, kind, request_log, retry_log, **kw):
    """The first request of a kind is left unsent: it is counted, made again a second later and
    answered."""
    return road(name, [Proxy("road")], test_seams=True, env=unsent(kind),
                expect=Expect(log=[request_log + ": the request could not be sent"] + retry_log
                              + ["Fast update finished .. OK", "Launcher finished"],
                              checks=[installed()]), **kw)


SCENARIOS = [
    # ---- requests that cannot be sent
    unsent_first("unsent_description_request_is_made_again", "UPDATE_XML", "DownloadUpdateXml",
                 ["Network error, Request: update.rxml", "continue downloading xml attempt #1",
                  "update.rxml Received"]),
    # The first server answers busy (its attempts end at once); the repeat on the second server
    # cannot be sent and is made again there.
    road("unsent_repeat_on_the_next_server_is_made_again",
         [Proxy("first", [Rule("busy", "update.rxml", count=1, body=BUSY_BODY)]), Proxy("second")],
         servers=("first", "second"), test_seams=True, env=unsent("UPDATE_XML", "1:1"),
         expect=Expect(log=["Network error, Request: update.rxml", "attempts run out", "Selecting server URL: ",
                            "continue downloading xml attempt #1",
                            "DownloadUpdateXml: the request could not be sent",
                            "Network error, Request: update.rxml", "continue downloading xml attempt #2",
                            "update.rxml Received", "Fast update finished .. OK", "Launcher finished"],
                       checks=[installed()])),
    # The terms of a multi-page install: asked for again, shown; the player then leaves.
    Scenario(name="road_unsent_terms_request_is_made_again", serve="client/", config=product_config("Unsent"),
             faults=[FreshProduct("Unsent")], test_seams=True, env=unsent("LICENSE"), timeout=120,
             steps=[WaitLog("License Ready"), Close(), AnswerMessagePages(button=MBOX_YES)],
             expect=Expect(code=None, log=["Launcher run mode: rmInstall",
                                           "DownloadLicense: the request could not be sent", "net error License",
                                           "continue downloading license attempt #1",
                                           "CDownloader::DownloadLicense: ", "License Ready", "Launcher finished"])),
    # The operating-system update is never repeated: its failure is the fatal message.
    Scenario(name="road_unsent_system_update_request_shows_its_failure", serve="client/", test_seams=True,
             env=dict(NO_RUNTIME, **unsent("KB")), timeout=120,
             faults=[OlderWindows("win7"), UpdatePackageServed()],
             steps=[WaitLog("UCRT is not present!"), WaitLog("Msg cycle - start"), Call(question_shown(YES_NO)),
                    Click((MBOX_YES,)), WaitLog("MessageBox", count=2), AnswerMessagePages()],
             expect=Expect(code=None, log=["ID_MBOX_BTN_YES", "DownloadKB: the request could not be sent",
                                           "net error KB file", "MessageBox", "Launcher finished"],
                           log_not=["CDownloader::DownloadKB: "])),

    # ---- the new launcher against the description's launcherCRC
    # No launcherCRC: the image of the described size is taken (the running launcher is unsigned,
    # so no signer stands against it) and replaces the launcher.
    self_update("no_launcher_crc_takes_the_image_of_the_described_size",
                faults=[DescriptionEdit(without_launcher_crc)], steps=[AnswerMessagePages()],
                after=[Call(three_launchers_finished)],
                expect=Expect(log=["Finish check thread .. OK, only launcher update",
                                   "new launcher image checked by its size .. OK",
                                   "Create process Launcher.tmp.exe from Launcher.exe",
                                   "new launcher image checked by its size .. OK", "Process started succesful"],
                              log_has=["Runned temp copy of launcher", "Fast update finished .. OK"],
                              log_not=["new launcher image refused"],
                              checks=[replaced_by_b, installed()])),
    # Given and matching: download_a_to_b_replaces_the_launcher_and_leaves_no_copy.
    refused_image("other_launcher_crc_refuses_the_image"),
    # The description's modification changed since the saved one: still refused.
    refused_image("other_launcher_crc_refuses_the_image_also_for_a_new_modification",
                  previous_modification="sample-0"),

    # ---- a description that unpacks past its limit
    # Every server gives the same: the player is told, and closes the window there.
    road("description_unpacking_past_its_limit_is_refused_as_such", [Proxy("road")], faults=[OversizedDescription()],
         timeout=300, steps=[WaitMessage(), Sleep(1), Click((CLOSE_BUTTON,))],
         expect=Expect(code=None, log=["update.rxml Received",
                                       "update.rxml refused: update.xml unpacks past its limit of 16777216 bytes "
                                       "(error 0x20000005, ",
                                       "Network error, Request: update.rxml", ".. System error code: 536870917",
                                       "MessageBox", "Launcher finished"],
                       log_not=["System error code: 0,"])),

    # ---- a worker that never returns
    # Once the player has chosen the extra applications, the checker's file read stalls for good;
    # the player closes the window. The client data is saved, the checker is waited for within
    # its bound, and the launcher ends without it.
    Scenario(name="road_stuck_checker_does_not_keep_the_launcher_alive", guest=True, serve="client/",
             test_seams=True, env={"LAUNCHER_TEST_STALLED_READ": "1"}, faults=[InstalledFileToCheck()], timeout=120,
             steps=[WaitLog("ID_BTN_NEXT_ICONS"), Click((NEXT_EXTAPP,)), Call(read_stalled), Close(),
                    AnswerMessagePages(button=MBOX_YES)],
             expect=Expect(code=0, log=["Init check thread", "--- Start Uninit ---", "Saving CUD file... ",
                                        "Stop checker & unpaker threads",
                                        "  checker still running, waiting for it to stop",
                                        "  checker did not stop: the launcher ends without it",
                                        "Net transport shutdown .. OK", "--- Uninit finished ---",
                                        "Launcher finished"],
                           files={"CUD.dat": True})),
]
