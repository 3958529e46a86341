// The wizard window with the generated test theme: page switching, step numbers, control lookup,
// event routing to the controller, timers, skin load errors, button behaviour.
#include "ui/controls/button_common_win.h"
#include "ui/controls/button_check_win.h"
#include "ui/controls/icon_button_win.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"
#include "ui/skin/skin_factory_win.h"
#include "ui/skin/skin_types.h"
#include "ui/controls/check_box_win.h"
#include "ui/controls/edit_win.h"
#include "ui/controls/progress_win.h"
#include "ui/controls/sprite_range_win.h"
#include "ui/controls/sprite_win.h"
#include "ui/controls/text_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/fonts/private_fonts_win.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/skin/skin_form_win.h"
#include "ui/skin/skin_ids.h"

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

// The theme the build generates (tests/ui/skin_demo/make_test_theme.py).
const char kThemeArchive[] = "Z:" LAUNCHER_BINARY_DIR "/tests/ui/test_theme.rar";

class Recorder : public ISkinFormNotify {
public:
    std::vector<int> clicks;
    std::vector<int> selections;
    void OnBtnClicked(int id) override { clicks.push_back(id); }
    // Keeps the whole wParam, with the notification code in its high word and the control id in
    // its low word, not just the id.
    void OnCBNSelChange(int wParam) override { selections.push_back(wParam); }
};

struct CallbackLog {
    std::vector<UINT> messages;
    std::vector<UINT_PTR> timers;
    // What the timer callback returns: true claims the timer, so that the dialog skips its own
    // animation step.
    bool consumeTimers = false;
};

void OnMessage(void* context, UINT message, WPARAM, LPARAM)
{
    // The context is the address of the fixture's log, set as part of the callback in Create.
    static_cast<CallbackLog*>(context)->messages.push_back(message);
}

bool OnTimer(void* context, UINT_PTR id)
{
    CallbackLog* log = static_cast<CallbackLog*>(context);
    // Logged before the answer is given, so claimed timers are in the list as well.
    log->timers.push_back(id);
    return log->consumeTimers;
}

class WizardTest : public ::testing::Test {
protected:
    // The archive is read once for the whole suite; the tests share it and do not change it.
    static void SetUpTestSuite()
    {
        std::string path = kThemeArchive;
        for (char& c : path) {
            if (c == '/')
                c = '\\';
        }
        // Opened by its wide name, so that a build folder with characters outside the system code
        // page can be found too.
        std::ifstream file(Utf8ToWide(path).c_str(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        s_store = new singleton_ptr<CArchiveHelperRar>();
        // A missing file gives an empty buffer, not an exception, so it is reported here together
        // with its path.
        ASSERT_FALSE(bytes.empty()) << path;
        ASSERT_TRUE((*s_store)->Load(bytes.data(), static_cast<uint32_t>(bytes.size())));
        // A global prefix for names inside the archive; it ends with the separator because names
        // are appended to it directly.
        g_themePath = "theme\\";
    }
    static void TearDownTestSuite()
    {
        delete s_store;
        s_store = nullptr;
    }

    // The generated multi-page skin, or the given XML.
    bool LoadSkin(const std::string& xml = std::string())
    {
        // An empty string stands for "use the generated skin", so an empty document cannot be
        // tested through this method.
        if (xml.empty()) {
            uint8_t* data = nullptr;
            uint32_t size = 0;
            if (!(*s_store)->GetFile("theme\\config.xml", &data, &size))
                return false;
            // Parse copies the text into the document, which is why the buffer from the archive
            // can be freed straight after. That buffer comes with its size, which is passed on
            // here instead of counting on a terminating zero.
            m_document.Parse(reinterpret_cast<const char*>(data), size);
            CArchiveHelperRar::FreeFile(data);
        } else {
            m_document.Parse(xml.c_str());
        }
        // After a parse error there is no root element, so this one check covers bad XML as well
        // as an empty document.
        return m_document.RootElement() != nullptr;
    }

    // Builds the window from the loaded document. Title, name and callbacks are set first, because
    // the creation already uses them. Errors in the skin leave this method as an int exception.
    HWND Create()
    {
        m_dialog.m_title = L"Wizard test";
        m_dialog.m_nameText = "Example";
        m_dialog.m_messageCallback = {&m_log, OnMessage};
        m_dialog.m_timerCallback = {&m_log, OnTimer};
        HWND hWnd = m_dialog.Create(nullptr, m_document.RootElement());
        // The animation timer is stopped so that a tick happens only when a test sends WM_TIMER
        // itself; otherwise the exact tick and timer lists would depend on how long a test takes.
        // The recorder is connected last, so it holds nothing from the creation.
        if (hWnd != nullptr) {
            ::KillTimer(hWnd, CDialog::kAnimationTimer);
            m_dialog.m_notify = &m_recorder;
        }
        return hWnd;
    }

    int CreateExpectingError()
    {
        try {
            Create();
        } catch (int code) {
            return code;
        }
        return -1;
    }

    // Empties the queue and returns without waiting for further messages.
    void Pump()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    template <class T>
    T* Control(const char* func)
    {
        // Null has two meanings: no such control, or a control of another class than T.
        return dynamic_cast<T*>(m_dialog.FindControl(FuncNameToId(func)));
    }

    void TearDown() override
    {
        // A test may have failed before it had a window. Where there is one, the skin is closed
        // while the window still exists.
        if (m_dialog.m_hWnd != nullptr) {
            m_dialog.CloseSkin();
            m_dialog.DestroyWindow();
        }
        // The tests run on one thread and share its message queue, so leftovers are cleared before
        // the next one starts.
        Pump();
    }

    static singleton_ptr<CArchiveHelperRar>* s_store;
    // Declared before the dialog and therefore destroyed after it, so the elements handed to
    // Create outlive the dialog.
    tinyxml2::XMLDocument m_document;
    CDialog m_dialog;
    Recorder m_recorder;
    CallbackLog m_log;
};

singleton_ptr<CArchiveHelperRar>* WizardTest::s_store = nullptr;

// The control's own visibility (the test never shows the dialog itself).
bool IsShown(ISkinable* control)
{
    // A control that was not found counts as not shown. The style bit is read directly because
    // IsWindowVisible also asks the parents, and those are hidden here.
    return control != nullptr &&
           (::GetWindowLongPtrW(*control->GetWindow(), GWL_STYLE) & WS_VISIBLE) != 0;
}

} // namespace

TEST_F(WizardTest, BuildsEveryPageAndStyleAndHidesTheWindow)
{
    ASSERT_TRUE(LoadSkin());
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    EXPECT_FALSE(::IsWindowVisible(hWnd));
    EXPECT_EQ(m_dialog.Pages().size(), 3u);
    LONG_PTR style = ::GetWindowLongPtrW(hWnd, GWL_STYLE);
    EXPECT_EQ(style & WS_CAPTION, 0);
    // Masked and compared with the full mask, so both styles have to be set while further ones may
    // be present.
    EXPECT_EQ(style & (WS_POPUP | WS_SYSMENU), WS_POPUP | WS_SYSMENU);
    EXPECT_NE(::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_FALSE(::GetWindowLongPtrW(hWnd, GWL_STYLE) & WS_CLIPCHILDREN);
    wchar_t title[64] = {};
    ::GetWindowTextW(hWnd, title, 64);
    EXPECT_EQ(std::wstring(title), L"Wizard test");
    ASSERT_NE(m_dialog.m_textCaption, nullptr);
    // The dialog adds a space behind the name it was given.
    EXPECT_EQ(m_dialog.m_textCaption->Text(), L"Example ");
    // Every control window carries the id of its func and the class of its type (once the page
    // is shown).
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    HWND next = ::GetDlgItem(hWnd, FuncNameToId("next"));
    ASSERT_NE(next, nullptr);
    wchar_t className[64] = {};
    ::GetClassNameW(next, className, 64);
    EXPECT_EQ(std::wstring(className), L"Launcher.BUTTON");
    // Checks that these bits are set and allows others. One of them is the visible bit, which is
    // why the page had to be shown first.
    EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(next, GWL_STYLE)) & 0x5001000B, 0x5001000Bu);
}

TEST_F(WizardTest, ShowStepSizesShapesAndCentresOnce)
{
    ASSERT_TRUE(LoadSkin());
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    // -1 selects no size variant, so the window takes the size and shape of the page itself.
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    RECT rect;
    ::GetWindowRect(hWnd, &rect);
    EXPECT_EQ(rect.right - rect.left, 400);
    EXPECT_EQ(rect.bottom - rect.top, 300);
    // The expected position is worked out from the real desktop, so the test does not depend on a
    // screen size.
    RECT desktop;
    ::GetWindowRect(::GetDesktopWindow(), &desktop);
    EXPECT_EQ(rect.left, (desktop.right - 400) / 2);
    EXPECT_EQ(rect.top, (desktop.bottom - 300) / 2);
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first. It
    // is used for both pages and belongs to the test, which deletes it.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    // Complex means more than one rectangle, as a shape with cut-off corners needs.
    EXPECT_EQ(::GetWindowRgn(hWnd, region), COMPLEXREGION);
    EXPECT_FALSE(::PtInRegion(region, 0, 0)); // a transparent corner
    EXPECT_TRUE(::PtInRegion(region, 200, 150));

    // Later pages keep the position; a size variant gives a rectangular window of its size.
    ::SetWindowPos(hWnd, nullptr, 10, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // The window was moved to 10,20 just before; a second centring would overwrite that position
    // and be noticed.
    ASSERT_TRUE(m_dialog.ShowStep(2, 0));
    ::GetWindowRect(hWnd, &rect);
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.bottom - rect.top, 220);
    // A single rectangle: the shape of the first page must not stay behind on the resized window.
    EXPECT_EQ(::GetWindowRgn(hWnd, region), SIMPLEREGION);
    ::DeleteObject(region);

    // Controls of other pages are hidden, the shown page's follow their visible flag.
    EXPECT_FALSE(IsShown(Control<CSkinButtonTextCommon>("next")));
    EXPECT_TRUE(IsShown(Control<CSkinButtonTextCommon>("cancel_download")));
    EXPECT_EQ(m_dialog.m_currentStep, 2);
}

TEST_F(WizardTest, UnknownStepChangesNothingButTheStepText)
{
    ASSERT_TRUE(LoadSkin());
    ASSERT_NE(Create(), nullptr);
    // The total behind the slash in "1/3"; it is set by hand and not counted from the pages.
    m_dialog.m_totalSteps = 3;
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    EXPECT_FALSE(IsShown(m_dialog.m_textStep)); // no number set yet
    // The first argument is the page, the second the number shown for it. The call alone does not
    // redraw the text; that happens with the ShowStep below.
    m_dialog.SetStepNumber(1, 1);
    // There is no page 7, so the call fails, and the current page and its controls stay as they
    // are.
    EXPECT_FALSE(m_dialog.ShowStep(7, -1));
    EXPECT_EQ(m_dialog.m_currentStep, 1);
    EXPECT_TRUE(IsShown(Control<CSkinButtonTextCommon>("next")));
    // The step text was refreshed all the same.
    EXPECT_EQ(m_dialog.m_shownNumber, 1);
    EXPECT_TRUE(IsShown(m_dialog.m_textStep));
    EXPECT_EQ(m_dialog.m_textStep->Text(), L"1/3");
    // Numbering off hides it; a step past the pages has no number.
    m_dialog.m_numberingOff = true;
    // Setting the flag changes nothing visible until the text is updated.
    m_dialog.UpdateStepText();
    EXPECT_FALSE(IsShown(m_dialog.m_textStep));
    // The control's own flag must follow too, not just the window style, as showing a page again
    // goes by that flag.
    EXPECT_FALSE(m_dialog.m_textStep->IsVisible());
    m_dialog.SetStepNumber(4, 9);
    m_dialog.SetStepNumber(0, 9);
    // One slot per page, with 0 for "no number". Pages count from 1, so 4 and 0 both miss the
    // three slots and are ignored instead of growing the list.
    EXPECT_EQ(m_dialog.m_stepNumbers, (std::vector<int32_t>{1, 0, 0}));
}

TEST_F(WizardTest, EventsReachTheController)
{
    ASSERT_TRUE(LoadSkin());
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    HWND next = ::GetDlgItem(hWnd, FuncNameToId("next"));
    ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(FuncNameToId("next"), BN_CLICKED),
                   reinterpret_cast<LPARAM>(next));
    ::SendMessageW(hWnd, WM_COMMAND, MAKEWPARAM(12370, CBN_SELCHANGE), 0);
    // IDOK and IDCANCEL, which a dialog gets for Enter and Escape, are both reported as 12345, the
    // id of "close". The button's own id, 12350, passes through unchanged.
    EXPECT_EQ(m_recorder.clicks, (std::vector<int>{12345, 12345, 12350}));
    // The selection is passed on as the full wParam, so the receiver can still read the
    // notification code.
    EXPECT_EQ(m_recorder.selections, (std::vector<int>{MAKEWPARAM(12370, CBN_SELCHANGE)}));

    // Sends both ends of the forwarded range and their outer neighbours: 1300 and 1800 reach the
    // callback, 1299 and 1801 do not.
    for (UINT message : {WM_USER + 1299, WM_USER + 1300, WM_USER + 1800, WM_USER + 1801})
        ::SendMessageW(hWnd, message, 0, 0);
    COPYDATASTRUCT copy = {};
    ::SendMessageW(hWnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    EXPECT_EQ(m_log.messages, (std::vector<UINT>{WM_USER + 1300, WM_USER + 1800, WM_COPYDATA}));

    // A real click on the button: BN_CLICKED with its id.
    m_recorder.clicks.clear();
    ::SendMessageW(next, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 15));
    ::SendMessageW(next, WM_LBUTTONUP, 0, MAKELPARAM(60, 15));
    // Pumped before the check, so that a click which the button posts instead of sending has
    // arrived as well.
    Pump();
    EXPECT_EQ(m_recorder.clicks, (std::vector<int>{12350}));
    // Disabled, it swallows the click.
    Control<CSkinButtonTextCommon>("next")->SetEnabled(false);
    ::SendMessageW(next, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 15));
    ::SendMessageW(next, WM_LBUTTONUP, 0, MAKELPARAM(60, 15));
    Pump();
    // The list still holds just the earlier click, so nothing came from the disabled button.
    EXPECT_EQ(m_recorder.clicks, (std::vector<int>{12350}));
}

TEST_F(WizardTest, TimerCallbackFirstThenAnimationTick)
{
    ASSERT_TRUE(LoadSkin());
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    CSkinSpriteRange* range = Control<CSkinSpriteRange>("single_install_spriterange_wait");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetRange(), 160);
    // The tick is static and shared by all dialogs of the process, so the value left by earlier
    // tests is the starting point, not 0.
    uint32_t before = CDialog::AnimationTick();
    m_log.consumeTimers = true;
    ::SendMessageW(hWnd, WM_TIMER, 2222, 0);
    // The callback claimed this timer, so the tick stands still.
    EXPECT_EQ(CDialog::AnimationTick(), before);
    m_log.consumeTimers = false;
    ::SendMessageW(hWnd, WM_TIMER, 1, 0);
    // A timer that is not claimed moves the tick on by 8.
    EXPECT_EQ(CDialog::AnimationTick(), before + 8);
    // The same step also hands the new tick to the animated controls of the shown page.
    EXPECT_EQ(range->GetTick(), before + 8);
    // The callback saw both timers, the claimed one and the other, and none besides: it is asked
    // first in either case.
    EXPECT_EQ(m_log.timers, (std::vector<UINT_PTR>{2222, 1}));
}

TEST_F(WizardTest, FindControlFirstInPageOrderNeverShared)
{
    // Page 2 stands before page 1, and both have a text for "folder", so document order and page
    // number give different answers.
    const std::string xml =
        "<skin><common><region/></common><forms>"
        "<text_caption pt='0,0' size='50,10' fontName='Arial' fontSize='-10'/>"
        "<step num='2' img='pages\\page2.png'>"
        "<text pt='1,1' size='10,10' fontName='Arial' fontSize='-10' func='folder' text='b'/>"
        "</step>"
        "<step num='1' img='pages\\page1.png'>"
        "<text pt='1,1' size='10,10' fontName='Arial' fontSize='-10' func='folder' text='a'/>"
        "<text pt='1,1' size='10,10' fontName='Arial' fontSize='-10' text='no func'/>"
        "<Text pt='1,1' size='10,10' fontName='Arial' fontSize='-10' func='caption'/>"
        "<text pt='1,1' size='10,10' func='launch'/>"
        "</step></forms></skin>";
    ASSERT_TRUE(LoadSkin(xml));
    ASSERT_NE(Create(), nullptr);
    CSkinText* found = Control<CSkinText>("folder");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Text(), L"b"); // the first page in document order
    // Element names are case-sensitive and a text without a font is dropped.
    EXPECT_EQ(m_dialog.Pages()[1]->GetControlCount(), 2u);
    EXPECT_EQ(m_dialog.FindControl(FuncNameToId("caption")), nullptr);
    EXPECT_EQ(m_dialog.FindControl(FuncNameToId("launch")), nullptr);
    // One of the two ids that no func name has.
    EXPECT_EQ(m_dialog.FindControl(12436), nullptr);
    // Pages are found by num wherever they stand.
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    // Pages() keeps document order, so the page with number 1 has index 1 here.
    EXPECT_EQ(m_dialog.FindPage(1), m_dialog.Pages()[1]);
}

// Creation builds every page: each control's window exists (hidden behind the hidden window)
// before any page is shown, lookups and texts reach it at once, and the windows stand in page
// order above the shared controls: the order is the tab order, and the order in which siblings
// overlap.
TEST_F(WizardTest, EveryPageBuiltAtCreationInPageOrder)
{
    ASSERT_TRUE(LoadSkin());
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    const int cancel = FuncNameToId("cancel_download"); // page 2
    const int launch = FuncNameToId("launch"); // page 3
    EXPECT_NE(::GetDlgItem(hWnd, cancel), nullptr);
    // The dialog's own lookup and the system's must agree, even though neither page has been shown
    // yet.
    EXPECT_EQ(m_dialog.DialogItem(cancel), ::GetDlgItem(hWnd, cancel));
    EXPECT_EQ(m_dialog.DialogItem(12437), nullptr);

    // A text set before its page is shown is the one the control shows.
    m_dialog.SetItemText(launch, L"Spielen");
    m_dialog.SetItemText(launch, L"Jetzt spielen");
    EXPECT_EQ(Control<CSkinButtonTextCommon>("launch")->Text(), L"Jetzt spielen");

    // Gathers the windows in the expected order: pages in document order, within a page its
    // controls in order, then the shared ones.
    std::vector<HWND> expected;
    for (CSkinForm* page : m_dialog.Pages()) {
        for (unsigned i = 0; i < page->GetControlCount(); ++i)
            expected.push_back(*page->GetControl(i)->GetWindow());
    }
    ISkinable* const shared[] = {m_dialog.m_spriteStepBg, m_dialog.m_textCaption,
                                 m_dialog.m_textStep, m_dialog.m_textVersion};
    for (ISkinable* control : shared) {
        // A skin may leave out shared controls, and those have no window to compare.
        if (control != nullptr)
            expected.push_back(*control->GetWindow());
    }
    std::vector<HWND> children;
    // GW_CHILD gives the topmost child and GW_HWNDNEXT the one below it, so the list runs from top
    // to bottom.
    for (HWND child = ::GetWindow(hWnd, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT))
        children.push_back(child);
    EXPECT_EQ(children, expected);

    // The second page shown first; the progress bar both pages have is still the first page's.
    ASSERT_TRUE(m_dialog.ShowStep(2, -1));
    EXPECT_TRUE(IsShown(Control<CSkinButtonTextCommon>("cancel_download")));
    EXPECT_FALSE(IsShown(Control<CSkinButtonTextCommon>("next")));
    // The lookup goes by page order and not by the page being shown, so it returns the first
    // page's bar although page 2 is visible.
    CSkinProgress* progress = Control<CSkinProgress>("download_progress");
    ASSERT_NE(progress, nullptr);
    // Found by address among the first page's controls, as both bars have the same id and class.
    bool onFirstPage = false;
    for (unsigned i = 0; i < m_dialog.Pages()[0]->GetControlCount(); ++i)
        onFirstPage = onFirstPage || m_dialog.Pages()[0]->GetControl(i) == progress;
    EXPECT_TRUE(onFirstPage);
    EXPECT_FALSE(IsShown(progress));
    HWND play = m_dialog.DialogItem(launch);
    ASSERT_NE(play, nullptr);
    // The window exists, but its own visible bit is clear because its page is not the shown one.
    EXPECT_FALSE(::GetWindowLongPtrW(play, GWL_STYLE) & WS_VISIBLE);
}

// The edit box takes the skin's font when its element (or profile) names one, else keeps the
// system's.
TEST_F(WizardTest, EditBoxFontFromTheSkin)
{
    ASSERT_TRUE(LoadSkin("<skin><profiles><field fontName='DejaVu Sans|Tahoma' fontSize='-14'/>"
                         "</profiles><common><region/></common><forms><step num='1'>"
                         "<edit func='mbox_edit' pt='0,0' size='200,24' fontName='Tahoma' "
                         "fontSize='-15'/>"
                         "<edit func='single_install_text_folder' pt='0,30' size='200,24' "
                         "profile='field'/>"
                         "<edit func='mbox_text_edit_caption' pt='0,60' size='200,24'/>"
                         "</step></forms></skin>"));
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    struct Case {
        const char* func;
        const wchar_t* face; // null: no font of the skin
        LONG height;
    };
    // The second box has no font attributes of its own and takes them from its profile, where the
    // first of the names separated by "|" is used.
    const Case cases[] = {
        {"mbox_edit", L"Tahoma", -15},
        {"single_install_text_folder", L"DejaVu Sans", -14},
        {"mbox_text_edit_caption", nullptr, 0},
    };
    for (const Case& c : cases) {
        CSkinEdit* edit = Control<CSkinEdit>(c.func);
        ASSERT_NE(edit, nullptr) << c.func;
        // Asks the window which font it really draws with; below, it must be the very handle the
        // control holds.
        HFONT font = reinterpret_cast<HFONT>(::SendMessageW(edit->m_hWnd, WM_GETFONT, 0, 0));
        if (c.face == nullptr) {
            // Without a font in the skin the control holds none. What the window answers is the
            // system's choice and is not checked.
            EXPECT_EQ(edit->Font(), nullptr) << c.func;
            continue;
        }
        ASSERT_NE(edit->Font(), nullptr) << c.func;
        EXPECT_EQ(font, edit->Font()) << c.func;
        LOGFONTW logFont = {};
        // GetObjectW returns the number of bytes written, so a full structure proves that the
        // handle is a real font. A negative height counts the characters without their internal
        // leading.
        ASSERT_EQ(::GetObjectW(font, sizeof logFont, &logFont), static_cast<int>(sizeof logFont));
        EXPECT_EQ(std::wstring(logFont.lfFaceName), c.face) << c.func;
        EXPECT_EQ(logFont.lfHeight, c.height) << c.func;
    }
}

TEST_F(WizardTest, SkinLoadErrorsLeaveNoWindow)
{
    struct Case {
        const char* xml;
        int code;
    };
    // The codes tell which part of the skin failed: 0 for a missing common element, 1 for forms
    // that are missing or hold no page, 3 for a step without a usable number. An earlier good step
    // does not help, as the fourth case shows.
    const Case cases[] = {
        {"<skin><forms><step num='1'/></forms></skin>", 0},
        {"<skin><common><region/></common><forms><text_caption/></forms></skin>", 1},
        {"<skin><common><region/></common></skin>", 1},
        {"<skin><common><region/></common><forms><step num='1'/><step/></forms></skin>", 3},
        {"<skin><common><region/></common><forms><step num='z'/></forms></skin>", 3},
    };
    for (const Case& c : cases) {
        CDialog dialog;
        tinyxml2::XMLDocument document;
        document.Parse(c.xml);
        // -1 means that nothing was thrown, because 0 is one of the codes.
        int code = -1;
        try {
            dialog.Create(nullptr, document.RootElement());
        } catch (int thrown) {
            code = thrown;
        }
        EXPECT_EQ(code, c.code) << c.xml;
        // The pages are read before a window is kept, so a failed dialog has no handle and needs
        // no clean-up here.
        EXPECT_EQ(dialog.m_hWnd, nullptr) << c.xml;
    }
}

namespace {

// A global, because a hook procedure gets no context pointer through which the name could be
// passed.
std::wstring g_refusedClass;

// Makes the system refuse windows of one class.
LRESULT CALLBACK RefuseClassHook(int code, WPARAM wParam, LPARAM lParam)
{
    // Sent before CreateWindowEx returns, with the handle of the new window in wParam. Its class
    // can already be asked for, and a result other than 0 makes the creation fail.
    if (code == HCBT_CREATEWND) {
        wchar_t name[128] = {};
        ::GetClassNameW(reinterpret_cast<HWND>(wParam), name, 128);
        if (g_refusedClass == name)
            return 1;
    }
    // Other windows and events go on down the chain. The first argument is ignored by the system,
    // so null will do.
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

} // namespace

// Every page is built with the window: a control of the fifth page that cannot load, or whose
// window cannot be made, is known before the window exists, as one of the first page would be.
TEST_F(WizardTest, EveryPageIsBuiltWithTheWindow)
{
    struct Case {
        const char* name;
        const char* lastPage; // the fifth page's controls
        const wchar_t* refusedClass;
        int error; // -1: the window is made
    };
    // A control that cannot load its texture is dropped and the window is still made, while a
    // refused control window ends the whole creation with code 4.
    const Case cases[] = {
        {"sound", "<edit pt='0,0' size='80,20' func='mbox_edit'/>", nullptr, -1},
        {"window refused", "<edit pt='0,0' size='80,20' func='mbox_edit'/>", L"Launcher.EDIT", 4},
        {"texture missing",
         "<edit pt='0,0' size='80,20' func='mbox_edit'/>"
         "<button pt='0,30' texture='buttons\\no_such.png' func='mbox_ok'/>",
         nullptr, -1},
    };
    const int edit = FuncNameToId("mbox_edit");
    const int ok = FuncNameToId("mbox_ok");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string xml = "<skin><common><region/></common><forms>";
        // Four empty pages in front, so that the controls under test stand on a page that would
        // not be the first one shown.
        for (int page = 1; page <= 4; ++page)
            xml += "<step num='" + std::to_string(page) + "' size='100,60'/>";
        xml += std::string("<step num='5' size='100,60'>") + c.lastPage + "</step></forms></skin>";
        tinyxml2::XMLDocument document;
        document.Parse(xml.c_str());
        CDialog dialog;
        HHOOK hook = nullptr;
        if (c.refusedClass != nullptr) {
            g_refusedClass = c.refusedClass;
            // Limited to this thread, so windows of other threads are not affected.
            hook = ::SetWindowsHookExW(WH_CBT, RefuseClassHook, nullptr, ::GetCurrentThreadId());
        }
        int error = -1;
        try {
            dialog.Create(nullptr, document.RootElement());
        } catch (int thrown) {
            error = thrown;
        }
        // Removed before the first check, because an assertion that leaves the test would
        // otherwise keep the hook active for the tests behind it.
        if (hook != nullptr)
            ::UnhookWindowsHookEx(hook);
        EXPECT_EQ(error, c.error);
        if (c.error >= 0) {
            EXPECT_EQ(dialog.m_hWnd, nullptr);
            // There is no window, so neither the lookups nor the closing below apply.
            continue;
        }
        ASSERT_NE(dialog.m_hWnd, nullptr);
        // Looked up before any page is shown: the window is a dialog item already; a control
        // that could not load has none.
        EXPECT_NE(::GetDlgItem(dialog.m_hWnd, edit), nullptr);
        EXPECT_NE(dynamic_cast<CSkinEdit*>(dialog.FindControl(edit)), nullptr);
        EXPECT_EQ(::GetDlgItem(dialog.m_hWnd, ok), nullptr);
        EXPECT_EQ(dialog.FindControl(ok), nullptr);
        // Index 4 is the fifth page. The edit box is its one control: the button without its
        // texture is not counted.
        EXPECT_EQ(dialog.Pages()[4]->GetControlCount(), 1u);
        dialog.CloseSkin();
        dialog.DestroyWindow();
    }
}

TEST_F(WizardTest, ButtonHitRegionAndTextChanges)
{
    ASSERT_TRUE(LoadSkin());
    HWND hWnd = Create();
    ASSERT_NE(hWnd, nullptr);
    ASSERT_TRUE(m_dialog.ShowStep(1, -1));
    CSkinButtonTextCommon* close = Control<CSkinButtonTextCommon>("close");
    ASSERT_NE(close, nullptr);
    // Taken in screen coordinates, since WM_NCHITTEST expects the mouse position in those and not
    // relative to the button.
    RECT rect;
    ::GetWindowRect(close->m_hWnd, &rect);
    // The rounded corner passes the mouse to the dialog; the middle is the button's.
    EXPECT_EQ(::SendMessageW(close->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(rect.left, rect.top)),
              HTTRANSPARENT);
    EXPECT_EQ(
        ::SendMessageW(close->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(rect.left + 11, rect.top + 11)),
        HTCLIENT);

    // WM_SETTEXT is consumed (its result is 0): the control draws the new text and gives it back
    // as its own.
    CSkinButtonTextCommon* next = Control<CSkinButtonTextCommon>("next");
    EXPECT_EQ(::SendMessageW(next->m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Weiter")), 0);
    EXPECT_EQ(next->Text(), L"Weiter");
    wchar_t text[32] = {};
    ::GetWindowTextW(next->m_hWnd, text, 32);
    EXPECT_EQ(std::wstring(text), L"Weiter");
    // Room for 3 characters and the terminating zero: a text that is too long is cut and still
    // ended properly, and the count leaves out the zero.
    wchar_t cut[4] = {};
    EXPECT_EQ(::GetWindowTextW(next->m_hWnd, cut, 4), 3);
    EXPECT_EQ(std::wstring(cut), L"Wei");

    // The check box toggles and reports its state; its width follows its text.
    CSkinCheckBox* box = Control<CSkinCheckBox>("checkbox_guest");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsChecked());
    // The return value is the state after the change, not the one before it.
    EXPECT_TRUE(box->Toggle());
    EXPECT_TRUE(box->IsChecked());
    // Text, texture width (eight boxes side by side) and 3 pixels exceed the given width.
    RECT boxRect;
    box->GetRect(boxRect);
    EXPECT_EQ(boxRect.right - boxRect.left, 220);
    // 219 is the last column of a width of 220, so the region has grown with the text and a click
    // at its far end still hits.
    EXPECT_TRUE(::PtInRegion(*box->GetRegion(), 219, 10));

    CSkinProgress* progress = Control<CSkinProgress>("download_progress");
    ASSERT_NE(progress, nullptr);
    progress->SetPercent(37);
    EXPECT_EQ(progress->GetPercent(), 37);
}

TEST_F(WizardTest, PrivateFontsComeAndGo)
{
    CPrivateFonts fonts;
    // The first star reaches the singleton holder, the second the archive in it. The result is the
    // number of fonts unpacked.
    EXPECT_EQ(fonts.Unpack(**s_store, g_themePath, nullptr), 1);
    ASSERT_EQ(fonts.Unpacked().size(), 1u);
    // Copied now, so that the path is still at hand after DeleteFolder.
    std::wstring folder = fonts.Folder();
    EXPECT_NE(::GetFileAttributesW(fonts.Unpacked()[0].c_str()), INVALID_FILE_ATTRIBUTES);
    // Unpacking just writes the files; the fonts become usable with this call, which registers
    // them.
    EXPECT_TRUE(fonts.Init(nullptr));
    EXPECT_EQ(fonts.Registered().size(), 1u);
    // Comes before DeleteFolder, because Windows can keep the file of a registered font in use and
    // refuse to delete it.
    fonts.Uninit(nullptr);
    EXPECT_TRUE(fonts.Registered().empty());
    fonts.DeleteFolder(nullptr);
    EXPECT_EQ(::GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES);

    // A store without fonts makes no folder.
    CArchiveHelperRar empty;
    CPrivateFonts none;
    // Finding no font is no error: the count is 0 and the folder name stays empty, so there is
    // nothing to clean up afterwards.
    EXPECT_EQ(none.Unpack(empty, g_themePath, nullptr), 0);
    EXPECT_TRUE(none.Folder().empty());
}

namespace {

// Gives each class a plain function of the same type, so that the table below can hold a type
// check as a pointer. Classes derived from C pass as well.
template <class C>
bool MadeAs(ISkinable* control)
{
    return dynamic_cast<C*>(control) != nullptr;
}

} // namespace

// The page builder's factory: each control element makes its class, with its type code and the
// window class and style of that type; other names (letter case counts) make nothing.
TEST(SkinFactory, ElementClassesTypesAndWindows)
{
    struct Case {
        const char* element;
        bool (*madeAs)(ISkinable*);
        int32_t type;
        const char16_t* className;
        uint32_t style;
    };
    // Class and style depend on the type code and not on the element: the five button elements
    // share type 1 and so get the same window. Types 2, 8 and 9 share their class and style as
    // well but stay apart as types.
    const Case cases[] = {
        {"button", &MadeAs<CSkinButton>, 1, u"BUTTON", 0x5001000B},
        {"buttontext", &MadeAs<CSkinButtonText>, 1, u"BUTTON", 0x5001000B},
        {"buttoncheck", &MadeAs<CSkinButtonCheck>, 1, u"BUTTON", 0x5001000B},
        {"checkbox", &MadeAs<CSkinCheckBox>, 1, u"BUTTON", 0x5001000B},
        {"buttonicontext", &MadeAs<CSkinIconButtonText>, 1, u"BUTTON", 0x5001000B},
        {"combobox", &MadeAs<CSkinComboBox>, 10, u"COMBOBOX", 0x50000223},
        {"edit", &MadeAs<CSkinEdit>, 6, u"EDIT", 0x50011080},
        {"text", &MadeAs<CSkinText>, 8, u"STATIC", 0x50000000},
        {"sprite", &MadeAs<CSkinSprite>, 2, u"STATIC", 0x50000000},
        {"spriteRange", &MadeAs<CSkinSpriteRange>, 9, u"STATIC", 0x50000000},
        {"progress", &MadeAs<CSkinProgress>, 3, u"STATIC", 0x50000001},
        {"listbox", &MadeAs<CSkinListBox>, 7, u"SysListView32", 0x50000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const SkinControlClass* kind = FindSkinControlClass(c.element);
        ASSERT_NE(kind, nullptr);
        // Makes just the object and no window, and the caller owns it; it is deleted below.
        ISkinable* control = kind->create();
        EXPECT_TRUE(c.madeAs(control));
        EXPECT_EQ(control->GetType(), c.type);
        delete control;
        SkinWindowKind window;
        ASSERT_TRUE(SkinWindowKindOfType(c.type, window));
        // Compared as strings, since comparing the two pointers would compare addresses.
        EXPECT_EQ(std::u16string(window.className), std::u16string(c.className));
        EXPECT_EQ(window.style, c.style);
    }
    // Two of the names differ from known ones in letter case alone. "step" is an element of the
    // skin but not a control, so it is unknown here too.
    for (const char* other : {"Button", "spriterange", "step", "scroll", ""})
        EXPECT_EQ(FindSkinControlClass(other), nullptr) << other;
    SkinWindowKind window;
    EXPECT_TRUE(SkinWindowKindOfType(5, window)); // the list box's own scroll bar
    EXPECT_EQ(window.style, 0x50020001u);
    EXPECT_TRUE(SkinWindowKindOfType(4, window)); // made by no element
    EXPECT_EQ(window.style, 0x50000001u);
    // The type codes run from 1 to 10; 0 and 11 are the nearest values outside.
    EXPECT_FALSE(SkinWindowKindOfType(0, window));
    EXPECT_FALSE(SkinWindowKindOfType(11, window));
}
