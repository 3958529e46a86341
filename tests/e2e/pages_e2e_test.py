#!/usr/bin/env python3
"""The wizard's pages under Wine, clicked as a player would, against the local update server:
terms, folder, shortcuts and the exit question on the message page; the launcher log tells what
each click did, and a screenshot of each page is kept for people to look at.

  pages_e2e_test.py Launcher.exe set_resource.exe forge_messages.exe close_boxes.exe WINE_RUN
                    click_buttons.exe [TEST_CLASS ...]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import launcher_run  # noqa: E402
import update_server  # noqa: E402

BUILD = None
CLICK = None


def click(exe, *ids):
    result = BUILD.wine(CLICK, [launcher_run.WINDOW_CLASS, launcher_run.windows_path(BUILD, exe)]
                        + [str(i) for i in ids], timeout=90)
    if result.returncode != 0:
        raise AssertionError("click %s: %s %s" % (ids, result.stdout, result.stderr))
    time.sleep(1)


class PageFlowTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="e2e_pages_", dir=BUILD.drive_c())
        self.addCleanup(shutil.rmtree, self.root, True)

    def assertInOrder(self, log, lines):
        at = 0
        for line in lines:
            found = log.find(line, at)
            self.assertGreaterEqual(found, 0, "missing %r after position %d in:\n%s" % (line, at, log))
            at = found + len(line)

    def test_folder_page_cancel_asks_and_no_returns(self):
        folder = os.path.join(self.root, "install")
        exe, _ = launcher_run.prepare_launcher(BUILD, folder)
        shots = {}
        names = ["folder", "exit_question", "shortcuts"]
        paths = {n: os.path.join(BUILD.output_dir(), "e2e_pages_%s.png" % n) for n in names}
        for path in paths.values():
            if os.path.exists(path):
                os.remove(path)
        with update_server.UpdateServer(os.path.join(self.root, "srv"), launcher=exe) as server:
            launcher_run.fill_placeholders(exe, server.url, server.url + "client/")

            def walk(process):
                launcher_run.wait_for(lambda: any(r[0].startswith("GET /client/update.rxml")
                                                  for r in server.access_log()), 90)
                time.sleep(4)  # the terms page shows
                click(exe, 12348)  # accept the terms
                shots["folder"] = launcher_run.screenshot(paths["folder"])
                click(exe, 12392)  # cancel on the folder page: the exit question
                shots["exit_question"] = launcher_run.screenshot(paths["exit_question"])
                click(exe, 12418)  # No: back to the folder page
                click(exe, 12350)  # next: the shortcuts page
                shots["shortcuts"] = launcher_run.screenshot(paths["shortcuts"])
                click(exe, 12379, 12381, 12417)  # back, cancel, Yes: the launcher ends

            run = launcher_run.run_launcher(BUILD, exe, [], timeout=240, while_running=walk)
        self.assertEqual(run.code, 0, run.log)
        self.assertInOrder(run.log, [
            "CLogic::OnBtnClicked: ID_BTN_AGREE",
            "CLogic::OnBtnClicked: ID_BTN_CANCEL",
            "|              MessageBox              |",
            " --------------------------------------",
            "CLogic::OnBtnClicked: ID_MBOX_BTN_NO",
            "CLogic::OnBtnClicked: ID_BTN_NEXT",
            "CLogic::OnBtnClicked: ID_BTN_BACK_ICONS",
            "CLogic::OnBtnClicked: ID_BTN_CANCEL",
            "|              MessageBox              |",
            "CLogic::OnBtnClicked: ID_MBOX_BTN_YES",
            "Launcher finished",
        ])
        for name in names:
            width, height, colours = shots[name]
            self.assertGreater(colours, 50, paths[name])
        # The question is a page of its own, not the folder page.
        diff = subprocess.run(["compare", "-metric", "AE", paths["folder"], paths["exit_question"],
                               "null:"], capture_output=True, text=True)
        self.assertNotEqual(diff.stderr.split(" ")[0].strip(), "0")


if __name__ == "__main__":
    BUILD = launcher_run.Build(*sys.argv[1:6])
    CLICK = os.path.abspath(sys.argv[6])
    unittest.main(argv=sys.argv[:1] + sys.argv[7:], verbosity=2)
