"""The wizard's pages clicked as a player would, against the local update server: terms, folder,
shortcuts and the exit question on the message page; the launcher log tells what each click did,
and a screenshot of each page is kept for people to look at (build/<preset>/Testing/e2e/)."""
import os
import subprocess
import sys

from e2e_api import Click, Close, Expect, Request, Scenario, Screenshot, WaitLog, pixels_differing, shot_path

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
GOLDEN = os.path.join(SOURCE, "tests", "ui", "golden")
sys.path.insert(0, os.path.join(SOURCE, "tests", "ui", "skin_demo"))
import golden_compare  # noqa: E402

AGREE, CANCEL_FOLDER, NEXT_FOLDER = 12348, 12392, 12350
LANGUAGE_COMBO = 12370
# The opaque part of the sample theme's terms page (step 1 of themes/default/config.xml).
TERMS_PAGE_SIZE = (640, 446)
BACK_SHORTCUTS, CANCEL_SHORTCUTS = 12379, 12381
MBOX_YES, MBOX_NO = 12417, 12418
NAME = "pages_folder_page_cancel_asks_and_no_returns"


def question_is_a_page_of_its_own(ctx):
    """The exit question is drawn as a page of its own, not over the folder page."""
    ctx.test.assertGreater(pixels_differing(shot_path(ctx, "folder"), shot_path(ctx, "exit_question")), 0)


def language_switch_shots(ctx):
    """The terms page before and after the switch to German matches its golden PNG, the two
    differ, and both go on a contact sheet beside them."""
    shots = [("terms_en", shot_path(ctx, "terms_en")), ("terms_de", shot_path(ctx, "terms_de"))]
    for name, shot in shots:
        problem = golden_compare.check_golden(
            name, shot, os.path.join(GOLDEN, "e2e_language_switch_%s.png" % name))
        ctx.test.assertIsNone(problem, problem)
    ctx.test.assertGreater(pixels_differing(shots[0][1], shots[1][1]), 0)
    sheet = shot_path(ctx, "contact_sheet")
    args = ["montage"]
    for name, shot in shots:
        args += ["-label", name, shot]
    subprocess.run(args + ["-tile", "2x", "-geometry", "+6+6", "-background", "#808080", sheet],
                   check=False)


SCENARIOS = [
    # A player on the terms page picks German in the language combo box: the texts, the fonts
    # (German has its own font slot), the page image (its German variant) and the step text
    # follow, and the terms are asked for again in German and shown.
    Scenario(
        name="pages_language_switch_on_terms_page", serve="client/", timeout=240,
        steps=[WaitLog("Server info ready"),
               Screenshot("terms_en", size=TERMS_PAGE_SIZE, min_colours=50, stable=True),
               Click(("%d=1" % LANGUAGE_COMBO,)), WaitLog("License Ready", count=2),
               Screenshot("terms_de", size=TERMS_PAGE_SIZE, min_colours=50, stable=True), Close()],
        expect=Expect(
            log=["License Ready", "Server info ready", "CDownloader::DownloadLicense: /client/license",
                 "License received", "License Ready", "Launcher finished"],
            requests=[Request("GET /client/license?LANG=en", status="200"),
                      Request("GET /client/license?LANG=de", status="200")],
            checks=[language_switch_shots])),

    Scenario(
        name=NAME, serve="client/", timeout=240,
        steps=[WaitLog("Server info ready"),
               Click((AGREE,)), Screenshot("folder", min_colours=50, stable=True),
               Click((CANCEL_FOLDER,)), Screenshot("exit_question", min_colours=50, stable=True),
               Click((MBOX_NO,)),  # back to the folder page
               Click((NEXT_FOLDER,)), Screenshot("shortcuts", min_colours=50, stable=True),
               Click((BACK_SHORTCUTS, CANCEL_SHORTCUTS, MBOX_YES))],  # the launcher ends
        expect=Expect(
            log=["CLogic::OnBtnClicked: ID_BTN_AGREE",
                 "CLogic::OnBtnClicked: ID_BTN_CANCEL",
                 "|              MessageBox              |",
                 " --------------------------------------",
                 "CLogic::OnBtnClicked: ID_MBOX_BTN_NO",
                 "CLogic::OnBtnClicked: ID_BTN_NEXT",
                 "CLogic::OnBtnClicked: ID_BTN_BACK_ICONS",
                 "CLogic::OnBtnClicked: ID_BTN_CANCEL",
                 "|              MessageBox              |",
                 "CLogic::OnBtnClicked: ID_MBOX_BTN_YES",
                 "Launcher finished"],
            checks=[question_is_a_page_of_its_own])),
]
