// Loading a theme into the wizard window until its first page appears (unpack the archive, read
// the skin, make the window with every page's controls, decode and slice the first page's images,
// show and draw it) against references measured in the same rounds, so that all see the same load of
// the machine:
//   - "bare decode": libpng alone (png_read_png with PNG_TRANSFORM_EXPAND, from bytes already
//     taken out of the archive, no conversion, no bitmap) of, in turn, the PNG files the first
//     page looked up, every PNG of the skin's folder, and every PNG of the archive;
//   - a plain popup window of the page's size with as many plain child windows, made, shown and
//     drawn: what the window system alone costs (under Wine, most of the first page's time).
//
//   bench_skin_load.exe [THEME.rar [FOLDER [SKIN [STEP]]]]
//
// Without arguments: the test theme the build generates, then the sample theme's multi-page skin
// (page 1) and single-page skin (its main page 4, and page 1).
#include "bench/bench_timer.h"

#include "ui/dialog/dialog_win.h"
#include "ui/images/skin_load_profile.h"
#include "ui/images/theme_image_lookup.h"

#include "foundation/text_convert_win.h"
#include "update/archive/archive_helper_rar.h"
#include "update/archive/singleton_ptr.h"

#include <png.h>
#include <chrono>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Reader {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

void ReadBytes(png_structp png, png_bytep out, png_size_t count)
{
    Reader* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (reader->position + count > reader->bytes->size())
        png_error(png, "truncated");
    std::memcpy(out, reader->bytes->data() + reader->position, count);
    reader->position += count;
}

// libpng alone: the whole image expanded into memory.
bool DecodeBare(const std::vector<uint8_t>& bytes)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    Reader reader = {&bytes, 0};
    png_set_read_fn(png, &reader, ReadBytes);
    png_read_png(png, info, PNG_TRANSFORM_EXPAND, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// The theme's PNG files whose archive path starts with prefix.
std::vector<std::vector<uint8_t>> ThemePngs(CArchiveHelperRar& store, const std::string& prefix)
{
    std::vector<std::vector<uint8_t>> pngs;
    for (const std::string& path : store.Paths()) {
        if (path.compare(0, prefix.size(), prefix) != 0 || !EndsWith(path, ".png"))
            continue;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (store.GetFile(path, &data, &size))
            pngs.emplace_back(data, data + size);
        CArchiveHelperRar::FreeFile(data);
    }
    return pngs;
}

// The PNG files a load looked up, each once, found as the load found them (language variant
// first).
std::vector<std::vector<uint8_t>> LookedUpPngs(const std::vector<std::string>& names)
{
    std::vector<std::string> seen;
    std::vector<std::vector<uint8_t>> pngs;
    for (const std::string& name : names) {
        if (std::find(seen.begin(), seen.end(), name) != seen.end())
            continue;
        seen.push_back(name);
        std::vector<uint8_t> bytes;
        if (FindThemeImageFile(name, bytes) && EndsWith(name, ".png"))
            pngs.push_back(std::move(bytes));
    }
    return pngs;
}

double DecodeAllSeconds(const std::vector<std::vector<uint8_t>>& pngs, bool& decoded)
{
    return bench::BestSeconds(
        [&] {
            for (const std::vector<uint8_t>& bytes : pngs)
                decoded = DecodeBare(bytes) && decoded;
        },
        1);
}

// What the window system alone costs under the same load: a plain popup window of the first
// page's size with as many plain child windows as the page has, made, shown and drawn
// (system-drawn background and static texts, no images).
double PlainWindowSeconds(int width, int height, size_t children)
{
    auto start = std::chrono::steady_clock::now();
    HWND window = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_APPWINDOW, L"BenchPlainWindow", L"plain",
                                    WS_POPUP | WS_SYSMENU, 0, 0, width, height, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    for (size_t i = 0; i < children; ++i)
        ::CreateWindowExW(0, L"STATIC", L"text", WS_CHILD | WS_VISIBLE,
                          static_cast<int>(8 + (i % 4) * 100), static_cast<int>(8 + (i / 4) * 30),
                          90, 24, window, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::ShowWindow(window, SW_SHOWNA);
    ::RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    ::GdiFlush();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::DestroyWindow(window);
    return seconds;
}

void RegisterPlainWindowClass()
{
    WNDCLASSW plain = {};
    plain.lpfnWndProc = ::DefWindowProcW;
    plain.hInstance = ::GetModuleHandleW(nullptr);
    plain.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    plain.lpszClassName = L"BenchPlainWindow";
    ::RegisterClassW(&plain);
}

struct LoadResult {
    bool built = false;
    int width = 0; // the first page's
    int height = 0;
    size_t windows = 0; // child windows: every page's controls and the shared controls
    double seconds = 0; // unpack to the first page drawn
    double archiveIndex = 0;
    SkinLoadProfile profile;
};

// One load: the archive unpacked, the skin read, the window made with every page's controls, page
// step shown and drawn.
LoadResult LoadOnce(CArchiveHelperRar& store, const std::vector<uint8_t>& archive,
                    const std::string& skin, int step)
{
    LoadResult result;
    SkinLoadProfile& profile = result.profile;
    SetSkinLoadProfile(&profile);
    auto start = std::chrono::steady_clock::now();
    store.Load(archive.data(), static_cast<uint32_t>(archive.size()));
    result.archiveIndex =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint8_t* data = nullptr;
    uint32_t size = 0;
    tinyxml2::XMLDocument document;
    if (store.GetFile(g_themePath + skin, &data, &size))
        document.Parse(reinterpret_cast<const char*>(data), size);
    CArchiveHelperRar::FreeFile(data);
    CDialog dialog;
    try {
        result.built = dialog.Create(nullptr, document.RootElement()) != nullptr;
    } catch (int code) {
        std::printf("SkinLoadError %d\n", code);
    }
    if (!result.built) {
        SetSkinLoadProfile(nullptr);
        return result;
    }
    const SkinLoadProfile beforeShow = profile;
    {
        SkinLoadStage firstPage(&SkinLoadProfile::firstPage);
        result.built = dialog.ShowStep(step, -1);
        ::ShowWindow(dialog.m_hWnd, SW_SHOWNA);
        RECT rect;
        ::GetWindowRect(dialog.m_hWnd, &rect);
        result.width = rect.right - rect.left;
        result.height = rect.bottom - rect.top;
        for (HWND child = ::GetWindow(dialog.m_hWnd, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT))
            ++result.windows;
        ::RedrawWindow(dialog.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ::GdiFlush();
    }
    // The first page's images are decoded when it is shown: counted in their stages.
    profile.firstPage -= (profile.unpack - beforeShow.unpack) +
                         (profile.decode - beforeShow.decode) + (profile.slice - beforeShow.slice) +
                         (profile.region - beforeShow.region) + (profile.fonts - beforeShow.fonts) +
                         (profile.windows - beforeShow.windows);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    SetSkinLoadProfile(nullptr);
    // The window's destruction (slow under Wine) is not counted.
    dialog.CloseSkin();
    dialog.DestroyWindow();
    return result;
}

void PrintRatio(const char* reference, size_t count, double bare, double ours)
{
    const double overhead = bare > 0 ? ours / bare : 0.0;
    std::printf("libpng alone, %s (%zu PNG files): %.2f ms; first page / that: %.2f (%s 1.5)\n",
                reference, count, bare * 1000.0, overhead, overhead <= 1.5 ? "within" : "above");
}

} // namespace

int RunBench(const std::string& archivePath, const std::string& folder, const std::string& skin,
             int step)
{
    std::printf("== %s, folder %s, skin %s, first page %d\n", archivePath.c_str(), folder.c_str(),
                skin.c_str(), step);
    std::ifstream file(Utf8ToWide(archivePath).c_str(), std::ios::binary);
    std::vector<uint8_t> archive((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    if (archive.empty()) {
        std::printf("cannot read %s\n", archivePath.c_str());
        return 1;
    }
    g_themePath = folder + "\\";
    singleton_ptr<CArchiveHelperRar> store;
    if (!store->Load(archive.data(), static_cast<uint32_t>(archive.size())))
        return 1;
    // Three references, each bare libpng decoding of PNG files taken out of the archive once:
    // the files the first page looked up until it was drawn (learnt from a load not counted),
    // every PNG of this skin's folder, and every PNG of the archive (all its skins).
    const std::vector<std::vector<uint8_t>> skinPngs = ThemePngs(*store, g_themePath);
    const std::vector<std::vector<uint8_t>> archivePngs = ThemePngs(*store, "");
    LoadResult warmUp = LoadOnce(*store, archive, skin, step);
    if (!warmUp.built) {
        std::printf("the skin could not be built\n");
        return 1;
    }
    const std::vector<std::vector<uint8_t>> pagePngs = LookedUpPngs(warmUp.profile.images);

    // Best of nine rounds; each round decodes the three references and loads once, so that
    // all see the same load of the machine.
    bool decoded = true;
    double barePage = 1e30;
    double bareSkin = 1e30;
    double bareArchive = 1e30;
    double plainWindow = 1e30;
    LoadResult best;
    best.seconds = 1e30;
    for (int round = 0; round < 9; ++round) {
        barePage = std::min(barePage, DecodeAllSeconds(pagePngs, decoded));
        bareSkin = std::min(bareSkin, DecodeAllSeconds(skinPngs, decoded));
        bareArchive = std::min(bareArchive, DecodeAllSeconds(archivePngs, decoded));
        plainWindow =
            std::min(plainWindow, PlainWindowSeconds(warmUp.width, warmUp.height, warmUp.windows));
        LoadResult load = LoadOnce(*store, archive, skin, step);
        if (!load.built) {
            std::printf("the skin could not be built\n");
            return 1;
        }
        if (load.seconds < best.seconds)
            best = load;
    }
    if (!decoded) {
        std::printf("a PNG of the theme does not decode\n");
        return 1;
    }
    const double ours = best.seconds;
    const SkinLoadProfile& split = best.profile;
    std::printf("unpack, decode, slice, build and show the first page: %.2f ms\n", ours * 1000.0);
    const double gdi =
        ours - best.archiveIndex - split.unpack - split.decode - split.slice - split.region;
    std::printf("  unpack (archive index %.2f ms, image files %.2f ms): %.2f ms\n",
                best.archiveIndex * 1000.0, split.unpack * 1000.0,
                (best.archiveIndex + split.unpack) * 1000.0);
    std::printf("  decode: %.2f ms\n", split.decode * 1000.0);
    std::printf("  slice: %.2f ms\n", split.slice * 1000.0);
    std::printf("  region: %.2f ms\n", split.region * 1000.0);
    std::printf("  GDI build: %.2f ms (fonts %.2f ms, control windows %.2f ms, first page shown "
                "and drawn %.2f ms, the rest %.2f ms)\n",
                gdi * 1000.0, split.fonts * 1000.0, split.windows * 1000.0,
                split.firstPage * 1000.0,
                (gdi - split.fonts - split.windows - split.firstPage) * 1000.0);
    PrintRatio("the first page's images", pagePngs.size(), barePage, ours);
    PrintRatio("every image of this skin", skinPngs.size(), bareSkin, ours);
    PrintRatio("every image of the archive", archivePngs.size(), bareArchive, ours);
    std::printf("a plain window of %dx%d with %zu plain child windows, made, shown and drawn: "
                "%.2f ms\n",
                warmUp.width, warmUp.height, warmUp.windows, plainWindow * 1000.0);
    std::printf("first page - plain window: %.2f ms; / the first page's images: %.2f\n",
                (ours - plainWindow) * 1000.0,
                barePage > 0 ? (ours - plainWindow) / barePage : 0.0);
    std::printf("overhead ratio (ours / libpng alone, this skin): %.2f\n",
                bareSkin > 0 ? ours / bareSkin : 0.0);
    std::printf("ratio: %.3f\n", ours > 0 ? bareSkin / ours : 0.0);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    RegisterPlainWindowClass();
    if (argc > 1)
        return RunBench(WideToUtf8(argv[1]), argc > 2 ? WideToUtf8(argv[2]) : "theme",
                        argc > 3 ? WideToUtf8(argv[3]) : "config.xml",
                        argc > 4 ? _wtoi(argv[4]) : 1);
    // The generated test theme, and the sample theme the launcher carries: its multi-page skin
    // from page 1, and its single-page skin from its main page (where a new installation
    // starts) and from page 1 (the message box).
    const std::string sample = "Z:" LAUNCHER_BINARY_DIR "/themes/theme.rar";
    int failed =
        RunBench("Z:" LAUNCHER_BINARY_DIR "/tests/ui/test_theme.rar", "theme", "config.xml", 1);
    failed |= RunBench(sample, "default", "config.xml", 1);
    failed |= RunBench(sample, "single", "config.xml", 4);
    failed |= RunBench(sample, "single", "config.xml", 1);
    return failed;
}
