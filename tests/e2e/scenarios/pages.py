"""The wizard's pages clicked as a player would, against the local update server: terms, folder,
shortcuts and the exit question on the message page; the launcher log tells what each click did,
and a screenshot of each page is kept for people to look at (build/<preset>/Testing/e2e/)."""
from e2e_api import Click, Expect, Scenario, Screenshot, WaitLog, pixels_differing, shot_path

AGREE, CANCEL_FOLDER, NEXT_FOLDER = 12348, 12392, 12350
BACK_SHORTCUTS, CANCEL_SHORTCUTS = 12379, 12381
MBOX_YES, MBOX_NO = 12417, 12418
NAME = "pages_folder_page_cancel_asks_and_no_returns"


def question_is_a_page_of_its_own(ctx):
    """The exit question is drawn as a page of its own, not over the folder page."""
    ctx.test.assertGreater(pixels_differing(shot_path(ctx, "folder"), shot_path(ctx, "exit_question")), 0)


SCENARIOS = [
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
