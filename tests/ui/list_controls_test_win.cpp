// The list box, its scroll bar and the combo box as windows under Wine: sizes from the skin,
// row heights, scrolling by keys, wheel, clicks and thumb drags, the drop list's item heights
// and the disabled state.
#include <windows.h>

#include <commctrl.h>

#include "tests/ui/images/png_test_writer.h"
#include "tools/rar4_writer.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"
#include "ui/controls/skin_scroll_bar_win.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/terms/terms_list_win.h"
#include "ui/window/window_win.h"
#include "update/archive/archive_helper_rar.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b)
{
    return png_test::Solid(width, height, r, g, b, 255);
}

// Pieces stacked vertically on a transparent background, one pixel apart.
std::vector<uint8_t> StackedPieces(const std::vector<std::pair<int, int>>& sizes)
{
    // The width is the widest piece plus a pixel on each side; the height starts at 1 for the top
    // line and grows by each piece plus 1. Two 16 x 11 pieces give 18 x 25.
    int width = 0, height = 1;
    for (const auto& size : sizes) {
        width = std::max(width, size.first + 2);
        height += size.second + 1;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    int y = 1;
    // Each piece gets its own colour. With eight pieces the shade ends at 40 + 7 * 25 = 215, still
    // within a byte.
    int shade = 40;
    for (const auto& size : sizes) {
        for (int row = 0; row < size.second; ++row) {
            for (int x = 1; x <= size.first; ++x) {
                uint8_t* p = &pixels[(static_cast<size_t>(y + row) * width + x) * 4];
                p[0] = static_cast<uint8_t>(shade);
                p[1] = static_cast<uint8_t>(255 - shade);
                p[2] = 128;
                p[3] = 255;
            }
        }
        y += size.second + 1;
        shade += 25;
    }
    return png_test::Encode(width, height, pixels);
}

// Gives each test a freshly loaded theme and a visible parent window for its controls.
class ThemeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Rar4StoreWriter writer;
        writer.AddFile("t\\up.png", Solid(16, 16, 200, 0, 0));
        writer.AddFile("t\\down.png", Solid(16, 16, 0, 200, 0));
        writer.AddFile("t\\track.png", Solid(16, 100, 30, 30, 30));
        writer.AddFile("t\\thumb.png", Solid(16, 20, 250, 250, 0));
        writer.AddFile("t\\item_h.png", Solid(200, 18, 0, 0, 255));
        // Six pieces of 16 x 16, then two with the sizes of track.png and thumb.png, so a bar made
        // from this texture must measure the same as one made from single images.
        std::vector<std::pair<int, int>> eight(8, {16, 16});
        eight[6] = {16, 100};
        eight[7] = {16, 20};
        writer.AddFile("t\\scroll8.png", StackedPieces(eight));
        writer.AddFile("t\\scroll7.png",
                       StackedPieces(std::vector<std::pair<int, int>>(7, {16, 16})));
        // The heights 30 and 22 come back in the combo box test as the height of the field and of
        // a row in the drop list.
        writer.AddFile(
            "t\\combo.png",
            StackedPieces({{120, 30}, {120, 30}, {120, 30}, {120, 30}, {120, 22}, {120, 22}}));
        writer.AddFile("t\\flags.png", StackedPieces({{16, 11}, {16, 11}}));
        archive = writer.Finish();
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // empty store.
        ASSERT_TRUE(store->Load(archive.data(), static_cast<uint32_t>(archive.size())));
        // Both values are globals that outlive a test, so they are set anew each time.
        g_themePath = "t\\";
        g_langImagePrefix.clear();
        parent.reset(new ParentWindow());
        RECT rect = {0, 0, 400, 400};
        ASSERT_NE(parent->Create(nullptr, nullptr, rect, L"parent", WS_POPUP | WS_VISIBLE, 0, 0),
                  nullptr);
    }

    // The controls are locals of the test body and are gone by now; the parent goes next, while
    // the store still exists.
    void TearDown() override { parent.reset(); }

    // A top-level window that reflects child notifications, as the wizard dialog does.
    class ParentWindow : public CWindowImpl {
    public:
        bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT& result) override
        {
            return ReflectNotification(hWnd, message, wParam, lParam, result);
        }
    };

    // The element returned belongs to doc and is valid only until the next call, because parsing
    // again clears the document.
    tinyxml2::XMLElement* Parse(const char* xml)
    {
        EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
        return doc.FirstChildElement();
    }

    // Handles only what is already queued and does not wait for more.
    static void Pump()
    {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
    }

    // Declared before store and therefore destroyed after it.
    std::vector<uint8_t> archive;
    singleton_ptr<CArchiveHelperRar> store;
    tinyxml2::XMLDocument doc;
    std::unique_ptr<ParentWindow> parent;
};

const char kScrollImages[] = R"(<scroll pt="300,10" imgBtnUpN="up.png" imgBtnDnN="down.png")"
                             R"( imgBg="track.png" imgThumb="thumb.png"/>)";

} // namespace

TEST_F(ThemeFixture, ScrollBarLoadsItsImagesAndSizesItself)
{
    struct Case {
        const char* xml;
        bool ok;
    };
    // The images come either one by one or stacked in a single texture. Seven pieces are one too
    // few, and the last three rows each leave out one image: the down button, the track and the
    // thumb.
    const Case cases[] = {
        {kScrollImages, true},
        {R"(<scroll pt="300,10" texture="scroll8.png"/>)", true},
        {R"(<scroll pt="300,10" texture="scroll7.png"/>)", false},
        {R"(<scroll pt="300,10" imgBtnUpN="up.png" imgBg="track.png" imgThumb="thumb.png"/>)",
         false},
        {R"(<scroll pt="300,10" imgBtnUpN="up.png" imgBtnDnN="down.png" imgThumb="thumb.png"/>)",
         false},
        {R"(<scroll pt="300,10" imgBtnUpN="up.png" imgBtnDnN="down.png" imgBg="track.png"/>)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        CSkinScrollBar bar;
        EXPECT_EQ(bar.Load(Parse(c.xml), nullptr), c.ok);
        if (!c.ok)
            continue;
        RECT rect;
        bar.GetRect(rect);
        EXPECT_EQ(rect.left, 300);
        EXPECT_EQ(rect.top, 10);
        EXPECT_EQ(rect.right - rect.left, 16);
        // Button, track and button: 16 + 100 + 16. The thumb moves inside the track and adds
        // nothing.
        EXPECT_EQ(rect.bottom - rect.top, 132);
    }
}

namespace {

// The text in extra lands inside the opening tag, so it must consist of attributes.
std::string ListXml(const char* extra, bool withScroll)
{
    std::string xml = std::string(R"(<listbox pt="10,10" size="280,160" fontName="Tahoma")"
                                  R"( fontSize="-11" fontColor="255,255,255" )") +
                      extra + ">";
    if (withScroll)
        xml += kScrollImages;
    return xml + "</listbox>";
}

// Inserts at positions 0, 1, 2 and so on, so lines already in the list move down behind the new
// ones.
void AddLines(HWND list, int count)
{
    for (int i = 0; i < count; ++i) {
        std::wstring text = L"line " + std::to_wstring(i);
        LVITEMW item = {};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = &text[0];
        ::SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    }
}

int RowHeight(HWND list)
{
    RECT rect = {};
    // The message reads the wanted part of the item from left and then overwrites the whole
    // rectangle. The list needs at least one line, or the height comes out as 0.
    rect.left = LVIR_BOUNDS;
    ::SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&rect));
    return rect.bottom - rect.top;
}

} // namespace

TEST_F(ThemeFixture, ListRowHeightFollowsFontOrHighlight)
{
    CSkinListBox plain;
    ASSERT_TRUE(plain.Load(Parse(ListXml("", false).c_str()), nullptr));
    EXPECT_EQ(plain.LineHeight(), 16); // fontSize -11
    // 0 stands for an attribute that is not there; the second list sets it to 40.
    EXPECT_EQ(plain.GetMaxCharsInLine(), 0);
    HWND plainWindow = plain.CreateSkinWindow(parent->m_hWnd, plain.m_rect, plain.GetType(), 101);
    ASSERT_NE(plainWindow, nullptr);
    AddLines(plainWindow, 3);
    EXPECT_EQ(RowHeight(plainWindow), 16);
    // All of these style bits must be set; further bits are allowed.
    EXPECT_EQ(::GetWindowLongW(plainWindow, GWL_STYLE) & 0x640D, 0x640D);

    CSkinListBox highlighted;
    ASSERT_TRUE(highlighted.Load(
        Parse(ListXml(R"(imgItemH="item_h.png" maxCharsInLine="40")", false).c_str()), nullptr));
    EXPECT_EQ(highlighted.GetMaxCharsInLine(), 40);
    HWND window = highlighted.CreateSkinWindow(parent->m_hWnd, highlighted.m_rect,
                                               highlighted.GetType(), 102);
    ASSERT_NE(window, nullptr);
    AddLines(window, 3);
    // Same font as before, but the rows take the height of the 18 pixel highlight image.
    EXPECT_EQ(RowHeight(window), 18);
}

TEST_F(ThemeFixture, ListScrollsByKeysWheelBarAndClicks)
{
    CSkinListBox list;
    ASSERT_TRUE(list.Load(Parse(ListXml("", true).c_str()), nullptr));
    HWND window = list.CreateSkinWindow(parent->m_hWnd, list.m_rect, list.GetType(), 103);
    ASSERT_NE(window, nullptr);
    ASSERT_NE(list.ScrollBar(), nullptr);
    HWND bar = list.ScrollBar()->m_hWnd;
    ASSERT_NE(bar, nullptr);
    // The bar is the list's sibling, not its child, and is tied to the list only as its owner.
    EXPECT_EQ(::GetParent(bar), parent->m_hWnd);
    EXPECT_EQ(list.ScrollBar()->Owner(), window);

    const int perPage = static_cast<int>(::SendMessageW(window, LVM_GETCOUNTPERPAGE, 0, 0));
    // A requirement and not just a check, because the positions expected below are worked out from
    // ten rows a page.
    ASSERT_EQ(perPage, 10); // 160 pixels of 16-pixel rows
    AddLines(window, 8);
    // Eight lines fit on the page, so the bar is hidden and the wheel has nothing to move.
    EXPECT_FALSE(::IsWindowVisible(bar));
    ::SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(list.Top(), 0);

    ::SendMessageW(window, LVM_DELETEALLITEMS, 0, 0);
    AddLines(window, 30);
    EXPECT_TRUE(::IsWindowVisible(bar));
    int minimum = -1, maximum = -1;
    ::GetScrollRange(bar, SB_CTL, &minimum, &maximum);
    EXPECT_EQ(minimum, 0);
    // The last top line that still fills the page: 30 lines less 10 shown.
    EXPECT_EQ(maximum, 20);

    struct Step {
        UINT message;
        WPARAM wParam;
        int top;
    };
    // Each step starts from the top the previous one left, so the order matters. Page down from 15
    // would reach 25 and stops at 20, page up then gives 10, and one wheel notch moves three
    // lines, to 13 and back.
    const Step steps[] = {
        {WM_KEYDOWN, VK_END, 20},
        {WM_KEYDOWN, VK_DOWN, 20},
        {WM_KEYDOWN, VK_HOME, 0},
        {WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 15), 15},
        {WM_KEYDOWN, VK_NEXT, 20},
        {WM_KEYDOWN, VK_PRIOR, 10},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 13},
        {WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 10},
        {WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), 9},
        {WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0), 19},
        {WM_VSCROLL, MAKEWPARAM(SB_BOTTOM, 0), 20},
        {WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.message << " " << step.wParam);
        ::SendMessageW(window, step.message, step.wParam, 0);
        EXPECT_EQ(list.Top(), step.top);
        // The bar must follow the list whichever input moved it.
        EXPECT_EQ(::GetScrollPos(bar, SB_CTL), step.top);
    }

    // The thumb: grabbed 5 pixels below its top and dragged to the track's bottom.
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 16 + 5));
    // The up button takes y 0 to 15, so with the list at the top the thumb begins at 16 and y 21
    // is inside it. The thumb can travel 100 - 20 = 80 pixels for 20 lines, 4 pixels a line.
    EXPECT_EQ(list.ScrollBar()->PressedPart(), spThumb);
    ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 116));
    EXPECT_EQ(list.Top(), 20); // SB_THUMBTRACK moved the lines already
    ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 140)); // below the track
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(5, 140));
    EXPECT_EQ(list.Top(), 20);
    EXPECT_EQ(::GetScrollPos(bar, SB_CTL), 20);
    EXPECT_EQ(list.ScrollBar()->PressedPart(), spNone);

    // Buttons and the track.
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 3));
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
    // y 3 is on the up button, which moves one line.
    EXPECT_EQ(list.Top(), 19);
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 20)); // track above the thumb
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(5, 20));
    EXPECT_EQ(list.Top(), 9);

    // Held on the down button: one line at once, one more per timer tick; off the button the
    // ticks pause without stopping.
    ::SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 120));
    // The down button starts at 16 + 100 = 116, so y 120 is on it.
    EXPECT_EQ(list.Top(), 1);
    ::SendMessageW(bar, WM_TIMER, 1000, 0);
    ::SendMessageW(bar, WM_TIMER, 1000, 0);
    // The ticks are sent by hand and no messages are pumped, so the count does not depend on how
    // fast the test runs.
    EXPECT_EQ(list.Top(), 3);
    ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 60));
    ::SendMessageW(bar, WM_TIMER, 1000, 0);
    EXPECT_EQ(list.Top(), 3);
    ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 125));
    ::SendMessageW(bar, WM_TIMER, 1000, 0);
    // Back on the button the ticks count again without a new press.
    EXPECT_EQ(list.Top(), 4);
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(5, 125));
    ::SendMessageW(bar, WM_TIMER, 1000, 0);
    // After the release a late tick no longer scrolls.
    EXPECT_EQ(list.Top(), 4);

    // Held in the track below the thumb: pages until the thumb passes the mouse point.
    ::SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 80));
    EXPECT_EQ(list.Top(), 10); // thumb top now 16 + 10 * 80 / 20 = 56, still above y 80
    ::SendMessageW(bar, WM_TIMER, 1000, 0);
    EXPECT_EQ(list.Top(), 20); // thumb at 96: past the point
    ::SendMessageW(bar, WM_TIMER, 1000, 0);
    EXPECT_EQ(list.Top(), 20);
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(5, 80));

    // Clicking the third shown row while the top is 5 selects line 7; again changes nothing.
    ::SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5), 0);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 2 * 16 + 4));
    // y 36 is in shown row 2, counted from 0, and 5 + 2 = 7.
    EXPECT_EQ(::SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 7);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 2 * 16 + 4));
    EXPECT_EQ(::SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 7);

    // Inserting a line while scrolled to the bottom shows the first line again.
    ::SendMessageW(window, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(list.Top(), 20);
    AddLines(window, 1);
    EXPECT_EQ(list.Top(), 0);
    EXPECT_EQ(::GetScrollPos(bar, SB_CTL), 0);
}

TEST_F(ThemeFixture, ListTakesTheFormattedTermsLines)
{
    CSkinListBox list;
    ASSERT_TRUE(list.Load(Parse(ListXml("", true).c_str()), nullptr));
    HWND window = list.CreateSkinWindow(parent->m_hWnd, list.m_rect, list.GetType(), 104);
    ASSERT_NE(window, nullptr);
    FormatHtmlToList(window, "<h1>Terms</h1><ul><li>one</li><li>two</li></ul>", 57, false);
    // Two list items and a heading make six lines, because the formatter adds lines of its own
    // around the text.
    EXPECT_EQ(::SendMessageW(window, LVM_GETITEMCOUNT, 0, 0), 6);
    wchar_t text[64] = {};
    LVITEMW item = {};
    // The message copies the text into this buffer, cut to cchTextMax characters; the zeroed item
    // asks for the first column.
    item.pszText = text;
    item.cchTextMax = 64;
    ::SendMessageW(window, LVM_GETITEMTEXTW, 2, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(text), std::wstring(L"  \u2022 one"));
}

TEST_F(ThemeFixture, ComboBoxHeightsItemsAndDisabledState)
{
    const char* xml = R"(<combobox pt="10,200" size="120,120" texture="combo.png")"
                      R"( textureIconItem="flags.png" textureIconMain="flags.png")"
                      R"( iconOffsetItem="4,5" borderColor="255,0,0">)"
                      R"(<fontD fontName="Tahoma" fontSize="-11" fontColor="0,0,0"/>)"
                      R"(<fontH fontName="Tahoma" fontSize="-11" fontColor="255,255,255"/>)"
                      R"(<fontN fontName="Tahoma" fontSize="-11" fontColor="128,128,128"/>)"
                      R"(<fontP fontName="Tahoma" fontSize="-11" fontColor="0,0,0"/>)"
                      R"(</combobox>)";
    CSkinComboBox combo;
    ASSERT_TRUE(combo.Load(Parse(xml), nullptr));
    HWND window = combo.CreateSkinWindow(parent->m_hWnd, combo.m_rect, combo.GetType(), 12370);
    ASSERT_NE(window, nullptr);
    // The field measures piece 0's height less 6; the combo box adds its 6 pixels of frame back,
    // so the field is exactly as high as the piece.
    EXPECT_EQ(::SendMessageW(window, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 30);
    EXPECT_EQ(combo.PaintRect().bottom - combo.PaintRect().top, 30);
    for (const wchar_t* code : {L"en", L"de"}) {
        ::SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(code));
        ComboItem item;
        // Comparing with a std::wstring compares the characters; two plain pointers would compare
        // addresses.
        item.text = code == std::wstring(L"en") ? L"English" : L"Deutsch";
        item.icon = code == std::wstring(L"en") ? 0 : 1;
        combo.SetItem(code, item);
    }
    // Rows of the drop list take the height of the 22 pixel pieces, not that of the field.
    EXPECT_EQ(::SendMessageW(window, CB_GETITEMHEIGHT, 0, 0), 22);
    EXPECT_EQ(::GetWindowLongW(window, GWL_STYLE) & (WS_BORDER | WS_TABSTOP), 0);

    ::SendMessageW(window, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    EXPECT_TRUE(::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0));
    // Disabling the control while its list is open must also close the list.
    combo.SetEnabled(false);
    Pump();
    EXPECT_FALSE(::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0));
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    EXPECT_EQ(combo.FieldState(), 0); // a disabled combo box ignores clicks
    combo.SetEnabled(true);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The same click that did nothing while disabled now puts the field into state 2, so it was
    // the disabled state that blocked it.
    EXPECT_EQ(combo.FieldState(), 2);
    ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    ::SendMessageW(window, CB_SHOWDROPDOWN, FALSE, 0);
    Pump();
    EXPECT_EQ(combo.FieldState(), 0); // closing the list returns the field to normal
}
