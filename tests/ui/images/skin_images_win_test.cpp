/*
 * Runs the Windows image code against real GDI objects: decoding, premultiplying, mask merging,
 * regions, texture slicing, fonts and blending. Pictures are built in memory, decoded to bitmaps
 * and read back as B, G, R, A bytes with the top row first. LoadSkinImageTest adds a small theme
 * archive and sets the global theme path and language prefix, through which LoadSkinImage finds
 * its files. The tests delete the bitmaps, regions and fonts they receive, and several check that
 * a replaced or freed handle is really dead.
 */
#include "ui/images/alpha_blend_win.h"
#include "ui/images/alpha_region_win.h"
#include "ui/images/font_list_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/images/texture_pieces_win.h"
#include "ui/images/theme_image_lookup.h"

#include "tools/rar4_writer.h"
#include "update/archive/archive_helper_rar.h"
#include "update/archive/singleton_ptr.h"

#include "png_test_writer.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads a bitmap back for comparison. A failed read is reported here but does not stop the calling
// test; either size pointer may be null when the caller needs only the bytes.
std::vector<uint8_t> Pixels(HBITMAP bitmap, int* width = nullptr, int* height = nullptr)
{
    std::vector<uint8_t> pixels;
    int w = 0;
    int h = 0;
    EXPECT_TRUE(ReadBitmapPixels(bitmap, pixels, w, h));
    if (width != nullptr)
        *width = w;
    if (height != nullptr)
        *height = h;
    return pixels;
}

// GetObjectW returns 0 for a handle that has been deleted, so this tells whether somebody already
// freed the bitmap.
bool IsLiveBitmap(HBITMAP bitmap)
{
    BITMAP info;
    return GetObjectW(bitmap, sizeof(info), &info) == sizeof(info);
}

// A 24-bit bottom-up BMP file of width x height pixels, top row first in rgb.
std::vector<uint8_t> Bmp24(int width, int height, const std::vector<uint8_t>& rgb)
{
    // BMP rows are padded to a multiple of four bytes: width 2 needs 6 bytes and takes (6 + 3) &
    // ~3 = 8.
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(stride * height);
    // 54 is the 14-byte file header plus the 40-byte info header. Fields not set below stay 0,
    // which for the compression field means plain RGB.
    std::vector<uint8_t> out(54 + dataSize, 0);
    // Writes the low byte first, the order BMP headers use.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* in = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            // The positive height in the header means bottom-up, so row y is stored at height - 1
            // - y. In a 2 x 2 picture the top row starts at 54 + 8 = 62.
            uint8_t* px = &out[54 + static_cast<size_t>(height - 1 - y) * stride + x * 3];
            // The file stores B, G, R, so the caller's R, G, B order is swapped here.
            px[0] = in[2];
            px[1] = in[1];
            px[2] = in[0];
        }
    }
    return out;
}

// Starts COM on the test's thread for the system picture loader and ends it after each test, so
// that the calls stay balanced.
class SkinImagesTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(SkinImagesTest, PngDecodesPremultipliedWithRowZeroOnTop)
{
    // 2 x 2: top row red opaque, green half-transparent; bottom row blue, white transparent.
    const std::vector<uint8_t> rgba = {255, 0, 0,   255, 0,   255, 0,   128,
                                       0,   0, 255, 255, 255, 255, 255, 0};
    const std::vector<uint8_t> png = png_test::Encode(2, 2, rgba);
    HBITMAP bitmap = DecodeImage(png.data(), png.size(), false);
    ASSERT_NE(bitmap, nullptr);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> pixels = Pixels(bitmap, &width, &height);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    // Green 255 at alpha 128 becomes (255 * 128 + 255) >> 8 = 128, and transparent white becomes
    // all zeros. Red shows up as the third byte because the order is B, G, R, A.
    const std::vector<uint8_t> expected = {0,   0, 255, 255, 0, 128, 0, 128,
                                           255, 0, 0,   255, 0, 0,   0, 0};
    EXPECT_EQ(pixels, expected);

    DIBSECTION dib;
    // GetObjectW fills a whole DIBSECTION only for a DIB section. For an ordinary bitmap it
    // returns the smaller size of BITMAP, and this check fails.
    ASSERT_EQ(GetObjectW(bitmap, sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    EXPECT_EQ(dib.dsBmih.biSize, 40u);
    EXPECT_GT(dib.dsBmih.biHeight, 0) << "a bottom-up DIB section";
    EXPECT_EQ(dib.dsBmih.biBitCount, 32);
    EXPECT_EQ(dib.dsBmih.biCompression, static_cast<DWORD>(BI_RGB));

    // GDI sees the same top row.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    // The bitmap must leave the device context first, since GDI does not delete a bitmap that is
    // still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

TEST_F(SkinImagesTest, OtherPicturesRenderOpaqueThroughTheSystemLoader)
{
    const std::vector<uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 200, 210, 220};
    const std::vector<uint8_t> bmp = Bmp24(2, 2, rgb);
    // The last argument must make no difference for an opaque BMP, so both values have to give the
    // same pixels.
    for (bool flag : {false, true}) {
        HBITMAP bitmap = DecodeImage(bmp.data(), bmp.size(), flag);
        ASSERT_NE(bitmap, nullptr);
        int width = 0;
        int height = 0;
        const std::vector<uint8_t> pixels = Pixels(bitmap, &width, &height);
        ASSERT_EQ(width, 2);
        ASSERT_EQ(height, 2);
        for (int i = 0; i < 4; ++i) {
            // The picture is given as R, G, B and read back as B, G, R, A, hence the crossed
            // indexes: blue at i * 4 comes from i * 3 + 2.
            EXPECT_EQ(pixels[i * 4 + 0], rgb[i * 3 + 2]) << i;
            EXPECT_EQ(pixels[i * 4 + 1], rgb[i * 3 + 1]) << i;
            EXPECT_EQ(pixels[i * 4 + 2], rgb[i * 3 + 0]) << i;
            EXPECT_EQ(pixels[i * 4 + 3], 255) << "opaque pictures get alpha 0xFF";
        }
        DeleteObject(bitmap);
    }
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(SkinImagesTest, GifAndJpegFromGoTestData)
{
    const std::string folder = "/usr/share/go-1.19/src/image/testdata/";
    // The PNG version is the reference: the GIF and the JPEG of the same picture must match its
    // size and stay close to its colours.
    const std::vector<uint8_t> reference = ReadBytes(folder + "video-001.png");
    if (reference.empty())
        GTEST_SKIP() << "Go image test data not installed (golang-1.19-src)";
    HBITMAP png = DecodeImage(reference.data(), reference.size(), false);
    ASSERT_NE(png, nullptr);
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> expected = Pixels(png, &width, &height);
    DeleteObject(png);
    for (const char* name : {"video-001.gif", "video-001.jpeg"}) {
        const std::vector<uint8_t> bytes = ReadBytes(folder + name);
        HBITMAP bitmap = DecodeImage(bytes.data(), bytes.size(), false);
        ASSERT_NE(bitmap, nullptr) << name;
        int w = 0;
        int h = 0;
        const std::vector<uint8_t> pixels = Pixels(bitmap, &w, &h);
        EXPECT_EQ(w, width) << name;
        EXPECT_EQ(h, height) << name;
        // Lossy formats: compare the mean difference of the colour bytes.
        if (pixels.size() == expected.size()) {
            long long sum = 0;
            for (size_t i = 0; i < pixels.size(); ++i) {
                if (i % 4 == 3)
                    EXPECT_EQ(pixels[i], 255);
                else
                    sum += std::abs(pixels[i] - expected[i]);
            }
            // Three of every four bytes are colours, so size * 3 / 4 is the number of differences
            // summed. The limit is a mean of under 12 levels per colour byte.
            EXPECT_LT(sum / static_cast<long long>(pixels.size() * 3 / 4), 12) << name;
        }
        DeleteObject(bitmap);
    }
}

TEST_F(SkinImagesTest, TruncatedAndForeignBytesFail)
{
    const std::vector<uint8_t> png = png_test::Solid(8, 8, 1, 2, 3, 255);
    // The cuts fall inside the signature, right after it, after the width field (8 + 4 + 4 + 4 =
    // 20), one byte into the IDAT checksum since IEND takes 12 bytes, and one byte before the end.
    for (size_t length : {size_t(1), size_t(8), size_t(20), png.size() - 13, png.size() - 1}) {
        const std::vector<uint8_t> cut(png.begin(), png.begin() + length);
        HBITMAP bitmap = DecodeImage(cut.data(), cut.size(), false);
        EXPECT_EQ(bitmap, nullptr) << "cut at " << length;
        if (bitmap != nullptr)
            DeleteObject(bitmap);
    }
    const std::string text = "not a picture at all";
    EXPECT_EQ(DecodeImage(reinterpret_cast<const uint8_t*>(text.data()), text.size(), true),
              nullptr);
    EXPECT_EQ(DecodeImage(nullptr, 0, false), nullptr);
}

TEST_F(SkinImagesTest, PremultiplyAndMaskMerge)
{
    const uint8_t image[] = {100, 150, 200, 128, 10, 20, 30, 255};
    HBITMAP bitmap = CreateSkinBitmapFromPixels(image, 2, 1);
    ASSERT_NE(bitmap, nullptr);
    // Works in place on the bitmap: 100, 150, 200 at alpha 128 become 50, 75, 100, and the opaque
    // second pixel does not change.
    ASSERT_TRUE(PremultiplyAlpha(bitmap));
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint8_t>{50, 75, 100, 128, 10, 20, 30, 255}));

    // Just the first byte of each mask pixel counts. The 9s must have no effect, and the second
    // pixel keeps its colours although its other mask bytes are 0.
    const uint8_t mask[] = {0, 9, 9, 9, 255, 0, 0, 0};
    HBITMAP maskBitmap = CreateSkinBitmapFromPixels(mask, 2, 1);
    ASSERT_TRUE(MergeAlphaMask(bitmap, maskBitmap));
    EXPECT_EQ(Pixels(bitmap), (std::vector<uint8_t>{0, 0, 0, 0, 10, 20, 30, 255}));

    // 1 x 2 against 2 x 1: the pixel count is equal, so the refusal has to come from comparing the
    // sides.
    HBITMAP other = CreateSkinBitmap(1, 2);
    EXPECT_FALSE(MergeAlphaMask(bitmap, other)) << "sizes differ";
    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    EXPECT_FALSE(MergeAlphaMask(bitmap, mono)) << "not 32 bpp";
    EXPECT_FALSE(PremultiplyAlpha(mono));
    for (HBITMAP b : {bitmap, maskBitmap, other, mono})
        DeleteObject(b);
}

TEST_F(SkinImagesTest, AlphaToRegionBuildsARing)
{
    // 5 x 5 ring of opaque pixels around a half-transparent centre.
    std::vector<uint8_t> pixels(5 * 5 * 4, 0);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            // The ring is the border of the square from 1 to 3 in both directions, eight pixels.
            // The centre gets alpha 200, below the first threshold of 255 and exactly at the
            // second one.
            const bool ring = (x >= 1 && x <= 3 && (y == 1 || y == 3)) ||
                              (y >= 1 && y <= 3 && (x == 1 || x == 3));
            pixels[(y * 5 + x) * 4 + 3] = ring ? 255 : (x == 2 && y == 2 ? 200 : 0);
        }
    }
    HBITMAP bitmap = CreateSkinBitmapFromPixels(pixels.data(), 5, 5);
    // Starts null, so the first call has to create the region. Later calls receive that region and
    // add to it, and the test deletes it at the end.
    HRGN region = nullptr;
    ASSERT_TRUE(AlphaToRegion(bitmap, 255, region));
    ASSERT_NE(region, nullptr);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            const bool inside = pixels[(y * 5 + x) * 4 + 3] == 255;
            EXPECT_EQ(PtInRegion(region, x, y) != FALSE, inside) << x << "," << y;
        }
    }
    RECT box;
    GetRgnBox(region, &box);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    // Region boxes exclude their right and bottom edges, so the last ring pixel at 3 gives 4.
    EXPECT_EQ(box.right, 4);
    EXPECT_EQ(box.bottom, 4);

    // A lower threshold adds the centre to the same region.
    ASSERT_TRUE(AlphaToRegion(bitmap, 200, region));
    EXPECT_TRUE(PtInRegion(region, 2, 2));

    // Nothing at the threshold: a null slot stays null, a region stays as it was.
    const std::vector<uint8_t> clear(4 * 4 * 4, 0);
    HBITMAP empty = CreateSkinBitmapFromPixels(clear.data(), 4, 4);
    HRGN none = nullptr;
    EXPECT_TRUE(AlphaToRegion(empty, 1, none));
    EXPECT_EQ(none, nullptr);
    HRGN before = region;
    EXPECT_TRUE(AlphaToRegion(empty, 1, region));
    EXPECT_EQ(region, before);
    EXPECT_TRUE(PtInRegion(region, 1, 1));

    HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
    EXPECT_FALSE(AlphaToRegion(mono, 1, none));
    for (HBITMAP b : {bitmap, empty, mono})
        DeleteObject(b);
    DeleteObject(region);
}

TEST_F(SkinImagesTest, AlphaToRegionOfALargeImage)
{
    // More runs than one batch: every other pixel of a 300 x 40 image.
    const int width = 300;
    const int height = 40;
    std::vector<uint8_t> pixels(width * height * 4, 0);
    // The width is even, so each row begins with an opaque pixel and holds 150 runs of one pixel,
    // 6000 in all.
    for (int i = 0; i < width * height; i += 2)
        pixels[i * 4 + 3] = 255;
    HBITMAP bitmap = CreateSkinBitmapFromPixels(pixels.data(), width, height);
    HRGN region = nullptr;
    ASSERT_TRUE(AlphaToRegion(bitmap, 255, region));
    for (int y = 0; y < height; y += 7) {
        // The odd step of 3 lands on opaque and clear columns in turn, so both outcomes are tested
        // without asking for every pixel.
        for (int x = 0; x < width; x += 3)
            EXPECT_EQ(PtInRegion(region, x, y) != FALSE, ((y * width + x) % 2) == 0);
    }
    DeleteObject(region);
    DeleteObject(bitmap);
}

TEST_F(SkinImagesTest, SliceTextureMakesOnePieceBitmapPerButton)
{
    // Four 3 x 2 plates side by side with a transparent column between them.
    const int width = 15;
    const int height = 2;
    std::vector<uint8_t> pixels(width * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Columns 3, 7 and 11 are the gaps. Pixel (0, 0) is left out as well, to show that a
            // hole in a plate's corner neither splits it nor shrinks its piece.
            if (x % 4 == 3 || (x == 0 && y == 0))
                continue;
            uint8_t* p = &pixels[(y * width + x) * 4];
            // Marks each plate with its own blue value, 0, 60, 120 or 180, so that the order of
            // the pieces can be checked.
            p[0] = static_cast<uint8_t>(x / 4 * 60);
            p[3] = 255;
        }
    }
    HBITMAP texture = CreateSkinBitmapFromPixels(pixels.data(), width, height);
    TexturePieces pieces;
    ASSERT_TRUE(SliceTextureBitmap(texture, pieces));
    ASSERT_EQ(pieces.Count(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        int w = 0;
        int h = 0;
        const std::vector<uint8_t> piece = Pixels(pieces[i], &w, &h);
        EXPECT_EQ(w, 3);
        EXPECT_EQ(h, 2);
        // Pixel 4 of a piece 3 wide is row 1, column 1, well away from the missing corner.
        EXPECT_EQ(piece[4 * 4 + 0], i * 60) << "piece " << i << " is the " << i << "th plate";
    }
    // The first plate misses its top-left pixel: transparent in the piece.
    EXPECT_EQ(Pixels(pieces[0])[3], 0);
    // An index past the last piece gives null.
    EXPECT_EQ(pieces[4], nullptr);

    // Keeps the handle value, because the list is empty after the call and could no longer supply
    // it.
    HBITMAP kept = pieces[0];
    FreeTexturePieces(pieces);
    EXPECT_TRUE(pieces.Empty());
    EXPECT_FALSE(IsLiveBitmap(kept)) << "freeing deletes the bitmaps";
    DeleteObject(texture);
}

// Puts a small theme into the shared archive store. The pictures differ in width, so a test can
// tell by the width which file was loaded: 5 for de_close.png, 4 for close.png in the buttons
// folder, 2 for plain.png.
class LoadSkinImageTest : public SkinImagesTest {
protected:
    void SetUp() override
    {
        SkinImagesTest::SetUp();
        Rar4StoreWriter writer;
        writer.AddFile("theme\\buttons\\close.png", png_test::Solid(4, 3, 200, 0, 0, 255));
        writer.AddFile("theme\\buttons\\de_close.png", png_test::Solid(5, 3, 0, 200, 0, 255));
        writer.AddFile("theme\\plain.png", png_test::Solid(2, 2, 0, 0, 200, 255));
        writer.AddFile("theme\\mask.png", png_test::Solid(2, 2, 128, 128, 128, 255));
        writer.AddFile("theme\\small_mask.png", png_test::Solid(1, 1, 128, 128, 128, 255));
        // Present in the archive but impossible to decode, unlike a missing name. The two failures
        // leave the slot in different states.
        writer.AddFile("theme\\broken.png", {0x89, 'P', 'N', 'G'});
        // Lies outside the theme folder. A lookup that ignored g_themePath could pick it up and
        // would show a width of 9.
        writer.AddFile("close.png", png_test::Solid(9, 9, 1, 1, 1, 255));
        archive = writer.Finish();
        ASSERT_TRUE(store->Load(archive.data(), static_cast<uint32_t>(archive.size())));
        g_themePath = "theme\\";
        g_langImagePrefix.clear();
    }

    void TearDown() override
    {
        // Both strings are globals, so a value left behind would steer the loads of later tests.
        g_themePath.clear();
        g_langImagePrefix.clear();
        SkinImagesTest::TearDown();
    }

    // Parsing again clears the shared document, so an element from an earlier call must not be
    // used after the next one.
    const tinyxml2::XMLElement* Element(const char* xml)
    {
        EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
        return doc.RootElement();
    }

    static int WidthOf(HBITMAP bitmap)
    {
        int width = 0;
        int height = 0;
        GetBitmapSize(bitmap, width, height);
        return width;
    }

    singleton_ptr<CArchiveHelperRar> store;
    std::vector<uint8_t> archive;
    tinyxml2::XMLDocument doc;
};

TEST_F(LoadSkinImageTest, LocalizedFileFirstThenThePlainOne)
{
    const tinyxml2::XMLElement* e = Element("<b texture=\"buttons\\close.png\"/>");
    HBITMAP slot = nullptr;
    ASSERT_TRUE(LoadSkinImage(e, "texture", slot, true));
    EXPECT_EQ(WidthOf(slot), 4) << "no prefix: the plain file";

    g_langImagePrefix = "de_";
    // Remembers the handle, since the load overwrites the slot and the test must still see that
    // the old bitmap was deleted.
    HBITMAP old = slot;
    ASSERT_TRUE(LoadSkinImage(e, "texture", slot, true));
    EXPECT_EQ(WidthOf(slot), 5) << "de_close.png in the buttons folder";
    EXPECT_FALSE(IsLiveBitmap(old)) << "the replaced bitmap is deleted";

    g_langImagePrefix = "fr_";
    ASSERT_TRUE(LoadSkinImage(e, "texture", slot, true));
    EXPECT_EQ(WidthOf(slot), 4) << "no fr_ file: the plain one";
    DeleteObject(slot);
}

TEST_F(LoadSkinImageTest, FailuresLeaveTheSlotAsTheRulesSay)
{
    HBITMAP before = CreateSkinBitmap(3, 3);
    // Three outcomes are possible. If no file is found, the slot keeps its bitmap. If the file
    // does not decode, the old bitmap is deleted and the slot becomes null. If only the mask
    // fails, the call returns false but the slot already holds the new image, 2 pixels wide.
    const struct {
        const char* xml;
        bool ok;
        bool slotKept; // the bitmap held before is still there
        int width; // of the bitmap in the slot afterwards (when replaced)
    } cases[] = {
        {"<e/>", false, true, 3},
        {"<e img=\"\"/>", false, true, 3},
        {"<e img=\"missing.png\"/>", false, true, 3},
        {"<e img=\"broken.png\"/>", false, false, 0},
        {"<e img=\"plain.png\"/>", true, false, 2},
        {"<e img=\"plain.png\" img_a=\"\"/>", false, false, 2},
        {"<e img=\"plain.png\" img_a=\"missing.png\"/>", false, false, 2},
        {"<e img=\"plain.png\" img_a=\"small_mask.png\"/>", false, false, 2},
        {"<e img=\"plain.png\" img_a=\"broken.png\"/>", false, false, 2},
        {"<e img=\"plain.png\" img_a=\"mask.png\"/>", true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        // A fresh 3 x 3 bitmap for each case, so that neither its handle nor its width can come
        // from an earlier load.
        HBITMAP slot = CreateSkinBitmap(3, 3);
        const HBITMAP original = slot;
        EXPECT_EQ(LoadSkinImage(Element(c.xml), "img", slot, false), c.ok);
        if (c.slotKept) {
            EXPECT_EQ(slot, original);
        } else {
            EXPECT_NE(slot, original);
            EXPECT_FALSE(IsLiveBitmap(original));
            if (c.width == 0)
                EXPECT_EQ(slot, nullptr);
            else
                EXPECT_EQ(WidthOf(slot), c.width);
        }
        // Must also run after a false result, because a failed mask still leaves a bitmap that
        // belongs to the caller.
        if (slot != nullptr)
            DeleteObject(slot);
    }
    DeleteObject(before);
}

TEST_F(LoadSkinImageTest, CacheGivesEachLoadItsOwnCopyAndFollowsTheLanguage)
{
    // No call takes this object. It only has to stay alive while the loads run.
    SkinImageCache cache;
    const tinyxml2::XMLElement* e = Element("<b texture=\"buttons\\close.png\"/>");
    HBITMAP first = nullptr;
    HBITMAP second = nullptr;
    ASSERT_TRUE(LoadSkinImage(e, "texture", first, true));
    ASSERT_TRUE(LoadSkinImage(e, "texture", second, true));
    // Two loads of one file give different handles with equal pixels, so a caller may delete its
    // own without harming the other.
    EXPECT_NE(first, second);
    EXPECT_EQ(Pixels(first), Pixels(second));
    DeleteObject(first);
    EXPECT_TRUE(IsLiveBitmap(second)) << "a copy lives on its own";

    // The same element and attribute now have to lead to another file, so a result kept from the
    // first loads must not be returned here.
    g_langImagePrefix = "de_";
    HBITMAP localized = nullptr;
    ASSERT_TRUE(LoadSkinImage(e, "texture", localized, true));
    EXPECT_EQ(WidthOf(localized), 5) << "another language, another file";
    g_langImagePrefix.clear();

    // A failed mask is never cached: the next load fails the same way.
    const tinyxml2::XMLElement* masked = Element("<e img=\"plain.png\" img_a=\"broken.png\"/>");
    // The second round would succeed if the first had stored plain.png as a finished result
    // without its mask.
    for (int i = 0; i < 2; ++i) {
        HBITMAP slot = nullptr;
        EXPECT_FALSE(LoadSkinImage(masked, "img", slot, false)) << "load " << i;
        if (slot != nullptr)
            DeleteObject(slot);
    }
    DeleteObject(second);
    DeleteObject(localized);
}

TEST_F(SkinImagesTest, SliceCacheCutsEachTextureOnce)
{
    SkinImageCache cache;
    // Two plates side by side; the second texture differs from the first in one pixel.
    const int width = 7;
    const int height = 2;
    std::vector<uint8_t> pixels(width * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (x == 3 || (x == 0 && y == 0))
                continue;
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[1] = static_cast<uint8_t>(x * 20);
            p[3] = 255;
        }
    }
    std::vector<uint8_t> other = pixels;
    // Column 5 of row 1 lies in the second plate, at its column 1. Green changes there from 5 * 20
    // = 100 to 7, and the first plate stays equal.
    other[(1 * width + 5) * 4 + 1] = 7;
    // The first two bitmaps have equal pixels but different handles, so sharing a cut between them
    // would have to go by content.
    HBITMAP textures[] = {CreateSkinBitmapFromPixels(pixels.data(), width, height),
                          CreateSkinBitmapFromPixels(pixels.data(), width, height),
                          CreateSkinBitmapFromPixels(other.data(), width, height)};
    TexturePieces cut[3];
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(SliceTextureBitmap(textures[i], cut[i])) << i;
    for (size_t piece = 0; piece < 2; ++piece) {
        EXPECT_NE(cut[0][piece], cut[1][piece]) << "each control owns its pieces";
        EXPECT_EQ(Pixels(cut[0][piece]), Pixels(cut[1][piece]));
    }
    EXPECT_EQ(Pixels(cut[2][0]), Pixels(cut[0][0]));
    EXPECT_NE(Pixels(cut[2][1]), Pixels(cut[0][1])) << "other pixels, another cut";
    // Finds the changed pixel again in piece coordinates: row 1, column 1 of a piece 3 wide, green
    // byte. A cut reused from the first texture would show 100.
    EXPECT_EQ(Pixels(cut[2][1])[(1 * 3 + 1) * 4 + 1], 7);
    for (HBITMAP texture : textures)
        DeleteObject(texture);
}

TEST_F(LoadSkinImageTest, MaskSetsAlphaAndScalesColours)
{
    HBITMAP slot = nullptr;
    ASSERT_TRUE(
        LoadSkinImage(Element("<e img=\"plain.png\" img_a=\"mask.png\"/>"), "img", slot, true));
    const std::vector<uint8_t> pixels = Pixels(slot);
    ASSERT_EQ(pixels.size(), 16u);
    // plain.png is opaque blue 200. The mask is gray 128 with alpha 255, so a result of 128 in the
    // alpha byte shows that the mask's colour was used and not its own alpha.
    EXPECT_EQ(pixels[0], 100) << "(128 x 200 + 255) >> 8";
    EXPECT_EQ(pixels[3], 128);
    DeleteObject(slot);
}

TEST(LocalizedImageNameTest, PrefixGoesBeforeTheFileName)
{
    // The prefix goes after the last backslash, or to the front when there is none. A path that
    // ends in a backslash gets it at the very end.
    EXPECT_EQ(LocalizedImageName("buttons\\close.png", "de_"), "buttons\\de_close.png");
    EXPECT_EQ(LocalizedImageName("close.png", "de_"), "de_close.png");
    EXPECT_EQ(LocalizedImageName("a\\b\\c.png", "de_"), "a\\b\\de_c.png");
    EXPECT_EQ(LocalizedImageName("a/b.png", "de_"), "de_a/b.png") << "only \\ separates";
    EXPECT_EQ(LocalizedImageName("x\\", "de_"), "x\\de_");
    EXPECT_EQ(LocalizedImageName("x.png", ""), "x.png");
}

TEST(LoadFontListTest, FontsFromTheElement)
{
    tinyxml2::XMLDocument doc;
    // The first face name has 40 characters, more than a LOGFONTW can hold.
    ASSERT_EQ(doc.Parse("<e fontName=\"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd|Arial\" "
                        "fontSize=\"-12|-14\" fontBold=\"700\" fontItalic=\"1\" "
                        "fontUpCase=\"lower\"/>"),
              tinyxml2::XML_SUCCESS);
    std::vector<HFONT> fonts;
    int caseMode = -1;
    int smallest = 0;
    ASSERT_TRUE(LoadFontList(doc.RootElement(), nullptr, fonts, &caseMode, &smallest));
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(caseMode, 2);
    EXPECT_EQ(smallest, -14);
    LOGFONTW first;
    ASSERT_EQ(GetObjectW(fonts[0], sizeof(first), &first), static_cast<int>(sizeof(first)));
    // lfFaceName has 32 places including the closing zero, so 26 letters and 5 digits remain.
    EXPECT_EQ(std::wstring(first.lfFaceName), L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234")
        << "31 characters";
    EXPECT_EQ(first.lfHeight, -12);
    EXPECT_EQ(first.lfWeight, 700);
    EXPECT_EQ(first.lfItalic, 1);
    EXPECT_EQ(first.lfUnderline, 0);
    EXPECT_EQ(first.lfCharSet, ANSI_CHARSET);
    EXPECT_EQ(first.lfQuality, ANTIALIASED_QUALITY);
    LOGFONTW second;
    GetObjectW(fonts[1], sizeof(second), &second);
    EXPECT_EQ(std::wstring(second.lfFaceName), L"Arial");
    EXPECT_EQ(second.lfHeight, -14);
    // The fonts belong to the caller, and clearing the vector below would only drop the handles.
    for (HFONT f : fonts)
        DeleteObject(f);

    fonts.clear();
    // An unlikely value, to show that a failed call leaves the case mode as it was.
    caseMode = 5;
    EXPECT_FALSE(LoadFontList(nullptr, nullptr, fonts, &caseMode, nullptr));
    EXPECT_TRUE(fonts.empty());
    EXPECT_EQ(caseMode, 5);
}

TEST(AlphaBlendBindingTest, BoundFromTheSystemFolderAndBlendsPremultipliedPixels)
{
    // Has to come first: the function pointer checked next and the blend further down rely on this
    // binding.
    ASSERT_TRUE(BindAlphaBlend());
    ASSERT_NE(g_pfnAlphaBlend, nullptr);
    HMODULE module = GetModuleHandleW(L"msimg32.dll");
    ASSERT_NE(module, nullptr);
    wchar_t path[MAX_PATH];
    wchar_t system[MAX_PATH];
    GetModuleFileNameW(module, path, MAX_PATH);
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    // Compares only as many characters as the system folder's path has, ignoring case, so the file
    // name after it does not matter.
    EXPECT_EQ(CompareStringOrdinal(path, length, system, length, TRUE), CSTR_EQUAL)
        << "loaded from the system folder";

    // Premultiplied half-transparent red over white: (128, 0, 0) + white * (1 - 128/255).
    const uint8_t red[] = {0, 0, 128, 128};
    HBITMAP source = CreateSkinBitmapFromPixels(red, 1, 1);
    const uint8_t white[] = {255, 255, 255, 255};
    HBITMAP target = CreateSkinBitmapFromPixels(white, 1, 1);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    // The target's red becomes 128 + 255 * (1 - 128 / 255) = 255, and blue and green become 127.
    // The tolerances below leave room for rounding.
    EXPECT_TRUE(BlendSkinBitmap(dc, 0, 0, source));
    // Takes the target out of the device context before its pixels are read and the bitmap is
    // deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    const std::vector<uint8_t> pixels = Pixels(target);
    EXPECT_NEAR(pixels[2], 255, 1);
    EXPECT_NEAR(pixels[0], 127, 2);
    EXPECT_NEAR(pixels[1], 127, 2);
    DeleteObject(source);
    DeleteObject(target);
}

} // namespace
