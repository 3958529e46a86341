/*
 * Clicks wizard buttons by control id and checks what the page logic does with each click. A test
 * sets up a fixture's state and fake controls, sends the click, then reads back the page, the
 * controls and the recorded calls. Those calls are compared as whole ordered lists, so an extra,
 * missing or swapped call fails. The choices of earlier clicks live in the fixture's state, which
 * is why table tests build a new fixture per row while the paging tests deliberately keep one
 * through a chain of clicks.
 */
#include <gtest/gtest.h>

#include "wizard_fakes.h"

namespace {

using Calls = std::vector<std::string>;

// The exit question shows the message page with Yes and No.
void ExpectExitQuestion(WizardFixture& f, int state, int fromPage)
{
    EXPECT_EQ(f.state.page, wsMessage);
    EXPECT_EQ(f.state.messageState, state);
    // Showing the question overwrites the current page, so the page it was asked from has to
    // survive here; the No button goes back to it.
    EXPECT_EQ(f.state.savedPage, fromPage);
    EXPECT_TRUE(f.controls[12417].visible);
    EXPECT_TRUE(f.controls[12418].visible);
    // This button closes a help message in the paging test below; an exit question must be
    // answered with Yes or No, so it stays hidden.
    EXPECT_FALSE(f.controls[12419].visible);
    // Only the latest fill counts, since the list may have been filled before. At least one fill
    // must exist, or back() has nothing to return.
    EXPECT_EQ(f.controls[12404].fills.back().first, "S3");
}

} // namespace

// Each row pairs a closing button with the situation it is clicked in. The same button 12345 asks
// on the first page with progress kind 4 but ends the run with kind 2, and on the terms page kind
// 6 makes it ask where kind 0 does not. In single-page mode it ends the run even with kinds 4 and
// 6. On the assistant page the guest flag picks the question: msInfo for a guest,
// msExitWhileAssistant otherwise.
TEST(PageFlowButtons, CloseAndCancelButtonsAskOrEnd)
{
    struct Case {
        int id;
        bool singlePage;
        int page, progressKind;
        bool guest;
        // The value doubles as a switch: anything from 0 up is compared as a message state, so -1
        // must stay outside the range of real states.
        int question; // message state of the exit question; -1: none
        // Rows with question -1 and finish false, such as 12395 on the terms page, expect the
        // click to have no effect at all.
        bool finish;
    } cases[] = {
        {12345, false, wsFolder, 0, false, msInfo, false},
        {12346, false, wsDownload, 0, false, msInfo, false},
        {12345, false, wsShortcuts, 0, false, msInfo, false},
        {12345, false, wsFirst, 4, false, msInfo, false},
        {12345, false, wsFirst, 2, false, -1, true},
        {12345, false, wsAssistant, 0, true, msInfo, false},
        {12345, false, wsAssistant, 0, false, msExitWhileAssistant, false},
        {12345, false, wsTerms, 6, false, msInfo, false},
        {12345, false, wsTerms, 0, false, -1, true},
        {12345, true, ssMain, 6, false, -1, true},
        {12345, true, ssMain, 4, false, -1, true},
        {12381, false, wsShortcuts, 0, false, msInfo, false},
        {12385, false, wsExtApps, 0, false, msInfo, false},
        {12392, false, wsFolder, 0, false, msInfo, false},
        {12393, false, wsDownload, 0, false, msInfo, false},
        {12394, false, wsAssistant, 0, false, msExitWhileAssistant, false},
        {12394, false, wsAssistant, 0, true, msInfo, false},
        {12395, false, wsFirst, 0, false, -1, true},
        {12395, false, wsTerms, 0, false, -1, false},
        {12395, false, wsFinished, 0, false, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " page " << c.page << " kind "
                                        << c.progressKind << " guest " << c.guest);
        WizardFixture f;
        f.controls.AddAll();
        f.state.singlePageMode = c.singlePage;
        f.state.page = c.page;
        f.state.progressKind = c.progressKind;
        f.state.guest = c.guest;
        f.Click(c.id);
        // Without a question the page must not move, not even when the run ends, because the fake
        // only records Finish.
        if (c.question >= 0)
            ExpectExitQuestion(f, c.question, c.page);
        else
            EXPECT_EQ(f.state.page, c.page);
        // Asking only brings the window to the front. Finish must not appear in the same click, as
        // the user has yet to answer.
        EXPECT_EQ(f.actions.calls, c.finish          ? Calls{"Finish"}
                                   : c.question >= 0 ? Calls{"BringWindowToFront"}
                                                     : Calls{});
    }
}

// All rows start on the message page, so what differs is the button, the message state and whether
// a new launcher is ready. Order inside a list matters: the assistant is cancelled before Finish,
// and the game folder becomes the current one before the client or the new launcher is started.
TEST(PageFlowButtons, WorkStepsOfTheTable)
{
    // Yes and No follow the question shown, not whether the runtime is present: the runtime
    // question fetches the update (Yes) or goes on without it (No); the exit question, also
    // while the runtime update installs, ends the run (Yes) or stays (No).
    struct Case {
        int id;
        int messageState;
        // Read for button 12398 only in its last two rows: with it set, the launcher is restarted
        // from Launcher.tmp.exe in place of running the client.
        bool newLauncherReady;
        Calls calls;
    } cases[] = {
        {12347, 0, false, {"Finish"}},
        {12400, 0, false, {"Finish"}},
        {12351, 0, false, {"CancelAssistant", "Finish"}},
        {12352, 0, false, {"CancelAssistant", "Finish"}},
        {12353, 0, false, {"ChangeInstallFolder"}},
        {12396, 0, false, {"ChangeInstallFolder"}},
        {12399, 0, false, {"StartUninstall"}},
        {12417, msExitWhileAssistant, false, {"CancelAssistant", "Finish"}},
        {12417, msInfo, false, {"Finish"}},
        {12417, msRuntimeMissing, false, {"StartWork"}},
        {12418, msRuntimeMissing, false, {"OnKBInstalled"}},
        {12418, msExitWhileAssistant, false, {}},
        {12420, msFileFailed, false, {"RetryFailedStep"}},
        {12421, msFileFailed, false, {"DropCustomUrl", "Finish"}},
        {12398, 0, false, {"SetCurrentFolder C:\\Games\\Kel\\", "RunClient"}},
        {12398, 0, true, {"SetCurrentFolder C:\\Games\\Kel\\", "RestartLauncher Launcher.tmp.exe"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        WizardFixture f;
        f.controls.AddAll();
        f.state.page = wsMessage;
        f.state.messageState = c.messageState;
        f.state.newLauncherReady = c.newLauncherReady;
        f.Click(c.id);
        EXPECT_EQ(f.actions.calls, c.calls);
    }
}

// Launching goes through the progress page with kind 5, whose step number is taken from
// lastStepNumber, hence the 6 expected at the end.
TEST(PageFlowButtons, LaunchShowsTheFirstPageWithTheLaunchText)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.page = wsFinished;
    f.state.lastStepNumber = 6;
    f.Click(12398);
    EXPECT_EQ(f.state.progressKind, 5);
    EXPECT_EQ(f.state.page, wsFirst);
    EXPECT_EQ(f.controls[12435].text, u"S77");
    EXPECT_EQ(f.controls.stepNumbers[wsFirst], 6);
}

// The answer No must do nothing but restore the page, so the saved page is set to one other than
// the message page and the call list has to stay empty.
TEST(PageFlowButtons, NoReturnsToTheSavedPage)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.page = wsMessage;
    f.state.savedPage = wsShortcuts;
    f.Click(12418);
    EXPECT_EQ(f.state.page, wsShortcuts);
    EXPECT_TRUE(f.actions.calls.empty());
}

// Known buttons are logged by name and other ids by number. Button 12354 has a name in an
// installation but is logged with an empty one in the uninstaller. No controls are added here, so
// logging must not depend on them.
TEST(PageFlowButtons, LogNamesAndUnknownIds)
{
    struct Case {
        int id;
        RunMode mode;
        const char* log;
    } cases[] = {
        {12348, rmInstall, "CLogic::OnBtnClicked: ID_BTN_AGREE\n"},
        {12354, rmInstall, "CLogic::OnBtnClicked: ID_SINGLEPAGEINSTALL_BTN_INSTALL\n"},
        {12354, rmUninstaller, "CLogic::OnBtnClicked: \n"},
        {12441, rmInstall, "CLogic::OnBtnClicked: ID = 12441\n"},
        {7, rmInstall, "CLogic::OnBtnClicked: ID = 7\n"},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        f.state.runMode = c.mode;
        f.Click(c.id);
        // Only the start of the log is compared, because a handled click may log more after its
        // own line. substr shortens itself to what is there, so a log that is too short fails the
        // comparison and does not throw.
        EXPECT_EQ(f.actions.log.substr(0, std::string(c.log).size()), c.log) << c.id;
        if (c.id == 12441 || c.id == 7) {
            EXPECT_TRUE(f.actions.calls.empty());
        }
    }
}

// The rounds stand for no check box (-1), unchecked (0) and checked (1).
TEST(PageFlowButtons, AcceptTermsTakesThePortableChoice)
{
    for (int checked = -1; checked <= 1; ++checked) {
        WizardFixture f;
        if (checked >= 0)
            f.controls.AddCheckBox(12397, checked == 1);
        // Starting from true makes the first two rounds meaningful: accepting the terms has to
        // clear the flag when the box is missing or unchecked, not merely leave it alone.
        f.state.guest = true;
        f.state.page = wsTerms;
        f.Click(12348);
        EXPECT_EQ(f.state.page, wsFolder);
        EXPECT_EQ(f.state.guest, checked == 1);
    }
}

TEST(PageFlowButtons, BackToTermsRefillsTheListAndFocusesIt)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.page = wsFolder;
    f.Click(12349);
    EXPECT_EQ(f.state.page, wsTerms);
    EXPECT_EQ(f.controls.focus, 12407);
    // Exactly one fill is wanted, since a second would mean the list was filled twice. The
    // assertion stops the test here, before fills[0] is read from an empty list.
    ASSERT_EQ(f.controls[12407].fills.size(), 1u);
    EXPECT_EQ(f.controls[12407].fills[0].second, 57);
}

// Follows the shortcut flags both ways: entering the page copies them to the boxes, and clicking a
// box writes its new value back.
TEST(PageFlowButtons, NextOnTheFolderPageShowsTheShortcutChoices)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.page = wsFolder;
    f.state.iconDesktop = false;
    f.state.iconStartMenu = true;
    f.state.iconPrograms = false;
    // These two boxes are set to the opposite of their flags, so the values seen after Next can
    // only have come from the state.
    f.controls[12403].checked = false;
    f.controls[12401].checked = true;
    f.Click(12350);
    EXPECT_EQ(f.state.page, wsShortcuts);
    EXPECT_FALSE(f.controls[12401].checked);
    EXPECT_TRUE(f.controls[12403].checked);
    EXPECT_FALSE(f.controls[12402].checked);

    // The shortcut check boxes keep the flags.
    f.Click(12401);
    // The box was just shown unchecked, so the click turns both box and flag on. For 12403 below
    // it is the reverse, from on to off.
    EXPECT_TRUE(f.state.iconDesktop);
    f.Click(12403);
    EXPECT_FALSE(f.state.iconStartMenu);
    f.Click(12402);
    EXPECT_TRUE(f.state.iconPrograms);
    f.Click(12358);
    EXPECT_TRUE(f.state.iconDesktop); // 12358 starts unchecked: toggled on
    f.Click(12357);
    EXPECT_TRUE(f.state.guest);
    f.Click(12397);
    EXPECT_TRUE(f.state.guest);

    f.Click(12379);
    EXPECT_EQ(f.state.page, wsFolder);
}

// With the shortcuts page skipped, Next on the folder page has two outcomes. With no extra
// applications set up it confirms the installation at once; with two of them it shows their page
// and must not confirm yet.
TEST(PageFlowButtons, SkippedShortcutsPageGoesOnToTheExtraApplicationsOrConfirms)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.skipIconsPage = true;
    f.state.page = wsFolder;
    f.Click(12350);
    EXPECT_EQ(f.actions.calls, Calls{"OnInstallConfirmed"});

    WizardFixture g;
    g.controls.AddAll();
    g.state.skipIconsPage = true;
    g.state.SetExtApps(2);
    g.state.page = wsFolder;
    g.Click(12350);
    EXPECT_EQ(g.state.page, wsExtApps);
    EXPECT_TRUE(g.actions.calls.empty());
    // Back from the first page of extra applications returns to the folder page.
    g.Click(12383);
    EXPECT_EQ(g.state.page, wsFolder);
}

// A page has three rows, so application n sits on page n / 3 in row n % 3. Four applications give
// App0 to App2 on page 0 and App3 alone in row 0 of page 1. The rows reuse the same controls:
// check boxes from 12389 and help buttons from 12386.
TEST(PageFlowExtApps, PagingOfFourApplications)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.SetExtApps(4);
    // The step number is this value plus the page index, so page 0 shows 4 and page 1 shows 5.
    f.state.firstExtPage = 4;
    f.state.page = wsShortcuts;
    f.Click(12380);
    EXPECT_EQ(f.state.page, wsExtApps);
    EXPECT_EQ(f.controls.stepNumbers[wsExtApps], 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(f.controls[12389 + i].visible);
        EXPECT_TRUE(f.controls[12386 + i].visible);
        EXPECT_EQ(f.controls[12389 + i].text, u"App" + Utf8ToUtf16(std::to_string(i)));
    }
    // Choose the first and the third, go on to page 1.
    f.Click(12389);
    f.Click(12391);
    f.Click(12384);
    EXPECT_EQ(f.state.extPageIndex, 1);
    // The boxes are about to be reused for the next page, so Next has to store their values in the
    // applications before it fills them again.
    EXPECT_TRUE(f.state.extApps[0].chosen);
    EXPECT_FALSE(f.state.extApps[1].chosen);
    EXPECT_TRUE(f.state.extApps[2].chosen);
    EXPECT_EQ(f.controls.stepNumbers[wsExtApps], 5);
    EXPECT_TRUE(f.controls[12389].visible);
    EXPECT_TRUE(f.controls[12386].visible);
    EXPECT_EQ(f.controls[12389].text, u"App3");
    // The same box was checked for App0 a moment ago. It must now show App3's own choice, which is
    // still false.
    EXPECT_FALSE(f.controls[12389].checked);
    for (int i = 1; i < 3; ++i) {
        EXPECT_FALSE(f.controls[12389 + i].visible);
        EXPECT_FALSE(f.controls[12386 + i].visible);
    }
    // Help on page 1 is the fourth application's.
    f.Click(12386);
    // Row 0 on page 1 is index 1 * 3 + 0 = 3; using the row alone would show the first
    // application's help.
    EXPECT_EQ(f.controls[12404].fills.back().first, "Help3");
    EXPECT_EQ(f.state.page, wsMessage);
    f.Click(12419);
    EXPECT_EQ(f.state.page, wsExtApps);
    // A help button without an application does nothing.
    f.Click(12387);
    EXPECT_EQ(f.state.page, wsExtApps);

    // Back keeps page 1's choice and shows page 0 with its boxes as chosen.
    f.Click(12389);
    f.Click(12383);
    EXPECT_TRUE(f.state.extApps[3].chosen);
    EXPECT_EQ(f.state.extPageIndex, 0);
    EXPECT_TRUE(f.controls[12389].checked);
    EXPECT_FALSE(f.controls[12390].checked);
    EXPECT_TRUE(f.controls[12391].checked);
    f.Click(12383);
    EXPECT_EQ(f.state.page, wsShortcuts);

    // Next through both pages confirms.
    f.actions.calls.clear();
    f.Click(12380);
    f.Click(12384);
    // Next on page 0 only turns the page; confirming here would skip App3.
    EXPECT_TRUE(f.actions.calls.empty());
    f.Click(12384);
    EXPECT_EQ(f.actions.calls, Calls{"OnInstallConfirmed"});
}

// An update has no page before the first one with extra applications, so Back disappears there.
// Page 1 still needs it to reach page 0, in both modes.
TEST(PageFlowExtApps, BackIsHiddenOnTheFirstPageOfAnUpdate)
{
    for (RunMode mode : {rmInstall, rmUpdate}) {
        WizardFixture f;
        f.controls.AddAll();
        f.state.runMode = mode;
        // Five applications fill page 0 and put two on page 1, so that the second call has a page
        // to show.
        f.state.SetExtApps(5);
        f.Pages().ShowExtAppsPage(0);
        EXPECT_EQ(f.controls[12383].visible, mode != rmUpdate);
        f.Pages().ShowExtAppsPage(1);
        EXPECT_TRUE(f.controls[12383].visible);
    }
}

// Once confirmed, the choices may no longer change, so the click disables them, the install button
// included, and closes the details before the installation is confirmed.
TEST(PageFlowSinglePage, InstallLocksTheChoicesAndConfirms)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.singlePageMode = true;
    f.state.page = ssMain;
    f.Click(12354);
    for (int id :
         {12355, 12356, 12358, 12360, 12359, 12357, 12361, 12354, 12353, 12370, 12371, 12372})
        EXPECT_FALSE(f.controls[id].enabled) << id;
    EXPECT_TRUE(f.controls[12373].enabled); // two languages configured
    EXPECT_FALSE(f.controls[12358].visible);
    EXPECT_FALSE(f.controls[12356].checked);
    EXPECT_EQ(f.actions.calls, Calls{"OnInstallConfirmed"});

    WizardFixture u;
    u.controls.AddAll();
    u.state.singlePageMode = true;
    u.state.runMode = rmUninstaller;
    u.Click(12354);
    // In the uninstaller the same button ends the run and must leave the choices enabled.
    EXPECT_EQ(u.actions.calls, Calls{"Finish"});
    EXPECT_TRUE(u.controls[12358].enabled);
}

// The click flips the box first, and the install button and the status text then follow its new
// value: S66 when the terms are accepted, S65 when not.
TEST(PageFlowSinglePage, TermsCheckBoxAllowsInstalling)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.singlePageMode = true;
    f.Click(12355);
    EXPECT_TRUE(f.controls[12355].checked);
    EXPECT_TRUE(f.controls[12354].enabled);
    EXPECT_EQ(f.controls[12364].text, u"S66");
    f.Click(12355);
    EXPECT_FALSE(f.controls[12354].enabled);
    EXPECT_EQ(f.controls[12364].text, u"S65");

    // A skin without the terms check box: nothing changes.
    WizardFixture g;
    // Only the install button and the status text exist here; with no box to read, neither may be
    // touched.
    g.controls.Add({12354, 12364});
    g.Click(12355);
    EXPECT_TRUE(g.controls[12354].enabled);
    EXPECT_TRUE(g.controls[12364].text.empty());
}

TEST(PageFlowSinglePage, DetailsSwitchShowsTheChoicesAndSizesThePage)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.singlePageMode = true;
    f.controls[12356].checked = false;
    f.Click(12356);
    EXPECT_TRUE(f.controls[12356].checked);
    // The variant goes to 3 with the details open and back to 0 when they close, and it is handed
    // on together with the page.
    EXPECT_EQ(f.state.pageSet, 3);
    EXPECT_TRUE(f.controls[12366].visible);
    EXPECT_EQ(f.controls.steps.back(), std::make_pair(ssMain, 3));
    f.Click(12356);
    EXPECT_EQ(f.state.pageSet, 0);
    EXPECT_FALSE(f.controls[12366].visible);

    // Only a fresh install changes the size variant.
    WizardFixture u;
    u.controls.AddAll();
    u.state.singlePageMode = true;
    u.state.runMode = rmUpdate;
    // A start value of 1 differs from both 0 and 3, so any change of the variant would be noticed.
    u.state.pageSet = 1;
    u.Click(12356);
    EXPECT_EQ(u.state.pageSet, 1);
}

TEST(PageFlowShell, OnlyWebAddressesAreOpened)
{
    struct Case {
        std::string server;
        const char16_t* link;
        std::vector<std::string> calls;
    } cases[] = {
        {"https://game.example",
         u"http://help.example/a?b=c",
         {"OpenUrl https://game.example/terms?LANG=en", "OpenUrl http://help.example/a?b=c"}},
        {"HTTP://game.example:8080",
         u"HTTPS://x",
         {"OpenUrl HTTP://game.example:8080/terms?LANG=en", "OpenUrl HTTPS://x"}},
        {"file:///C:/Windows/System32/calc.exe", u"calc.exe", {}},
        {"https://game.example\" /c calc", u"javascript:alert(1)", {}},
        {"", u"\\\\server\\share\\x.exe", {}},
        {"https://", u"https:///x", {}},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        f.actions.selectedUrl = c.server;
        f.actions.strings[119] = c.link;
        f.Click(12362);
        f.Click(12423);
        EXPECT_EQ(f.actions.calls, c.calls) << c.server;
    }
}

// The scheme must be http or https in any letter case, followed by "//" and a host. A space, tab,
// quote or backslash is refused wherever the rows place it, while the non-ASCII U+0085 is let
// through.
TEST(PageFlowShell, WebAddressCheck)
{
    struct Case {
        const char16_t* url;
        bool ok;
    } cases[] = {
        {u"http://a", true},        {u"https://a.b/c?d=e&f=g", true},
        {u"Https://A", true},       {u"http://", false},
        {u"http:///a", false},      {u"ftp://a", false},
        {u"http:a", false},         {u"mailto:a@b", false},
        {u"http://a b", false},     {u"http://a\tb", false},
        {u"http://a\"b", false},    {u"http://a\\b", false},
        {u" http://a", false},      {u"", false},
        {u"http://a\u0085b", true}, {u"shell:startup", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWebAddress(c.url), c.ok) << Utf16ToUtf8(c.url);
}

// The language index is the button's distance from 12371, so 12373 selects 2. A button already
// selected and one that does not exist must not report a selection.
TEST(PageFlowLanguages, ButtonsAndComboBoxSelectTheLanguage)
{
    WizardFixture f;
    f.controls.Add({12371, 12372, 12373, 12370});
    f.controls[12372].selected = true;
    f.Click(12373);
    f.Click(12372); // already selected
    f.Click(12375); // missing
    EXPECT_EQ(f.actions.calls, Calls{"OnLanguageSelected 2"});

    f.actions.calls.clear();
    f.actions.log.clear();
    f.controls.comboSelection = 1;
    // The id sits in the low 16 bits, as in the Windows command message, and the upper bits must
    // be masked off before it is compared.
    f.Pages().OnCBNSelChange((1 << 16) | 12370);
    EXPECT_EQ(f.actions.calls, Calls{"OnLanguageSelected 1"});
    EXPECT_EQ(f.actions.log, "CLogic::OnCBNSelChange: ID_CMB_LANGUAGE\n");
    // An id other than the combo box's is ignored, so the count stays at the one call from before.
    f.Pages().OnCBNSelChange(12371);
    EXPECT_EQ(f.actions.calls.size(), 1u);

    WizardFixture g;
    // No combo box exists in this fixture, so there is no selection to read and no language may be
    // reported.
    g.Pages().OnCBNSelChange(12370);
    EXPECT_TRUE(g.actions.calls.empty());
}
