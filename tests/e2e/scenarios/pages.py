"""The wizard's pages clicked as a player would, against the local update server: terms, folder,
shortcuts, the exit question on the message page and a language switch while the files download;
the launcher log tells what each click did, and a screenshot of each page is kept for people to
look at (build/<preset>/Testing/e2e/)."""
import os
import re
import subprocess
import sys

from e2e_api import (Call, Click, Close, Expect, FolderFile, Request, Scenario, Screenshot, SlowDown,
                     WaitLog, controls, pixels_differing, shot_path, theme_config, theme_skin, wait_controls)

import launcher_run

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
GOLDEN = os.path.join(SOURCE, "tests", "ui", "golden")
sys.path.insert(0, os.path.join(SOURCE, "tests", "ui", "skin_demo"))
import golden_compare  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_start import CHOOSE_NO_EXTRA_APPLICATION, PLACEHOLDERS, SCRIPT_ENV, end_client, installed  # noqa: E402
from tray import DAMAGED  # noqa: E402

AGREE, CANCEL_FOLDER, NEXT_FOLDER = 12348, 12392, 12350
LANGUAGE_COMBO = 12370
# The opaque part of the sample theme's terms page (step 1 of themes/default/config.xml).
TERMS_PAGE_SIZE = (640, 446)
BACK_SHORTCUTS, CANCEL_SHORTCUTS = 12379, 12381
MBOX_YES, MBOX_NO = 12417, 12418
NAME = "pages_folder_page_cancel_asks_and_no_returns"
CAPTION, FOLDER_TEXT = 0, 12409
# Names beyond ASCII, as a configuration (UTF-8) may give them.
WIDE_NAME = "Kelvash Z\u00f6\u00e9 \u03a9mega"
WIDE_CAPTION = "Kelvash \u00dcn\u00efcode \u0416 Caption"


def wide_names_config():
    """The sample configuration of a product of its own whose full name and window caption are
    not ASCII."""
    text = launcher_run.sample_config().decode("utf-8")
    for old, new in (("Software\\Kelvash Games\\Kelvash Launcher", "Software\\Kelvash Games\\Wide Names"),
                     ("<fullName>Kelvash Online</fullName>", "<fullName>%s</fullName>" % WIDE_NAME),
                     ("<taskbarCaption>Kelvash Online</taskbarCaption>",
                      "<taskbarCaption>%s</taskbarCaption>" % WIDE_CAPTION)):
        assert old in text, old
        text = text.replace(old, new)
    return text.encode("utf-8")


def wide_names_shown(ctx):
    """The window's caption is the configured one, and the folder page offers the program files
    folder named after the full name, both as the configuration spells them."""
    wait_controls(ctx, {CAPTION: (True, WIDE_CAPTION),
                        FOLDER_TEXT: (True, ctx.build.program_files() + "\\" + WIDE_NAME)}, timeout=30)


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


# ---- a language switch while the files download

DOWNLOAD_TEXT = 12410
SILENT_OFF = ('<silentDownload value="1"/>', '<silentDownload value="0"/>')
# A skin may give any page a language combo box: this one has it on the download page as well.
DOWNLOAD_INFO = '<text profile="body" func="download_info" pt="32,150" size="576,22"/>'
COMBO_ON_DOWNLOAD_PAGE = theme_skin(replace=(
    DOWNLOAD_INFO, DOWNLOAD_INFO + '\n      <combobox profile="combo" func="language" pt="458,100" size="150,110"/>'))
ENGLISH_PROGRESS = re.compile(r"^Downloaded (\d+) KB of (\d+) KB$")
GERMAN_PROGRESS = re.compile(r"^(\d+) KB von (\d+) KB heruntergeladen$")


def download_text(ctx):
    return controls(ctx, [DOWNLOAD_TEXT]).get(DOWNLOAD_TEXT, (False, ""))[1]


def total_kb(ctx):
    """The download's total as the progress shows it: data.rar's bytes in kilobytes, rounded by
    the text's "%.0f" (a fraction of a kilobyte counts)."""
    return "%.0f" % (ctx.server.build["packs"]["data.rar"]["size"] / 1024.0)


def progress_shown(ctx):
    seen = []
    ctx.test.assertTrue(launcher_run.wait_for(lambda: seen.append(download_text(ctx)) or
                                              ENGLISH_PROGRESS.match(seen[-1]), 60, step=0.5),
                        "no progress on the download page: %s" % seen[-1:])
    ctx.test.assertEqual(ENGLISH_PROGRESS.match(seen[-1]).group(2), total_kb(ctx), seen[-1])


def progress_translated(ctx):
    # Read at once after the switch: the progress in German, not an earlier text of the control.
    text = download_text(ctx)
    found = GERMAN_PROGRESS.match(text)
    ctx.test.assertIsNotNone(found, "after the switch the download page shows %r" % text)
    ctx.test.assertEqual(found.group(2), total_kb(ctx), text)


SCENARIOS = [
    # A full name and a caption beyond ASCII reach the window as written, not read in the
    # system's ANSI code page.
    Scenario(
        name="pages_caption_and_full_name_beyond_ascii", serve="client/", config=wide_names_config(),
        timeout=240,
        steps=[WaitLog("Server info ready"), Click((AGREE,)), Call(wide_names_shown),
               Click((CANCEL_FOLDER, MBOX_YES))],  # the launcher ends
        expect=Expect(log=["CLogic::OnBtnClicked: ID_BTN_AGREE", "CLogic::OnBtnClicked: ID_MBOX_BTN_YES",
                           "Launcher finished"])),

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

    # A player switches to German while data.rar downloads (music.ogg is damaged): the progress
    # under the bar stays a progress, in German, with the fractions of its kilobytes rounded, and
    # the download goes on to its end (no request for the terms takes its place); the client starts.
    Scenario(
        name="pages_language_switch_during_the_download_keeps_the_progress", guest=True, serve="client/",
        env=SCRIPT_ENV, config=theme_config(replace=SILENT_OFF), skin=COMBO_ON_DOWNLOAD_PAGE, timeout=240,
        faults=installed(["life=3"]) + [PLACEHOLDERS, FolderFile("data\\music.ogg", DAMAGED),
                                         SlowDown("/client/data.rar", "2k")],
        steps=CHOOSE_NO_EXTRA_APPLICATION + [
            WaitLog("CDownloader::DownloadUpdate: /client/data.rar"), Call(progress_shown),
            Click(("%d=1" % LANGUAGE_COMBO,)), Call(progress_translated)],
        expect=Expect(log=["CDownloader::DownloadUpdate: /client/data.rar", "CLogic::OnCBNSelChange: ID_CMB_LANGUAGE",
                           "Finish unpack thread .. OK", "RunClient()", "Launcher finished"],
                      log_not=["CDownloader::DownloadLicense"], checks=[end_client])),
]
