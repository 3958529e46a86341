// The page logic's view of the wizard window over the sample theme's multi-page skin: every
// operation reaches the control of that id, and ids the skin lacks are ignored.
#include <windows.h>

#include <commctrl.h>

#include "launcher/wizard/dialog_controls_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/images/theme_image_lookup.h"

#include "foundation/text_convert_win.h"
#include "update/archive/archive_helper_rar.h"
#include "update/archive/singleton_ptr.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The adjacent literals join at compile time, so LAUNCHER_BINARY_DIR has to expand to a string
// literal. The drive letter goes in front of it, and SetUp turns the slashes round.
const char kThemeArchive[] = "Z:" LAUNCHER_BINARY_DIR "/themes/theme.rar";

// GoogleTest builds a new fixture for each test, so a box ticked or a page shown in one test does
// not carry over to the next. Members are destroyed in reverse order: the controls go before the
// dialog they are bound to, and the dialog before the document it was created from.
class DialogControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string path = kThemeArchive;
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
        // A failed open is not reported here. It leaves the stream without data, so m_bytes stays
        // empty and the assertion below names the path.
        std::ifstream file(Utf8ToWide(path).c_str(), std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        ASSERT_FALSE(m_bytes.empty()) << path;
        // Load gets a pointer into m_bytes, a member that nothing changes afterwards, so the
        // pointer stays valid for the whole test.
        ASSERT_TRUE(m_store->Load(m_bytes.data(), static_cast<uint32_t>(m_bytes.size())));
        g_themePath = "default\\";
        uint8_t* data = nullptr;
        uint32_t size = 0;
        ASSERT_TRUE(m_store->GetFile("default\\config.xml", &data, &size));
        // tinyxml2 copies the text into a buffer of its own, so the archive's buffer can be freed
        // right after parsing.
        m_document.Parse(reinterpret_cast<const char*>(data), size);
        CArchiveHelperRar::FreeFile(data);
        // After a parse error tinyxml2 drops its nodes, so this check covers malformed XML as well
        // as an empty file.
        ASSERT_NE(m_document.RootElement(), nullptr);
        m_dialog.m_title = L"Dialog controls test";
        ASSERT_NE(m_dialog.Create(nullptr, m_document.RootElement()), nullptr);
    }

    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, possibly before a window was
        // created.
        if (m_dialog.m_hWnd != nullptr) {
            m_dialog.CloseSkin();
            m_dialog.DestroyWindow();
        }
    }

    // Asks the list view itself, so the row counts do not depend on the class under test.
    // SendMessageW to a null window also gives 0, so a zero means an emptied list only after a
    // non-zero count was seen.
    int ListCount(int id)
    {
        return static_cast<int>(SendMessageW(m_dialog.DialogItem(id), LVM_GETITEMCOUNT, 0, 0));
    }

    std::vector<uint8_t> m_bytes;
    singleton_ptr<CArchiveHelperRar> m_store;
    tinyxml2::XMLDocument m_document;
    CDialog m_dialog;
    CDialogControls m_controls{m_dialog};
};

const int kAgree = 12348;
const int kIconDesktop = 12401;
const int kLanguage = 12370;
const int kTerms = 12407;
const int kDownloadProgress = 12412;
const int kMissing = 12437; // no control has this id

TEST_F(DialogControlsTest, TextsVisibilityAndEnablingReachTheControl)
{
    EXPECT_TRUE(m_controls.Exists(kAgree));
    EXPECT_FALSE(m_controls.Exists(kMissing));
    m_controls.SetText(kAgree, u"Accept all");
    EXPECT_EQ(m_controls.GetText(kAgree), u"Accept all");
    m_controls.SetVisible(kAgree, false);
    EXPECT_FALSE(m_controls.IsVisible(kAgree));
    m_controls.SetVisible(kAgree, true);
    EXPECT_TRUE(m_controls.IsVisible(kAgree));
    m_controls.SetEnabled(kAgree, false);
    EXPECT_FALSE(m_controls.IsEnabled(kAgree));
    m_controls.SetEnabled(kAgree, true);
    EXPECT_TRUE(m_controls.IsEnabled(kAgree));
    m_controls.SetEnabled(kLanguage, false);
    EXPECT_FALSE(m_controls.IsEnabled(kLanguage));

    // Missing controls: nothing happens, getters answer empty.
    m_controls.SetText(kMissing, u"x");
    m_controls.SetVisible(kMissing, true);
    m_controls.SetEnabled(kMissing, true);
    EXPECT_EQ(m_controls.GetText(kMissing), u"");
    EXPECT_FALSE(m_controls.IsVisible(kMissing));
    EXPECT_FALSE(m_controls.IsEnabled(kMissing));
    // -1 and not 0, because 0 is the index of a combo box's first entry.
    EXPECT_EQ(m_controls.ComboSelection(kMissing), -1);
    EXPECT_EQ(m_controls.ListMaxChars(kMissing), 0);
}

// A control of the page on screen shows or hides at once; one of another page waits for its page.
TEST_F(DialogControlsTest, VisibilityOfThePageOnScreenFollowsAtOnce)
{
    HWND agree = m_dialog.DialogItem(kAgree);
    HWND desktop = m_dialog.DialogItem(kIconDesktop);
    // IsWindowVisible also requires every parent to be visible, so the dialog itself must be on
    // screen. SW_SHOWNA shows it without taking the focus.
    ShowWindow(m_dialog.m_hWnd, SW_SHOWNA);
    ASSERT_TRUE(m_controls.ShowStep(1, 0));
    // Without this precondition the hide check below would pass even if SetVisible did nothing.
    ASSERT_TRUE(IsWindowVisible(agree));
    m_controls.SetVisible(kAgree, false);
    EXPECT_FALSE(IsWindowVisible(agree));
    m_controls.SetVisible(kAgree, true);
    EXPECT_TRUE(IsWindowVisible(agree));
    // The desktop icon box is not on page 1: the request is only remembered, and its window
    // appears once step 8 is shown.
    m_controls.SetVisible(kIconDesktop, true);
    EXPECT_FALSE(IsWindowVisible(desktop));
    ASSERT_TRUE(m_controls.ShowStep(8, 0));
    EXPECT_TRUE(IsWindowVisible(desktop));
    EXPECT_FALSE(IsWindowVisible(agree));
}

TEST_F(DialogControlsTest, CheckBoxesAndKinds)
{
    EXPECT_TRUE(m_controls.IsCheckBox(kIconDesktop));
    EXPECT_FALSE(m_controls.IsCheckBox(kAgree));
    EXPECT_FALSE(m_controls.IsEdit(kAgree));
    m_controls.SetChecked(kIconDesktop, true);
    EXPECT_TRUE(m_controls.IsChecked(kIconDesktop));
    // Toggle returns the new state, here false after true. It also returns false for a control
    // that is no check box, so the result alone does not tell the two apart.
    EXPECT_FALSE(m_controls.Toggle(kIconDesktop));
    EXPECT_FALSE(m_controls.IsChecked(kIconDesktop));
    EXPECT_FALSE(m_controls.Toggle(kAgree)); // no check box
    EXPECT_FALSE(m_controls.IsSelected(kAgree));
}

TEST_F(DialogControlsTest, ListsComboProgressAndPages)
{
    EXPECT_EQ(m_controls.ListMaxChars(kTerms), 57);
    // Both parts are far shorter than 57 characters, so the two rows come from the line break tag
    // and not from wrapping.
    m_controls.FillList(kTerms, "Terms of use<br/>Play fair.", 57, false);
    EXPECT_EQ(ListCount(kTerms), 2);
    m_controls.AppendListLine(kTerms, u"Last line");
    EXPECT_EQ(ListCount(kTerms), 3);
    m_controls.ClearList(kTerms);
    EXPECT_EQ(ListCount(kTerms), 0);
    m_controls.ClearList(kAgree); // no list: untouched

    EXPECT_EQ(m_controls.ComboSelection(kLanguage), -1);
    m_controls.SetProgress(kDownloadProgress, 40);

    EXPECT_EQ(m_controls.StepNumberCount(), 11);
    // Steps count from 1 and the array from 0, so step 3 is stored at index 2.
    m_controls.SetStepNumber(3, 2);
    EXPECT_EQ(m_dialog.m_stepNumbers[2], 2);
    EXPECT_TRUE(m_controls.ShowStep(3, -1));
    EXPECT_EQ(m_dialog.m_currentStep, 3);
    // An unknown step is refused before anything changes: the current step stays 3.
    EXPECT_FALSE(m_controls.ShowStep(42, -1));
    EXPECT_EQ(m_dialog.m_currentStep, 3);
}

} // namespace
