"""The wizard's pages clicked as a player would, against the local update server: terms, folder,
the folder dialog, shortcuts, the exit question on the message page and a language switch while
the files download; the launcher log tells what each click did, and a screenshot of each page is
kept for people to look at (build/<preset>/Testing/e2e/)."""
import os
import re
import subprocess
import sys
import threading

from e2e_api import (AnswerMessage, Call, Click, Close, Expect, Fault, FolderFile, Request, Scenario, Screenshot,
                     SlowDown, WaitLog, click, controls, message_text, pixels_differing, shot_path, theme_config,
                     theme_skin, wait_controls)

import launcher_run

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
GOLDEN = os.path.join(SOURCE, "tests", "ui", "golden")
sys.path.insert(0, os.path.join(SOURCE, "tests", "ui", "skin_demo"))
import golden_compare  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_start import CHOOSE_NO_EXTRA_APPLICATION, PLACEHOLDERS, SCRIPT_ENV, end_client, installed  # noqa: E402
from tray import DAMAGED  # noqa: E402
from run_modes import NEXT_EXTAPP, NEXT_SHORTCUTS, FreshProduct, full_name, install_folder, product_config  # noqa: E402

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


# ---- the folder dialog (Browse on the folder page)

CHOOSE_FOLDER, DOWNLOAD_CANCEL = 12396, 12395
BROWSE = "Browse"


def browse_default(ctx):
    """The product's default folder: the program files folder and its full name."""
    return ctx.build.program_files() + "\\" + full_name(BROWSE)


def drive_root_with_product(ctx):
    return ctx.build.program_files().split("\\")[0] + "\\" + full_name(BROWSE)


class DefaultFolderExists(Fault):
    """The default folder is there already (empty)."""

    def prepare(self, ctx):
        os.makedirs(ctx.path(browse_default(ctx)), exist_ok=True)


def folder_shown(want):
    def check(ctx):
        wait_controls(ctx, {FOLDER_TEXT: (True, want(ctx))}, timeout=30)
    return check


def browse(mode, want):
    """Browse on the folder page, then in the dialog (choose_folder.exe) `mode`: "--keep",
    "--reselect" or a folder typed into the edit box; then OK. want(ctx) gives what the edit box
    showed at each step the tool reports ("opened", "other", "reselected", "chosen")."""
    def step(ctx):
        # The dialog is modal: the click returns once OK was pressed in it.
        clicked = threading.Thread(target=click, args=(ctx, (CHOOSE_FOLDER,)))
        clicked.start()
        out = ctx.build.wine(ctx.build.program("choose_folder"),
                             [launcher_run.WINDOW_CLASS, launcher_run.windows_path(ctx.build, ctx.exe), mode],
                             timeout=90)
        clicked.join(90)
        ctx.test.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        seen = dict(line.rstrip("\r").split(": ", 1) for line in out.stdout.splitlines() if ": " in line)
        ctx.test.assertEqual(seen, want(ctx), out.stdout)
    return step


def installed_in_the_default_folder(ctx):
    ctx.test.assertEqual(install_folder(ctx), browse_default(ctx))


def browse_row(name, mode, want, then, faults=(), log=(), messages=None, checks=()):
    """Browse on the folder page of a first install, the dialog as `mode` says, then the steps
    `then`; the player ends on a page whose Cancel asks the exit question, and answers Yes."""
    return Scenario(
        name=name, serve="client/", config=product_config(BROWSE), timeout=240,
        faults=[FreshProduct(BROWSE)] + list(faults),
        steps=[WaitLog("Server info ready"), Click((AGREE,)), Call(folder_shown(browse_default)),
               Call(browse(mode, want))] + list(then),
        expect=Expect(log=["CLogic::OnBtnClicked: ID_BTN_AGREE"] + list(log) + ["Launcher finished"],
                      messages=messages, checks=list(checks)))


SCENARIOS = [
    # A first install (no folder yet): the dialog opens at the program files folder with the
    # edit box showing the default folder; OK keeps that folder, and the assistant installs there.
    browse_row("pages_browse_ok_on_a_first_install_keeps_the_default_folder", "--keep",
               lambda ctx: {"opened": browse_default(ctx), "chosen": browse_default(ctx)},
               then=[Call(folder_shown(browse_default)), Click((NEXT_FOLDER,)), Click((NEXT_SHORTCUTS,)),
                     Click((NEXT_EXTAPP,)),
                     WaitLog("eWindowsMessage_KelvashWorkResult::eLauncherCmd_Install .. OK", 150),
                     WaitLog("CDownloader::DownloadUpdate: /client/client.zip"), Click((DOWNLOAD_CANCEL, MBOX_YES))],
               faults=[SlowDown("/client/client.zip", "2k")],
               log=["eWindowsMessage_KelvashWorkResult::eLauncherCmd_Install .. OK"],
               checks=[installed_in_the_default_folder]),
    # The player selects another folder, then again the one the dialog opened at (the program
    # files folder): each gives that folder and the product's folder name.
    browse_row("pages_browse_reselecting_the_opened_parent_adds_the_product_folder", "--reselect",
               lambda ctx: {"opened": browse_default(ctx), "other": drive_root_with_product(ctx),
                            "reselected": browse_default(ctx), "chosen": browse_default(ctx)},
               then=[Call(folder_shown(browse_default)), Click((CANCEL_FOLDER, MBOX_YES))]),
    # The default folder exists: the edit box shows it as it is (no product folder added inside
    # it), and OK keeps it. (Wine's dialog does not open its tree at a folder that deep, so the
    # selections are not made here.)
    browse_row("pages_browse_ok_keeps_an_existing_folder", "--keep",
               lambda ctx: {"opened": browse_default(ctx), "chosen": browse_default(ctx)},
               then=[Call(folder_shown(browse_default)), Click((CANCEL_FOLDER, MBOX_YES))],
               faults=[DefaultFolderExists()]),
    # A relative folder typed into the edit box is refused as an empty one is (string 93); the
    # folder page keeps the default folder.
    browse_row("pages_browse_relative_folder_is_refused", "Games",
               lambda ctx: {"opened": browse_default(ctx), "chosen": "Games"},
               then=[AnswerMessage(text=message_text(93)), Call(folder_shown(browse_default)),
                     Click((CANCEL_FOLDER, MBOX_YES))],
               messages=[message_text(93), message_text(3)]),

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
