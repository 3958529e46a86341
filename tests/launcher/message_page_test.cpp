/*
 * Drives the message page against fake controls and fake actions and checks what the user would
 * see and what the wizard would do. Showing a message saves the current page, switches to the
 * message page, fills one of two lists and makes the buttons of the set visible. A click on a
 * button then acts on the message state and the run mode: it returns to a page or calls an action.
 * The fake actions record their calls in order, so a test compares the whole list and also notices
 * a call too many.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "wizard_fakes.h"

namespace {

using Calls = std::vector<std::string>;
const int kButtons[] = {12419, 12417, 12418, 12420, 12421};

// Gives the visible ids in the order of kButtons, each followed by a space, which is why the
// expected texts end in one.
std::string VisibleButtons(FakeControls& controls)
{
    std::string shown;
    for (int id : kButtons) {
        if (controls[id].visible)
            shown += std::to_string(id) + " ";
    }
    return shown;
}

} // namespace

TEST(MessagePage, ButtonSets)
{
    struct Case {
        int set;
        const char* shown;
    } cases[] = {
        {mbOk, "12419 "},
        {mbYesNo, "12417 12418 "},
        {mbRetryCancel, "12420 12421 "},
        // Sets without buttons of their own show OK, whatever was shown before.
        {1, "12419 "},
        {2, "12419 "},
        {-1, "12419 "},
        {99, "12419 "},
    };
    for (const Case& c : cases) {
        // A box shown earlier leaves its buttons visible, so each set is tried after each of the
        // three defined ones. A new fixture per pair keeps the 21 combinations apart.
        for (int before : {mbOk, mbYesNo, mbRetryCancel}) {
            WizardFixture f;
            f.controls.AddAll();
            f.Pages().ShowMessageBox(u"first", msInfo, before, false, meNone);
            f.Pages().ShowMessageBox(u"second", msInfo, c.set, false, meNone);
            EXPECT_EQ(VisibleButtons(f.controls), c.shown) << c.set << " after " << before;
        }
    }
}

TEST(MessagePage, UndefinedSetAfterAQuestionCannotEndTheWork)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.page = wsFolder;
    // The first call saves wsFolder and moves to wsMessage; the second saves wsMessage in turn. OK
    // therefore leads back to the message page, and the answer to the question is not given by
    // accident.
    f.Pages().ShowMessage(3, msInfo, mbYesNo, false);
    f.Pages().ShowMessage(93, msInfo, 1, false);
    EXPECT_FALSE(f.controls[12417].visible);
    f.Click(12419);
    EXPECT_EQ(f.state.page, wsMessage); // the saved page is the question's page
    EXPECT_EQ(std::count(f.actions.calls.begin(), f.actions.calls.end(), "Finish"), 0);
}

TEST(MessagePage, ListsEditBoxLinkAndPage)
{
    // The error list is 12405, the ordinary one 12404. A width of 0 reported by the control falls
    // back to 35 or 45 characters; any other value listed is used as it is, even 1. Edit box and
    // link depend on the extra argument alone, not on the list.
    struct Case {
        bool singlePage, errorList;
        int extra, maxChars;
        int list, width, page;
    } cases[] = {
        {false, false, meNone, 0, 12404, 45, wsMessage},
        {false, true, meNone, 0, 12405, 35, wsMessage},
        {true, false, meEdit, 0, 12404, 45, ssMessage},
        {true, true, meLink, 0, 12405, 35, ssMessage},
        {false, false, meLink, 60, 12404, 60, wsMessage},
        {false, true, meEdit, 1, 12405, 1, wsMessage},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        f.controls.AddAll();
        f.controls[12404].maxChars = c.maxChars;
        f.controls[12405].maxChars = c.maxChars;
        f.controls[12404].lines = {u"old"};
        f.controls[12405].lines = {u"old"};
        // Text left from an earlier question must be gone, even when the edit box stays hidden.
        f.controls[12422].text = u"typed before";
        f.state.singlePageMode = c.singlePage;
        // A page number unlike the two message pages, to show that it is saved before the switch.
        f.state.page = 7;
        f.Pages().ShowMessageBox(u"Grüße", msFolderProblem, mbOk, c.errorList, c.extra);
        EXPECT_EQ(f.state.page, c.page);
        EXPECT_EQ(f.state.savedPage, 7);
        EXPECT_EQ(f.state.messageState, msFolderProblem);
        EXPECT_TRUE(f.state.dialogShown);
        // The old line must be replaced in a single fill, not added to.
        ASSERT_EQ(f.controls[c.list].fills.size(), 1u);
        EXPECT_EQ(f.controls[c.list].fills[0], std::make_pair(std::string("Grüße"), c.width));
        EXPECT_EQ(f.controls[c.list].lines, std::vector<std::u16string>{u"Grüße"});
        EXPECT_EQ(f.controls[12404].visible, !c.errorList);
        EXPECT_EQ(f.controls[12405].visible, c.errorList);
        EXPECT_EQ(f.controls[12406].visible, c.errorList);
        EXPECT_EQ(f.controls[12422].visible, c.extra == meEdit);
        EXPECT_EQ(f.controls[12424].visible, c.extra == meEdit);
        EXPECT_EQ(f.controls[12423].visible, c.extra == meLink);
        EXPECT_TRUE(f.controls[12422].text.empty());
        EXPECT_EQ(f.actions.calls, Calls{"BringWindowToFront"});
    }
}

TEST(MessagePage, LogFrame)
{
    WizardFixture f;
    f.controls.AddAll();
    // The log stands in the middle of a line, so the frame has to begin with a line break. The
    // title has 10 letters between two runs of 14 spaces, which fills the 38 columns of the
    // border.
    f.actions.log = "open line";
    f.Pages().ShowMessageBox(u"x", msInfo, mbOk, false, meNone);
    EXPECT_EQ(f.actions.log, "open line\n"
                             " --------------------------------------\n"
                             "|              MessageBox              |\n"
                             "|--------------------------------------|\n"
                             " --------------------------------------\n"
                             "\n");
}

TEST(MessagePage, OkByState)
{
    // OK normally returns to the saved page. A folder problem during an install goes to wsFolder
    // instead, whatever was saved, except in single-page mode, which has no separate folder step
    // to return to. In the update and uninstaller rows the same state finishes the program. Where
    // an action is called, the page stays wsMessage.
    struct Case {
        int state;
        RunMode mode;
        bool singlePage;
        Calls calls;
        int page;
    } cases[] = {
        {msInfo, rmInstall, false, {}, wsShortcuts},
        {msRuntimeMissing, rmInstall, false, {"OnKBInstalled"}, wsMessage},
        {msFolderProblem, rmInstall, false, {}, wsFolder},
        {msFolderProblem, rmInstall, true, {}, wsShortcuts},
        {msFolderProblem, rmUpdate, false, {"Finish"}, wsMessage},
        {msFolderProblem, rmUninstaller, true, {"Finish"}, wsMessage},
        {msCancelOnOk, rmInstall, false, {"DropCustomUrl", "Finish"}, wsMessage},
        {msTermsFailed, rmInstall, false, {}, wsShortcuts},
        {msBuildInfoFailed, rmInstall, false, {}, wsShortcuts},
        {msFileFailed, rmInstall, false, {}, wsShortcuts},
        {msExitWhileAssistant, rmInstall, false, {}, wsShortcuts},
        {msAssistantFailed, rmInstall, false, {}, wsShortcuts},
        {msFatal, rmInstall, false, {"Finish"}, wsMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        WizardFixture f;
        f.controls.AddAll();
        f.state.runMode = c.mode;
        f.state.singlePageMode = c.singlePage;
        f.state.page = wsMessage;
        f.state.savedPage = wsShortcuts;
        f.state.messageState = c.state;
        // Disabled beforehand, so that finding it enabled proves the click did it.
        f.controls[12353].enabled = false;
        f.Click(12419);
        EXPECT_EQ(f.actions.calls, c.calls);
        EXPECT_EQ(f.state.page, c.page);
        // The single-page folder problem gives the install controls back.
        EXPECT_EQ(f.controls[12353].enabled,
                  c.state == msFolderProblem && c.mode == rmInstall && c.singlePage);
    }
}

TEST(MessagePage, OkOnTheAddressQuestionTakesTheTypedAddress)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.messageState = msAskAddress;
    f.state.savedMessageState = msBuildInfoFailed;
    f.Pages().SetMessageText(u"http://mirror.example");
    f.Click(12419);
    EXPECT_EQ(f.actions.calls, Calls{"OnCustomAddress http://mirror.example"});
    // The question has replaced the state of the message below it; answering brings that state
    // back.
    EXPECT_EQ(f.state.messageState, msBuildInfoFailed);

    // No edit box: an empty address, which the selector refuses.
    WizardFixture g;
    g.controls.Add({12422});
    g.state.messageState = msAskAddress;
    g.Pages().SetMessageText(u"ignored");
    EXPECT_TRUE(g.controls[12422].text.empty());
    g.Click(12419);
    // The empty address is still handed on, so the click is not swallowed.
    EXPECT_EQ(g.actions.calls, Calls{"OnCustomAddress "});
}

TEST(MessagePage, CancelAfterAFailedAssistantInstallReturnsToTheMainPage)
{
    // Going back needs all five conditions at once. Each later row differs from the first in
    // exactly one column, so dropping any one condition would fail its row.
    struct Case {
        bool singlePage;
        RunMode mode;
        int state, savedPage, command;
        bool back;
    } cases[] = {
        {true, rmInstall, msAssistantFailed, ssMain, 1, true},
        {false, rmInstall, msAssistantFailed, ssMain, 1, false},
        {true, rmUpdate, msAssistantFailed, ssMain, 1, false},
        {true, rmInstall, msFileFailed, ssMain, 1, false},
        {true, rmInstall, msAssistantFailed, ssResult, 1, false},
        {true, rmInstall, msAssistantFailed, ssMain, 3, false},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        f.controls.AddAll();
        f.state.singlePageMode = c.singlePage;
        f.state.runMode = c.mode;
        f.state.messageState = c.state;
        f.state.savedPage = c.savedPage;
        f.state.assistantCommand = c.command;
        f.state.page = c.singlePage ? ssMessage : wsMessage;
        f.controls[12353].enabled = false;
        f.Click(12421);
        if (c.back) {
            // The custom address is dropped on both ways out; only Finish is left out when going
            // back.
            EXPECT_EQ(f.actions.calls, Calls{"DropCustomUrl"});
            EXPECT_EQ(f.state.page, ssMain);
            EXPECT_TRUE(f.controls[12353].enabled);
        } else {
            // The extra parentheses keep the comma in the braces from splitting the macro
            // argument.
            EXPECT_EQ(f.actions.calls, (Calls{"DropCustomUrl", "Finish"}));
        }
    }
}

TEST(MessagePage, SystemErrorText)
{
    // Carriage return and line feed each become a space, so the usual line end of a system text
    // leaves two spaces, and the message stays on one line. The colon appears only with a text in
    // front.
    EXPECT_EQ(SystemErrorMessage(u"", u"Access is denied.\r\n"), u"Access is denied.  ");
    EXPECT_EQ(SystemErrorMessage(u"Cannot create C:\\Games", u"Access\r\nis denied."),
              u"Cannot create C:\\Games: Access  is denied.");
    // The separator remains even when the system has no text for the error.
    EXPECT_EQ(SystemErrorMessage(u"Cannot create", u""), u"Cannot create: ");
}
