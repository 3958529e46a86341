// skin_demo: shows one page of a theme in the wizard window, optionally after an action, waits
// until everything is drawn and saves the window's screen rectangle as a PNG.
//
//   skin_demo.exe --archive THEME.rar --theme FOLDER [--skin FILE] [--first M] --page N
//                 [--variant V]
//                 [--action hover:FUNC|press:FUNC|percent:FUNC:P|tick:N|check:FUNC|disable:FUNC
//                           (several, comma-separated, run in order)]
//                 [--refuse-class CLASS] [--root-shot FILE] [--lang CODE]
//                 [--texts controller [--details 1]] [--hover-time MS] --shot FILE
//
// --lang loads lang\en.lng and lang\de.lng of the archive and makes CODE current; --texts
// controller then fills the page as the launcher's controller does (otherwise the test theme's
// few demo texts and lists are filled); --details 1 with them shows the single-page main page's
// details as the controller's details switch does (with --variant 3, the size that holds them).
// Prints "window X Y W H" and "control FUNC X Y W H" (screen pixels) for every control of the
// page, and "shown FUNC X Y W H" again for each one that is shown. A skin that cannot be built
// prints "SkinLoadError N" and exits with 10 + N. --hover-time sets the system's mouse hover time
// for the run (restored at its end): a control the pointer rests on gets a tick that often.
#include "ui/controls/button_common_win.h"
#include "ui/controls/check_box_win.h"
#include "ui/controls/progress_win.h"
#include "tests/ui/skin_demo/skin_demo_lists_win.h"
#include "tests/ui/skin_demo/skin_demo_texts_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/fonts/private_fonts_win.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/skin/skin_form_win.h"
#include "ui/skin/skin_ids.h"
#include "ui/window/message_loop_win.h"

#include "foundation/text_convert_win.h"
#include "update/archive/archive_helper_rar.h"
#include "update/archive/singleton_ptr.h"

#include <png.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string archive;
    std::string theme;
    std::string skin = "config.xml";
    int page = 1;
    int variant = -1;
    int first = 0; // a page shown before --page, to check what a page switch leaves behind
    std::string action;
    std::wstring refuseClass;
    std::string rootShot;
    std::string shot;
    std::string lang;
    std::string texts; // "controller": the controller's texts of the sample theme
    bool details = false; // with the controller's texts: the single-page main page's details
    int hoverTime = 0; // milliseconds; 0 leaves the system's
};

bool ParseOptions(int argc, wchar_t** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::wstring name = argv[i];
        std::string value = WideToUtf8(argv[i + 1]);
        if (name == L"--archive")
            options.archive = value;
        else if (name == L"--theme")
            options.theme = value;
        else if (name == L"--skin")
            options.skin = value;
        else if (name == L"--page")
            options.page = std::atoi(value.c_str());
        else if (name == L"--variant")
            options.variant = std::atoi(value.c_str());
        else if (name == L"--first")
            options.first = std::atoi(value.c_str());
        else if (name == L"--action")
            options.action = value;
        else if (name == L"--refuse-class")
            options.refuseClass = argv[i + 1];
        else if (name == L"--root-shot")
            options.rootShot = value;
        else if (name == L"--shot")
            options.shot = value;
        else if (name == L"--lang")
            options.lang = value;
        else if (name == L"--texts")
            options.texts = value;
        else if (name == L"--details")
            options.details = value == "1";
        else if (name == L"--hover-time")
            options.hoverTime = std::atoi(value.c_str());
        else
            return false;
    }
    return !options.archive.empty() && !options.theme.empty() && !options.shot.empty();
}

std::wstring g_refusedClass;

// Makes the system refuse windows of one class: the skin builder must then report error 4.
LRESULT CALLBACK RefuseHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HCBT_CREATEWND) {
        wchar_t name[128] = {};
        ::GetClassNameW(reinterpret_cast<HWND>(wParam), name, 128);
        if (g_refusedClass == name)
            return 1;
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// The system's own timer message (WM_SYSTIMER, not in the SDK headers).
const UINT kSystemTimerMessage = 0x0118;

// Pumps messages until nothing but timer ticks has been queued or painted for a while. A control
// the pointer rests on gets the system's tracking tick every hover time for as long as it rests
// there: counted as work, that tick ended the wait only when four quiet looks took less than the
// hover time, so on a busy machine the demo never got to its shot. A tick that changes the picture
// still queues a paint, which is work. Ticks come after every other message, so when the first
// message waiting is a tick nothing else is.
void PumpUntilIdle(CMessageLoop& loop)
{
    int quiet = 0;
    while (quiet < 4) {
        MSG msg;
        if (::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            const bool tick = msg.message == WM_TIMER || msg.message == kSystemTimerMessage;
            loop.PumpPending();
            if (!tick) {
                quiet = 0;
                continue;
            }
        }
        ::GdiFlush();
        ::Sleep(60);
        ++quiet;
    }
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& bgra, int width, int height)
{
    FILE* file = _wfopen(Utf8ToWide(path).c_str(), L"wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = &bgra[static_cast<size_t>(y) * width * 4];
        for (int x = 0; x < width; ++x) {
            row[x * 3] = source[x * 4 + 2];
            row[x * 3 + 1] = source[x * 4 + 1];
            row[x * 3 + 2] = source[x * 4];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(file);
    return true;
}

// Copies a rectangle of the screen, top row first, B G R A.
bool CaptureScreen(const RECT& rect, const std::string& path)
{
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0)
        return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC screen = ::GetDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = ::CreateCompatibleDC(screen);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    ::GdiFlush();
    std::vector<uint8_t> pixels(static_cast<uint8_t*>(bits),
                                static_cast<uint8_t*>(bits) +
                                    static_cast<size_t>(width) * height * 4);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    ::ReleaseDC(nullptr, screen);
    return WritePng(path, pixels, width, height);
}

ISkinable* FindByFunc(CDialog& dialog, const std::string& func)
{
    return dialog.FindControl(FuncNameToId(func));
}

POINT ControlCentre(ISkinable* control)
{
    HWND window = *control->GetWindow();
    RECT rect;
    ::GetWindowRect(window, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

void SendMouse(DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    ::SendInput(1, &input, sizeof(input));
}

bool RunOneAction(CDialog& dialog, const std::string& action, CMessageLoop& loop)
{
    size_t colon = action.find(':');
    std::string verb = action.substr(0, colon);
    std::string rest = colon == std::string::npos ? std::string() : action.substr(colon + 1);
    if (verb == "tick") {
        int count = std::atoi(rest.c_str());
        for (int i = 0; i < count; ++i)
            ::SendMessageW(dialog.m_hWnd, WM_TIMER, CDialog::kAnimationTimer, 0);
        return true;
    }
    std::string func = rest.substr(0, rest.find(':'));
    ISkinable* control = FindByFunc(dialog, func);
    if (control == nullptr) {
        std::printf("no control %s\n", func.c_str());
        return false;
    }
    if (verb == "hover" || verb == "press") {
        POINT centre = ControlCentre(control);
        ::SetCursorPos(centre.x, centre.y);
        PumpUntilIdle(loop);
        if (verb == "press")
            SendMouse(MOUSEEVENTF_LEFTDOWN);
        return true;
    }
    if (verb == "percent") {
        CSkinProgress* progress = dynamic_cast<CSkinProgress*>(control);
        if (progress == nullptr)
            return false;
        progress->SetPercent(std::atoi(rest.substr(rest.find(':') + 1).c_str()));
        return true;
    }
    if (verb == "check") {
        CSkinCheckBox* box = dynamic_cast<CSkinCheckBox*>(control);
        if (box == nullptr)
            return false;
        box->Toggle();
        return true;
    }
    if (verb == "disable") {
        CSkinButtonTextCommon* button = dynamic_cast<CSkinButtonTextCommon*>(control);
        if (button == nullptr)
            return false;
        button->SetEnabled(false);
        return true;
    }
    return RunListAction(dialog, verb, rest);
}

// Runs the comma-separated actions in order, drawing after each.
bool RunAction(CDialog& dialog, const std::string& actions, CMessageLoop& loop)
{
    size_t start = 0;
    while (start < actions.size()) {
        size_t comma = actions.find(',', start);
        if (comma == std::string::npos)
            comma = actions.size();
        if (!RunOneAction(dialog, actions.substr(start, comma - start), loop))
            return false;
        PumpUntilIdle(loop);
        start = comma + 1;
    }
    return true;
}

void PrintRects(CDialog& dialog)
{
    RECT window;
    ::GetWindowRect(dialog.m_hWnd, &window);
    std::printf("window %ld %ld %ld %ld\n", window.left, window.top, window.right - window.left,
                window.bottom - window.top);
    CSkinForm* page = dialog.FindPage(dialog.m_currentStep);
    for (unsigned i = 0; page != nullptr && i < page->GetControlCount(); ++i) {
        ISkinable* control = page->GetControl(i);
        std::string func;
        control->GetFunc(func);
        HWND* handle = control->GetWindow();
        RECT rect = {0, 0, 0, 0};
        if (handle != nullptr && *handle != nullptr)
            ::GetWindowRect(*handle, &rect);
        std::printf("control %s %ld %ld %ld %ld\n", func.empty() ? "-" : func.c_str(), rect.left,
                    rect.top, rect.right - rect.left, rect.bottom - rect.top);
        if (handle != nullptr && *handle != nullptr && ::IsWindowVisible(*handle))
            std::printf("shown %s %ld %ld %ld %ld\n", func.empty() ? "-" : func.c_str(), rect.left,
                        rect.top, rect.right - rect.left, rect.bottom - rect.top);
    }
}

bool SinglePageSkin(const tinyxml2::XMLDocument& document)
{
    const tinyxml2::XMLElement* common = document.RootElement()->FirstChildElement("common");
    const tinyxml2::XMLElement* mode =
        common != nullptr ? common->FirstChildElement("singlePageMode") : nullptr;
    return mode != nullptr && mode->BoolAttribute("value");
}

// The system's mouse hover time set for one run and given back at its end (0: left alone).
class HoverTimeForTheRun {
public:
    explicit HoverTimeForTheRun(int milliseconds)
    {
        if (milliseconds <= 0 || !::SystemParametersInfoW(SPI_GETMOUSEHOVERTIME, 0, &m_previous, 0))
            return;
        m_set = ::SystemParametersInfoW(SPI_SETMOUSEHOVERTIME, static_cast<UINT>(milliseconds),
                                        nullptr, 0) != FALSE;
    }
    ~HoverTimeForTheRun()
    {
        if (m_set)
            ::SystemParametersInfoW(SPI_SETMOUSEHOVERTIME, m_previous, nullptr, 0);
    }
    HoverTimeForTheRun(const HoverTimeForTheRun&) = delete;
    HoverTimeForTheRun& operator=(const HoverTimeForTheRun&) = delete;

private:
    UINT m_previous = 0;
    bool m_set = false;
};

int Run(const Options& options)
{
    std::ifstream file(Utf8ToWide(options.archive).c_str(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    singleton_ptr<CArchiveHelperRar> store;
    if (bytes.empty() || !store->Load(bytes.data(), static_cast<uint32_t>(bytes.size()))) {
        std::printf("cannot load %s\n", options.archive.c_str());
        return 2;
    }
    g_themePath = options.theme + "\\";
    uint8_t* skinBytes = nullptr;
    uint32_t skinSize = 0;
    if (!store->GetFile(g_themePath + options.skin, &skinBytes, &skinSize)) {
        std::printf("no skin %s\n", options.skin.c_str());
        return 2;
    }
    tinyxml2::XMLDocument document;
    document.Parse(reinterpret_cast<const char*>(skinBytes), skinSize);
    CArchiveHelperRar::FreeFile(skinBytes);
    if (document.RootElement() == nullptr) {
        std::printf("skin is no XML document\n");
        return 2;
    }

    if (!options.lang.empty() && !LoadDemoLanguage(options.lang)) {
        std::printf("cannot load language %s\n", options.lang.c_str());
        return 2;
    }

    CPrivateFonts fonts;
    fonts.Unpack(*store, g_themePath, nullptr);
    fonts.Init(nullptr);

    HHOOK hook = nullptr;
    if (!options.refuseClass.empty()) {
        g_refusedClass = options.refuseClass;
        hook = ::SetWindowsHookExW(WH_CBT, RefuseHook, nullptr, ::GetCurrentThreadId());
    }
    CDialog dialog;
    dialog.m_title = L"skin_demo";
    dialog.m_nameText = options.texts == "controller" ? "Kelvash Online" : "Example Game";
    dialog.m_versionText = L"1.0.0.0";
    try {
        HWND created = dialog.Create(nullptr, document.RootElement());
        if (hook != nullptr)
            ::UnhookWindowsHookEx(hook);
        if (created == nullptr) {
            std::printf("Unable to create dialog\n");
            return 3;
        }
    } catch (int code) {
        if (hook != nullptr)
            ::UnhookWindowsHookEx(hook);
        std::printf("SkinLoadError %d\n", code);
        std::fflush(stdout);
        return 10 + code;
    }
    // Ticks come from --action only, so every run draws the same frame.
    ::KillTimer(dialog.m_hWnd, CDialog::kAnimationTimer);
    for (size_t i = 0; i < dialog.Pages().size(); ++i)
        dialog.SetStepNumber(static_cast<int>(i) + 1, static_cast<int>(i) + 1);
    dialog.m_totalSteps = static_cast<int>(dialog.Pages().size());
    // The cursor away from the window, so nothing is hovered unless asked for. Wine moves the
    // screen's pointer only when the position it keeps changes, and a new Wine server keeps
    // (0, 0) while the pointer rests elsewhere: the first move makes sure the second happens.
    ::SetCursorPos(1, 1);
    ::SetCursorPos(0, 0);
    CMessageLoop loop;
    loop.AddMessageFilter(&dialog);
    if (options.first > 0) {
        dialog.ShowStep(options.first, -1);
        ::ShowWindow(dialog.m_hWnd, SW_SHOW);
        PumpUntilIdle(loop);
    }
    if (!dialog.ShowStep(options.page, options.variant)) {
        std::printf("no page %d\n", options.page);
        return 4;
    }
    if (options.texts == "controller")
        FillControllerTexts(dialog, SinglePageSkin(document), options.details);
    else if (!options.lang.empty())
        FillDemoTexts(dialog);
    if (!options.rootShot.empty()) {
        RECT rect;
        ::GetWindowRect(dialog.m_hWnd, &rect);
        CaptureScreen(rect, options.rootShot);
    }
    ::ShowWindow(dialog.m_hWnd, SW_SHOW);
    ::UpdateWindow(dialog.m_hWnd);
    PumpUntilIdle(loop);
    if (!RunAction(dialog, options.action, loop)) {
        std::printf("action failed: %s\n", options.action.c_str());
        return 5;
    }
    PumpUntilIdle(loop);
    PrintRects(dialog);
    RECT rect;
    ::GetWindowRect(dialog.m_hWnd, &rect);
    bool saved = CaptureScreen(rect, options.shot);
    SendMouse(MOUSEEVENTF_LEFTUP);
    dialog.CloseSkin();
    dialog.DestroyWindow();
    loop.PumpPending();
    fonts.Uninit(nullptr);
    fonts.DeleteFolder(nullptr);
    std::fflush(stdout);
    return saved ? 0 : 6;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::printf("usage: skin_demo --archive THEME.rar --theme FOLDER [--skin FILE] --page N "
                    "[--variant V] [--action A] [--refuse-class C] [--root-shot FILE] "
                    "--shot FILE\n");
        return 1;
    }
    HoverTimeForTheRun hoverTime(options.hoverTime);
    try {
        return Run(options);
    } catch (int code) {
        std::printf("SkinLoadError %d\n", code);
        return 10 + code;
    } catch (...) {
        std::printf("unexpected exception\n");
        return 7;
    }
}
