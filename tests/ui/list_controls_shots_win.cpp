// Screenshots of the list controls for list_controls_shots_check.py: the terms text scrolled to
// the middle by dragging the scroll bar's thumb, a list with a highlighted line, and the combo
// box dropped down with its flags. Each scene is captured from the screen into a PNG.
//   list_controls_shots <output folder>
#include <windows.h>

#include <commctrl.h>

#include "tests/ui/images/png_test_writer.h"
#include "tools/rar4_writer.h"
#include "ui/controls/skin_combo_box_win.h"
#include "ui/controls/skin_list_box_win.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/terms/terms_list_win.h"
#include "ui/window/window_win.h"
#include "update/archive/archive_helper_rar.h"

#include <tinyxml2.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Builds rows of four bytes a pixel in the order red, green, blue, alpha; 16 x 16 pixels give 1024
// bytes.
std::vector<uint8_t> Pixels(int width, int height, Rgb colour, uint8_t alpha = 255)
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {colour.r, colour.g, colour.b, alpha});
    return pixels;
}

// Paints an opaque rectangle without clipping. It must lie inside the image: past the right edge
// it would run on into the next row, and past the last row it would write outside the vector.
void Fill(std::vector<uint8_t>& pixels, int width, int x0, int y0, int w, int h, Rgb c)
{
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            // The byte offset of the pixel: in an image 16 wide, x 2 and y 1 give (16 + 2) * 4 =
            // 72.
            uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
}

std::vector<uint8_t> SolidPng(int width, int height, Rgb colour)
{
    return png_test::Encode(width, height, Pixels(width, height, colour));
}

// Arrow buttons: a dark square with a lighter triangle.
std::vector<uint8_t> ArrowPng(bool up, Rgb colour)
{
    std::vector<uint8_t> pixels = Pixels(16, 16, colour);
    // Each row is two pixels wider than the one before, from x 7-8 at the tip to x 3-12 at the
    // base. Pointing up, the tip is at y 5 and the base at y 9; pointing down, the tip is at y 10
    // and the base at y 6.
    for (int row = 0; row < 5; ++row) {
        const int y = up ? 5 + row : 10 - row;
        Fill(pixels, 16, 8 - row - 1, y, 2 * row + 2, 1, Rgb{230, 230, 230});
    }
    return png_test::Encode(16, 16, pixels);
}

// Six combo pieces stacked on a transparent background, one pixel apart.
std::vector<uint8_t> ComboTexture()
{
    // Pieces are 160 wide with one transparent pixel on either side.
    const int width = 162;
    const int heights[] = {26, 26, 26, 26, 20, 20};
    const Rgb colours[] = {{70, 90, 140},   {90, 110, 170},  {40, 60, 110},
                           {110, 110, 110}, {235, 235, 240}, {60, 120, 210}};
    // One pixel on top, then each piece with one pixel below it: 1 + 4 * 27 + 2 * 21 = 151.
    int height = 1;
    for (int h : heights)
        height += h + 1;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    int y = 1;
    for (int i = 0; i < 6; ++i) {
        Fill(pixels, width, 1, y, width - 2, heights[i], colours[i]);
        y += heights[i] + 1;
    }
    return png_test::Encode(width, height, pixels);
}

// Two 16 x 11 flags side by side: a blue one with a red cross, and black, red and gold bands.
std::vector<uint8_t> FlagsTexture()
{
    // A margin of 1, a flag, a gap of 2, a flag and a margin of 1 make 36, so the second flag
    // starts at x 19.
    const int width = 1 + 16 + 2 + 16 + 1;
    const int height = 13;
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    Fill(pixels, width, 1, 1, 16, 11, Rgb{20, 40, 140});
    Fill(pixels, width, 1, 5, 16, 3, Rgb{220, 30, 40});
    Fill(pixels, width, 7, 1, 4, 11, Rgb{220, 30, 40});
    // The bands are 4, 3 and 4 rows high and together fill the flag's 11 rows.
    Fill(pixels, width, 19, 1, 16, 4, Rgb{10, 10, 10});
    Fill(pixels, width, 19, 5, 16, 3, Rgb{220, 0, 0});
    Fill(pixels, width, 19, 8, 16, 4, Rgb{255, 206, 0});
    return png_test::Encode(width, height, pixels);
}

// Builds the theme in memory and loads it into the store. The bytes go back through archive, so
// the caller owns them and they outlive this function.
bool LoadTheme(singleton_ptr<CArchiveHelperRar>& store, std::vector<uint8_t>& archive)
{
    Rar4StoreWriter writer;
    writer.AddFile("t\\up.png", ArrowPng(true, Rgb{60, 70, 90}));
    writer.AddFile("t\\down.png", ArrowPng(false, Rgb{60, 70, 90}));
    writer.AddFile("t\\track.png", SolidPng(16, 188, Rgb{35, 40, 50}));
    writer.AddFile("t\\thumb.png", SolidPng(16, 30, Rgb{150, 170, 210}));
    // As wide as the list and 16 high; the click in HighlightScene counts on rows of 16 pixels.
    writer.AddFile("t\\item_h.png", SolidPng(340, 16, Rgb{80, 160, 255}));
    writer.AddFile("t\\combo.png", ComboTexture());
    writer.AddFile("t\\flags.png", FlagsTexture());
    archive = writer.Finish();
    g_themePath = "t\\";
    return store->Load(archive.data(), static_cast<uint32_t>(archive.size()));
}

// The page: a plain background that the controls draw over.
class Page : public CWindowImpl {
public:
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override
    {
        if (message == WM_ERASEBKGND) {
            RECT rect;
            ::GetClientRect(hWnd, &rect);
            HBRUSH brush = ::CreateSolidBrush(RGB(24, 28, 38));
            ::FillRect(reinterpret_cast<HDC>(wParam), &rect, brush);
            ::DeleteObject(brush);
            // A nonzero result tells Windows that the background has been erased.
            result = 1;
            return true;
        }
        // Everything else goes through reflection, which passes the notifications a control sends
        // to its parent back to that control.
        return ReflectNotification(hWnd, message, wParam, lParam, result);
    }
};

// Handles messages for at least 400 ms, 20 rounds with a 20 ms pause. Capture reads the real
// screen, so the windows need time to be painted and shown, not just an empty queue.
void Pump()
{
    for (int round = 0; round < 20; ++round) {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        ::Sleep(20);
    }
}

// Copies a part of the screen, not of a window, so separate windows lying over the page, such as
// the combo box's drop list, are in the picture too.
bool Capture(const RECT& screen, const std::string& path)
{
    const int width = screen.right - screen.left;
    const int height = screen.bottom - screen.top;
    HDC desktop = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(desktop);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap run from the top row down, the order in which the pixels
    // are passed to Encode.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    // With 32 bits a pixel the rows have no padding, so pixel i is at byte i * 4.
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(desktop, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The previous object is kept so that it can be selected back in; a bitmap still selected into
    // a device context must not be deleted.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, desktop, screen.left, screen.top, SRCCOPY);
    ::GdiFlush();
    std::vector<uint8_t> rgba;
    // Reading the bits directly is valid only after GdiFlush, as GDI may still hold the copy in
    // its batch, and only until the bitmap is deleted.
    const uint8_t* source = static_cast<const uint8_t*>(bits);
    // The bitmap stores blue, green, red; the order is turned round for the PNG, and alpha is set
    // to 255 because the screen copy gives no useful fourth byte.
    for (int i = 0; i < width * height; ++i)
        rgba.insert(rgba.end(), {source[i * 4 + 2], source[i * 4 + 1], source[i * 4], 255});
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, desktop);
    const std::vector<uint8_t> png = png_test::Encode(width, height, rgba);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // A partly written file counts as a failure, though the file stays on disk.
    const bool ok = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    std::fclose(file);
    return ok;
}

RECT ScreenRect(HWND window)
{
    RECT rect;
    ::GetWindowRect(window, &rect);
    return rect;
}

const char kListXml[] =
    R"(<listbox pt="12,12" size="340,208" fontName="Tahoma" fontSize="-11")"
    R"( fontColor="220,225,235" fontColorH="255,255,255" imgItemH="item_h.png">)"
    R"(<scroll pt="360,12" imgBtnUpN="up.png" imgBtnDnN="down.png")"
    R"( imgBg="track.png" imgThumb="thumb.png"/></listbox>)";

// Twelve sections are far more than the list can show at once, so the scroll bar has a range to
// move through. The bullet list comes after the sixth, near the middle that the shot shows.
std::string LongTerms()
{
    std::string text = "<h1>Terms of use</h1>";
    for (int i = 1; i <= 12; ++i) {
        text += "<p>Section " + std::to_string(i) +
                ". The player agrees that the game client is installed in the chosen folder, that "
                "updates are downloaded when they appear and that the data stays on this "
                "computer.</p>";
        if (i == 6)
            text += "<ul><li>first point of the list</li><li>second point</li></ul>";
    }
    return text;
}

bool TermsScene(HWND page, const std::string& out)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(kListXml);
    CSkinListBox list;
    if (!list.Load(doc.FirstChildElement(), nullptr))
        return false;
    HWND window = list.CreateSkinWindow(page, list.m_rect, list.GetType(), 12417);
    if (window == nullptr || list.ScrollBar() == nullptr)
        return false;
    // The window has to exist by now, as the lines are sent straight into it.
    FormatHtmlToList(window, LongTerms(), 57, false);
    // Drag the thumb from the track's top to the middle of the track.
    HWND bar = list.ScrollBar()->m_hWnd;
    ::SendMessageW(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 16 + 10));
    ::SendMessageW(bar, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(8, 16 + 10 + (188 - 30) / 2));
    ::SendMessageW(bar, WM_LBUTTONUP, 0, MAKELPARAM(8, 16 + 10 + (188 - 30) / 2));
    // The drag above takes hold 10 pixels below the thumb's top, which lies under the 16 pixel up
    // button. It moves down by (188 - 30) / 2 = 79, half of the 158 pixels the thumb can travel,
    // so the top line should be near half of maximum.
    int minimum = 0, maximum = 0;
    ::GetScrollRange(bar, SB_CTL, &minimum, &maximum);
    std::printf("terms: %d lines, top %d of %d\n",
                static_cast<int>(::SendMessageW(window, LVM_GETITEMCOUNT, 0, 0)), list.Top(),
                maximum);
    ::InvalidateRect(page, nullptr, TRUE);
    // Lets the repainting asked for above reach the screen before it is captured.
    Pump();
    return Capture(ScreenRect(page), out + "\\list_terms_middle.png");
}

bool HighlightScene(HWND page, const std::string& out)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(kListXml);
    CSkinListBox list;
    if (!list.Load(doc.FirstChildElement(), nullptr))
        return false;
    HWND window = list.CreateSkinWindow(page, list.m_rect, list.GetType(), 12417);
    if (window == nullptr)
        return false;
    FormatHtmlToList(window,
                     "<h2>Errors</h2><ol><li>disk full</li><li>file in use</li>"
                     "<li>no rights</li></ol>",
                     40, false);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 4 * 16 + 5));
    // The click at y 4 * 16 + 5 = 69 falls in row 4, counted from 0. Searching from -1 finds the
    // first selected line and gives -1 if there is none.
    std::printf("highlight: line %d selected\n",
                static_cast<int>(::SendMessageW(window, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                LVNI_SELECTED)));
    ::InvalidateRect(page, nullptr, TRUE);
    Pump();
    return Capture(ScreenRect(page), out + "\\list_highlight.png");
}

bool ComboScene(HWND page, const std::string& out)
{
    tinyxml2::XMLDocument doc;
    doc.Parse(R"(<combobox pt="12,12" size="162,120" texture="combo.png")"
              R"( textureIconItem="flags.png" textureIconMain="flags.png" textOffset="26,0")"
              R"( iconOffsetItem="5,4" iconOffsetMain="5,7" borderColor="120,140,190">)"
              R"(<fontD fontName="Tahoma" fontSize="-12" fontColor="30,30,40"/>)"
              R"(<fontH fontName="Tahoma" fontSize="-12" fontColor="255,255,255"/>)"
              R"(<fontN fontName="Tahoma" fontSize="-12" fontColor="160,160,160"/>)"
              R"(<fontP fontName="Tahoma" fontSize="-12" fontColor="255,255,255"/>)"
              R"(</combobox>)");
    CSkinComboBox combo;
    if (!combo.Load(doc.FirstChildElement(), nullptr))
        return false;
    HWND window = combo.CreateSkinWindow(page, combo.m_rect, combo.GetType(), 12370);
    if (window == nullptr)
        return false;
    // The combo box itself holds only the codes. The name and flag to draw are attached to each
    // code through SetItem.
    const wchar_t* codes[] = {L"en", L"de"};
    const wchar_t* names[] = {L"English", L"Deutsch"};
    for (int i = 0; i < 2; ++i) {
        ::SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(codes[i]));
        ComboItem item;
        item.text = names[i];
        item.icon = i;
        combo.SetItem(codes[i], item);
    }
    ::SendMessageW(window, CB_SETCURSEL, 1, 0);
    ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    ::SendMessageW(window, CB_SHOWDROPDOWN, TRUE, 0);
    Pump();
    // Asked before the capture and printed, so a picture without the drop list can be told from a
    // list that never opened.
    const bool dropped = ::SendMessageW(window, CB_GETDROPPEDSTATE, 0, 0) != 0;
    std::printf("combo: dropped %d, field state %d\n", dropped ? 1 : 0, combo.FieldState());
    return Capture(ScreenRect(page), out + "\\combo_dropped.png");
}

} // namespace

// Returns 2 without an output folder, 3 if the theme does not load and 4 if a page window cannot
// be created; otherwise the number of scenes that failed.
int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string out = argv[1];
    // Registers the list view window class, which must happen before a list window is created.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_LISTVIEW_CLASSES};
    ::InitCommonControlsEx(&controls);
    // Lives until the end of main, as every scene takes its images from this store without being
    // handed it.
    singleton_ptr<CArchiveHelperRar> store;
    std::vector<uint8_t> archive;
    if (!LoadTheme(store, archive))
        return 3;
    int failures = 0;
    bool (*scenes[])(HWND, const std::string&) = {TermsScene, HighlightScene, ComboScene};
    for (auto scene : scenes) {
        Page page;
        // The page is 392 x 232. The scroll bar starts at y 12 and is 16 + 188 + 16 = 220 high, so
        // it ends exactly at the page's lower edge.
        RECT rect = {40, 40, 40 + 392, 40 + 232};
        // Topmost, so that ordinary windows do not cover the area that is read from the screen.
        if (page.Create(nullptr, nullptr, rect, L"page", WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 0) ==
            nullptr)
            return 4;
        Pump();
        if (!scene(page.m_hWnd, out))
            ++failures;
        page.DestroyWindow();
        // Gives the old page time to leave the screen before the next scene's page appears in the
        // same place.
        Pump();
    }
    return failures;
}
