/*
 * Calls the page helpers directly rather than through button clicks, and checks the controls and
 * state they leave behind. Many controls are first set to the opposite of the expected result, so
 * that a helper which does nothing cannot pass. The later tests cover control texts, which are
 * stored as lists of parts and rendered again when the language changes. Rendering itself is also
 * tested alone, with a small lookup in place of the language strings.
 */
#include <gtest/gtest.h>

#include "wizard_fakes.h"

// The kind decides the text, the step number and whether Cancel is shown. Kind 4 takes
// progressStepNumber (5), kinds 5 and 6 take lastStepNumber (9), and the others get 0. Unknown
// kinds such as 42 are treated like kind 2, but the value is still stored as given.
TEST(PageHelpers, ProgressPageKinds)
{
    struct Case {
        int kind;
        const char16_t* text;
        int stepNumber;
        bool cancel;
    } cases[] = {
        {1, u"S84", 0, false}, {2, u"S85", 0, true}, {3, u"S82", 0, true},
        {4, u"S73", 5, true},  {5, u"S77", 9, true}, {6, u"S88", 9, true},
        {7, u"S87", 0, false}, {0, u"S85", 0, true}, {42, u"S85", 0, true},
    };
    for (const Case& c : cases) {
        WizardFixture f;
        f.controls.AddAll();
        f.state.progressStepNumber = 5;
        f.state.lastStepNumber = 9;
        f.state.pageSet = 2;
        // A number that no row expects: the rows with step 0 pass only if 0 is really written.
        f.controls.stepNumbers[wsFirst] = -7;
        f.Pages().ShowProgressPage(c.kind);
        EXPECT_EQ(f.state.progressKind, c.kind);
        EXPECT_EQ(f.controls[12416].text, u"S38");
        EXPECT_EQ(f.controls[12435].text, c.text) << c.kind;
        EXPECT_EQ(f.controls[12395].visible, c.cancel) << c.kind;
        EXPECT_EQ(f.controls.stepNumbers[wsFirst], c.stepNumber) << c.kind;
        // The size variant set above has to travel with the page, otherwise the page would be
        // shown in the wrong size.
        EXPECT_EQ(f.controls.steps.back(), std::make_pair(int32_t(wsFirst), int32_t(2)));
        EXPECT_EQ(f.state.page, wsFirst);
    }
}

// A skin can have fewer step pages than the wizard. The page is still switched, but no step number
// may be written for a page the skin lacks.
TEST(PageHelpers, SkinWithFewerPagesGetsNoStepNumberButThePage)
{
    WizardFixture f;
    f.controls.AddAll();
    f.controls.stepCount = 10;
    f.Pages().ShowProgressPage(4);
    EXPECT_TRUE(f.controls.stepNumbers.empty());
    EXPECT_EQ(f.controls.steps.back().first, wsFirst);

    f.controls.stepCount = 9;
    f.Pages().ShowExtAppsPage(0);
    EXPECT_TRUE(f.controls.stepNumbers.empty());
}

// On the single page the same progress looks different per run mode. An installation keeps its
// install button visible but disabled, an update shows its own cancel button 12351, and
// rmSetLongName shows none of these.
TEST(PageHelpers, SinglePageProgressByRunMode)
{
    struct Case {
        RunMode mode;
        bool cancelUpdate, wait, progress, installShown, cancelEnabled;
    } cases[] = {
        {rmInstall, false, true, true, true, true},
        {rmUpdate, true, true, false, false, true},
        {rmSetLongName, false, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WizardFixture f;
        f.controls.AddAll();
        f.state.singlePageMode = true;
        f.state.runMode = c.mode;
        // Both start hidden, so a true in the table means the helper showed them.
        f.controls[12367].visible = false;
        f.controls[12363].visible = false;
        f.Pages().ShowProgressPage(3);
        EXPECT_EQ(f.controls[12364].text, u"S82");
        EXPECT_EQ(f.controls[12351].visible, c.cancelUpdate);
        EXPECT_EQ(f.controls[12367].visible, c.wait);
        EXPECT_EQ(f.controls[12363].visible, c.progress);
        EXPECT_EQ(f.controls[12354].visible, c.installShown);
        EXPECT_EQ(f.state.page, ssMain);
        // Only an installation has choices to lock. Its cancel button 12352 has to stay usable
        // while they are disabled.
        if (c.mode == rmInstall) {
            for (int id :
                 {12353, 12354, 12362, 12355, 12358, 12360, 12359, 12357, 12361, 12356, 12370})
                EXPECT_FALSE(f.controls[id].enabled) << id;
            EXPECT_TRUE(f.controls[12352].enabled);
        }
    }
}

// The three rounds are a missing box (-1), unchecked (0) and checked (1). A skin without the box
// counts as accepted, since the user could otherwise never install.
TEST(PageHelpers, InstallControlsFollowTheTermsCheckBox)
{
    for (int terms = -1; terms <= 1; ++terms) {
        WizardFixture f;
        f.controls.AddAll();
        if (terms < 0)
            f.controls.controls.erase(12355);
        else
            f.controls[12355].checked = terms == 1;
        f.state.singlePageMode = true;
        // All start disabled, so the helper must enable them itself. The terms hold back only the
        // install button; the folder, details and language controls come back in every round.
        for (int id : {12353, 12354, 12356, 12358, 12370, 12371})
            f.controls[id].enabled = false;
        f.controls[12363].progress = 40;
        f.Pages().EnableInstallControls();
        bool allowed = terms != 0;
        EXPECT_EQ(f.controls[12354].enabled, allowed);
        EXPECT_EQ(f.controls[12364].text, allowed ? u"S66" : u"S65");
        for (int id : {12353, 12356, 12358, 12370, 12371})
            EXPECT_TRUE(f.controls[id].enabled) << id;
        EXPECT_FALSE(f.controls[12367].visible);
        EXPECT_EQ(f.controls[12363].progress, 0);
    }
}

// The bar is reset only while it is visible: the first call leaves the hidden bar at 70, and the
// second, after it is shown again, sets it to 0.
TEST(PageHelpers, DisableInstallControlsHidesThemAndResetsAVisibleBar)
{
    WizardFixture f;
    f.controls.AddAll();
    f.state.singlePageMode = true;
    f.controls[12363].progress = 70;
    f.controls[12363].visible = false;
    f.Pages().DisableInstallControls();
    for (int id : {12353, 12362, 12355, 12356, 12352, 12354, 12365, 12367, 12358})
        EXPECT_FALSE(f.controls[id].visible) << id;
    EXPECT_EQ(f.controls[12363].progress, 70);
    f.controls[12363].visible = true;
    f.Pages().DisableInstallControls();
    EXPECT_EQ(f.controls[12363].progress, 0);
}

// The result goes in as a third line after the two already there; clearing the list would lose
// what the uninstaller reported.
TEST(PageHelpers, UninstallResultIsAppendedAfterTheUninstallerLines)
{
    for (bool ok : {true, false}) {
        WizardFixture f;
        f.controls.AddAll();
        f.controls[12408].lines = {u"removed a", u"removed b"};
        f.Pages().ShowUninstallResult(ok);
        EXPECT_EQ(f.state.page, wsResult);
        EXPECT_EQ(f.controls[12408].lines, (std::vector<std::u16string>{u"removed a", u"removed b",
                                                                        ok ? u"S101" : u"S100"}));
    }
    WizardFixture s;
    // No controls are added here, so the helper must cope with a missing list and still switch to
    // the result page.
    s.state.singlePageMode = true;
    s.Pages().ShowUninstallResult(true);
    EXPECT_EQ(s.state.page, ssResult);
}

TEST(PageHelpers, AssistantAndDownloadPages)
{
    WizardFixture f;
    f.controls.AddAll();
    f.Pages().ShowAssistantProgressPage();
    EXPECT_EQ(f.state.page, wsAssistant);
    EXPECT_EQ(f.controls[12433].text, u"S78");
    EXPECT_EQ(f.actions.calls, std::vector<std::string>{"UpdateAssistantProgress 0"});
    // The headline is kept as a language string: a language change shows it in the new one.
    f.actions.strings[78] = u"Ihre Installation";
    // The argument -1 renders every stored text again, not just one control's. The string was
    // replaced just above, so the new text proves that the number 78 was kept and not the finished
    // text.
    f.Pages().RenderControlText(-1);
    EXPECT_EQ(f.controls[12433].text, u"Ihre Installation");
    f.Pages().ShowDownloadPage();
    EXPECT_EQ(f.state.page, wsDownload);
    EXPECT_EQ(f.controls[12410].text, u"S18");

    WizardFixture s;
    s.controls.AddAll();
    s.state.singlePageMode = true;
    // Hidden and disabled beforehand, so the checks below show that the helper brings the button
    // back.
    s.controls[12354].visible = false;
    s.controls[12354].enabled = false;
    s.Pages().ShowAssistantProgressPage();
    EXPECT_EQ(s.state.page, ssMain);
    EXPECT_TRUE(s.controls[12354].visible);
    EXPECT_TRUE(s.controls[12354].enabled);
    EXPECT_FALSE(s.controls[12353].visible);
    // Progress left over from an earlier step must not show on the download page, so the bar has
    // to return to 0.
    s.controls[12363].progress = 30;
    s.Pages().ShowDownloadPage();
    EXPECT_EQ(s.controls[12364].text, u"S18");
    EXPECT_FALSE(s.controls[12367].visible);
    EXPECT_EQ(s.controls[12363].progress, 0);
}

// There are three results: true with no text, false with a text for a list that cannot be done
// without, and false with a null text for other missing controls. Single-page mode needs fewer
// controls: 12407, 12409 and 12410 may be missing there but not in the step pages.
TEST(PageHelpers, CheckSkinControls)
{
    struct Case {
        bool singlePage;
        int missing;
        const char* thrown; // the text of a missing required control, or null
        bool result;
    } cases[] = {
        {false, 0, nullptr, true},
        {true, 0, nullptr, true},
        {false, 12404, "Failed create mbox listbox", false},
        {true, 12404, "Failed create mbox listbox", false},
        {false, 12407, "Failed create terms listbox", false},
        {false, 12408, "Failed create errors listbox", false},
        {false, 12409, "Failed", false},
        {true, 12407, nullptr, true},
        {true, 12409, nullptr, true},
        {true, 12410, nullptr, true},
        {false, 12410, nullptr, false},
        {false, 12411, nullptr, false},
        {false, 12412, nullptr, false},
        {false, 12417, nullptr, false},
        {true, 12418, nullptr, false},
        {true, 12421, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.missing << " single " << c.singlePage);
        WizardFixture f;
        f.controls.AddAll();
        f.controls.controls.erase(c.missing);
        f.state.singlePageMode = c.singlePage;
        // The start value shows that the helper writes the pointer in every case, also setting it
        // to null when it has nothing to report.
        const char* missing = "unset";
        EXPECT_EQ(f.Pages().CheckSkinControls(missing), c.result);
        if (c.thrown != nullptr) {
            ASSERT_NE(missing, nullptr);
            EXPECT_STREQ(missing, c.thrown);
        } else {
            EXPECT_EQ(missing, nullptr);
        }
    }
}

// The first part is the format and the rest are its arguments. Because the parts are stored, a
// changed string can even change the number format: 2.3 becomes 2.30 once the string asks for two
// decimals.
TEST(ControlTexts, ListsAreRenderedAgainInTheNewLanguage)
{
    WizardFixture f;
    f.controls.AddAll();
    f.actions.strings[20] = u"%d of %d files";
    f.actions.strings[21] = u"%.1f MB/s";
    f.Pages().SetControlTextParts(
        12410, {TextPart::LangString(20), TextPart::Number(3), TextPart::Number(7)});
    f.Pages().SetControlTextParts(12411, {TextPart::LangString(21), TextPart::Float(2.3f)});
    f.Pages().SetControlTextParts(12500, {TextPart::Literal(u"no such control")});
    EXPECT_EQ(f.controls[12410].text, u"3 of 7 files");
    EXPECT_EQ(f.controls[12411].text, u"2.3 MB/s");
    // The list is kept although the control does not exist, so storing must not depend on finding
    // it.
    EXPECT_EQ(f.state.controlTexts.count(12500), 1u);

    f.actions.strings[20] = u"%d von %d Dateien";
    f.actions.strings[21] = u"%.2f MB/s";
    f.Pages().RenderControlText(-1);
    EXPECT_EQ(f.controls[12410].text, u"3 von 7 Dateien");
    EXPECT_EQ(f.controls[12411].text, u"2.30 MB/s");

    // A new list replaces the old one; a number as the format leaves the text alone.
    f.Pages().SetControlTextParts(12410, {TextPart::Literal(u"%s!"), TextPart::Literal(u"done")});
    EXPECT_EQ(f.controls[12410].text, u"done!");
    f.Pages().SetControlTextParts(12410, {TextPart::Number(5)});
    EXPECT_EQ(f.controls[12410].text, u"done!");
    // An empty list counts as rendered and clears the text, unlike the lone number above, which
    // cannot serve as a format and leaves "done!" in place.
    f.Pages().SetControlTextParts(12410, {});
    EXPECT_EQ(f.controls[12410].text, u"");
}

// A single part is taken as it is, so "%d%%" keeps its signs; formatting starts with the first
// argument and then gives "42%". A language string used for %d supplies its number (7), and a
// float is cut to 12, not rounded. A number given for %s leaves the sign standing.
TEST(ControlTexts, RenderingOfParts)
{
    LangLookup lang = [](int32_t n) {
        return n == 1 ? std::u16string(u"%d%%") : n == 2 ? u"%f" : u"%s";
    };
    struct Case {
        std::vector<TextPart> parts;
        bool rendered;
        const char16_t* text;
    } cases[] = {
        {{}, true, u""},
        {{TextPart::LangString(1)}, true, u"%d%%"},
        {{TextPart::LangString(1), TextPart::Number(42)}, true, u"42%"},
        {{TextPart::LangString(1), TextPart::LangString(7)}, true, u"7%"},
        {{TextPart::LangString(2), TextPart::Float(0.5f)}, true, u"0.500000"},
        {{TextPart::LangString(1), TextPart::Float(12.9f)}, true, u"12%"},
        {{TextPart::LangString(3), TextPart::Number(1)}, true, u"%s"},
        {{TextPart::Float(1.0f)}, false, u""},
        {{TextPart::Number(1), TextPart::Number(2)}, false, u""},
        {{TextPart::Literal(u"%s %s %s"), TextPart::Literal(u"a"), TextPart::Literal(u"b"),
          TextPart::Literal(u"c")},
         false,
         u""},
    };
    for (const Case& c : cases) {
        // The text is compared only when rendering succeeds; for the refused rows the return value
        // alone is checked.
        std::u16string text = u"unchanged";
        EXPECT_EQ(RenderTextParts(c.parts, lang, text), c.rendered);
        if (c.rendered) {
            EXPECT_EQ(text, c.text);
        }
    }
}
