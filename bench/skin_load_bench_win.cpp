// Loading a theme into the wizard window until its first page appears (unpack the archive, read
// the skin, decode and slice the first page's images, build its controls, show and draw it)
// against decoding every PNG file of the theme with libpng alone, in the same run. The other
// pages are built after the first paint; the time that takes is printed apart.
//
//   bench_skin_load.exe [THEME.rar [FOLDER [SKIN]]]
//
// Without arguments: the test theme the build generates, then the sample theme's two skins.
// Prints both times, where our time goes, the overhead ratio (ours / bare decode), whether the
// first page appears within 1.5 x the bare decode, and how long the other pages take after it.
#include "bench/bench_timer.h"

#include "ui/dialog/dialog_win.h"
#include "ui/images/skin_load_profile.h"
#include "ui/images/theme_image_lookup.h"
#include "ui/skin/skin_form_win.h"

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

} // namespace

int RunBench(const std::string& archivePath, const std::string& folder, const std::string& skin)
{
    std::printf("== %s, folder %s, skin %s\n", archivePath.c_str(), folder.c_str(), skin.c_str());
    std::ifstream file(Utf8ToWide(archivePath).c_str(), std::ios::binary);
    std::vector<uint8_t> archive((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    if (archive.empty()) {
        std::printf("cannot read %s\n", archivePath.c_str());
        return 1;
    }
    g_themePath = folder + "\\";
    singleton_ptr<CArchiveHelperRar> store;

    // The theme's PNG files, taken out of the archive once for the reference.
    if (!store->Load(archive.data(), static_cast<uint32_t>(archive.size())))
        return 1;
    std::vector<std::vector<uint8_t>> pngs;
    for (const std::string& path : store->Paths()) {
        if (path.compare(0, g_themePath.size(), g_themePath) != 0 || !EndsWith(path, ".png"))
            continue;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        if (store->GetFile(path, &data, &size))
            pngs.emplace_back(data, data + size);
        CArchiveHelperRar::FreeFile(data);
    }

    // Best of nine rounds, each one bare decode of every PNG and one load, so that both see the
    // same load of the machine; the window's destruction (slow under Wine) is not counted.
    bool built = true;
    bool decoded = true;
    double bare = 1e30;
    double ours = 1e30;
    SkinLoadProfile split;
    double archiveIndex = 0;
    double laterPages = 0;
    for (int round = 0; round < 9 && built; ++round) {
        bare = std::min(bare, bench::BestSeconds(
                                  [&] {
                                      for (const std::vector<uint8_t>& bytes : pngs)
                                          decoded = DecodeBare(bytes) && decoded;
                                  },
                                  1));
        SkinLoadProfile profile;
        SetSkinLoadProfile(&profile);
        auto start = std::chrono::steady_clock::now();
        store->Load(archive.data(), static_cast<uint32_t>(archive.size()));
        std::chrono::duration<double> indexed = std::chrono::steady_clock::now() - start;
        uint8_t* data = nullptr;
        uint32_t size = 0;
        tinyxml2::XMLDocument document;
        if (store->GetFile(g_themePath + skin, &data, &size))
            document.Parse(reinterpret_cast<const char*>(data), size);
        CArchiveHelperRar::FreeFile(data);
        CDialog dialog;
        try {
            built = dialog.Create(nullptr, document.RootElement()) != nullptr;
        } catch (int code) {
            std::printf("SkinLoadError %d\n", code);
            built = false;
        }
        if (!built)
            break;
        const SkinLoadProfile beforeShow = profile;
        {
            SkinLoadStage firstPage(&SkinLoadProfile::firstPage);
            dialog.ShowStep(1, -1);
            ::ShowWindow(dialog.m_hWnd, SW_SHOWNA);
            ::RedrawWindow(dialog.m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            ::GdiFlush();
        }
        // The first page's images and controls are built when it is shown: counted in their
        // stages.
        profile.firstPage -=
            (profile.unpack - beforeShow.unpack) + (profile.decode - beforeShow.decode) +
            (profile.slice - beforeShow.slice) + (profile.region - beforeShow.region) +
            (profile.fonts - beforeShow.fonts) + (profile.windows - beforeShow.windows);
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        SetSkinLoadProfile(nullptr);
        // The other pages, built from the messages the first paint posted.
        auto laterStart = std::chrono::steady_clock::now();
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            ::DispatchMessageW(&message);
        for (CSkinForm* page : dialog.Pages()) {
            if (!page->ControlsBuilt())
                std::printf("a page was not built after the first paint\n");
        }
        std::chrono::duration<double> later = std::chrono::steady_clock::now() - laterStart;
        if (took.count() < ours) {
            ours = took.count();
            split = profile;
            archiveIndex = indexed.count();
            laterPages = later.count();
        }
        dialog.CloseSkin();
        dialog.DestroyWindow();
    }
    if (!built) {
        std::printf("the skin could not be built\n");
        return 1;
    }
    if (!decoded) {
        std::printf("a PNG of the theme does not decode\n");
        return 1;
    }
    double overhead = bare > 0 ? ours / bare : 0.0;
    std::printf("theme: %zu PNG files\n", pngs.size());
    std::printf("unpack, decode, slice, build and show the first page: %.2f ms\n", ours * 1000.0);
    const double gdi =
        ours - archiveIndex - split.unpack - split.decode - split.slice - split.region;
    std::printf("  unpack (archive index %.2f ms, image files %.2f ms): %.2f ms\n",
                archiveIndex * 1000.0, split.unpack * 1000.0,
                (archiveIndex + split.unpack) * 1000.0);
    std::printf("  decode: %.2f ms\n", split.decode * 1000.0);
    std::printf("  slice: %.2f ms\n", split.slice * 1000.0);
    std::printf("  region: %.2f ms\n", split.region * 1000.0);
    std::printf("  GDI build: %.2f ms (fonts %.2f ms, control windows %.2f ms, first page shown "
                "and drawn %.2f ms, the rest %.2f ms)\n",
                gdi * 1000.0, split.fonts * 1000.0, split.windows * 1000.0,
                split.firstPage * 1000.0,
                (gdi - split.fonts - split.windows - split.firstPage) * 1000.0);
    std::printf("libpng alone, every PNG of the theme: %.2f ms\n", bare * 1000.0);
    std::printf("overhead ratio (ours / libpng alone): %.2f\n", overhead);
    std::printf("ratio: %.3f\n", ours > 0 ? bare / ours : 0.0);
    std::printf("first page within 1.5 x the bare decode: %s\n", overhead <= 1.5 ? "yes" : "no");
    std::printf("the other pages, built after the first paint: %.2f ms\n", laterPages * 1000.0);
    return 0;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc > 1)
        return RunBench(WideToUtf8(argv[1]), argc > 2 ? WideToUtf8(argv[2]) : "theme",
                        argc > 3 ? WideToUtf8(argv[3]) : "config.xml");
    // The generated test theme, and the sample theme the launcher carries (both skins).
    int failed =
        RunBench("Z:" LAUNCHER_BINARY_DIR "/tests/ui/test_theme.rar", "theme", "config.xml");
    failed |= RunBench("Z:" LAUNCHER_BINARY_DIR "/themes/theme.rar", "default", "config.xml");
    failed |= RunBench("Z:" LAUNCHER_BINARY_DIR "/themes/theme.rar", "single", "config.xml");
    return failed;
}
