/*
 * Checks PNG decoding in three steps: reading the size from the header, converting rows to B, G,
 * R, A, and loading whole files through PngImage. Real pictures come from an installed Go source
 * tree, and tests that depend on them are skipped when it is absent. Headers with chosen
 * dimensions are built in memory by HeaderOnlyPng, which uses PutBig for numbers and Crc32 for the
 * chunk checksum. Failed loads must leave no pixels, and a failed size read must leave its outputs
 * alone.
 */
#include "ui/images/png_image.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char* const kGoImageData = "/usr/share/go-1.19/src/image";

// A file that cannot be opened gives an empty vector, which callers take as "not installed".
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string SuitePath(const std::string& name)
{
    return std::string(kGoImageData) + "/png/testdata/pngsuite/" + name;
}

// Files of every colour type and bit depth, interlaced and not, with and without tRNS.
const char* const kSuiteFiles[] = {
    "basn0g01.png",  "basn0g02.png",  "basn0g04.png",  "basn0g08.png",      "basn0g16.png",
    "basn2c08.png",  "basn2c16.png",  "basn3p01.png",  "basn3p02.png",      "basn3p04.png",
    "basn3p08.png",  "basn4a08.png",  "basn4a16.png",  "basn6a08.png",      "basn6a16.png",
    "ftbbn0g01.png", "ftbwn0g16.png", "ftbrn2c08.png", "basn3p08-trns.png", "basn3p04-31i.png",
};

TEST(PngImageTest, DecodesSuiteFilesToTheirSize)
{
    // One file stands for the whole suite: if it is there, another missing file is a failure and
    // not a skip.
    const std::vector<uint8_t> probe = ReadBytes(SuitePath("basn0g01.png"));
    if (probe.empty())
        GTEST_SKIP() << "PngSuite not installed (golang-1.19-src)";
    for (const char* name : kSuiteFiles) {
        const std::vector<uint8_t> bytes = ReadBytes(SuitePath(name));
        ASSERT_FALSE(bytes.empty()) << name;
        PngImage image;
        ASSERT_TRUE(image.Load(bytes.data(), bytes.size())) << name;
        EXPECT_TRUE(image.IsDecoded());
        // "-31" in the name: 31 x 31 pixels; else 32 x 32.
        const std::string text = name;
        const size_t dash = text.find('-');
        // Only a digit after the dash is a size: "basn3p08-trns" has 't' there and stays at 32,
        // while "basn3p04-31i" gives 31.
        const int side = dash == std::string::npos || !isdigit(text[dash + 1])
                             ? 32
                             : std::stoi(text.substr(dash + 1, 2));
        EXPECT_EQ(image.Width(), side) << name;
        EXPECT_EQ(image.Height(), side) << name;
        EXPECT_EQ(image.Pixels().size(), static_cast<size_t>(side) * side * 4) << name;
    }
}

TEST(PngImageTest, TransparentPaletteColourGetsAlphaZero)
{
    // tbbn3p08: a palette image whose background colour is marked transparent in tRNS.
    const std::vector<uint8_t> bytes = ReadBytes(SuitePath("ftbbn3p08.png"));
    if (bytes.empty())
        GTEST_SKIP() << "PngSuite not installed (golang-1.19-src)";
    PngImage image;
    ASSERT_TRUE(image.Load(bytes.data(), bytes.size()));
    size_t transparent = 0;
    size_t opaque = 0;
    // Starts at 3 and steps by 4 to visit just the alpha bytes. The two counts must add up to
    // 1024, so no pixel may have an alpha in between.
    for (size_t i = 3; i < image.Pixels().size(); i += 4) {
        transparent += image.Pixels()[i] == 0;
        opaque += image.Pixels()[i] == 255;
    }
    EXPECT_GT(transparent, 0u);
    EXPECT_GT(opaque, 0u);
    EXPECT_EQ(transparent + opaque, 32u * 32u);
}

TEST(PngImageTest, EveryTruncationFails)
{
    size_t tried = 0;
    for (const char* name : kSuiteFiles) {
        const std::vector<uint8_t> bytes = ReadBytes(SuitePath(name));
        if (bytes.empty())
            continue;
        // Covers every proper prefix, from no bytes to all but the last, so even a file whose
        // pixel data is complete must fail when its end is cut.
        for (size_t length = 0; length < bytes.size(); ++length) {
            // A copy of exactly the prefix, so reading past it is caught by the sanitizers.
            const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + length);
            PngImage image;
            ASSERT_FALSE(image.Load(prefix.data(), prefix.size())) << name << " cut at " << length;
            EXPECT_FALSE(image.IsDecoded());
            EXPECT_TRUE(image.Pixels().empty());
            ++tried;
        }
    }
    if (tried == 0)
        GTEST_SKIP() << "PngSuite not installed (golang-1.19-src)";
}

TEST(PngImageTest, BrokenFilesFail)
{
    const char* const cases[] = {
        "png/testdata/invalid-crc32.png", "png/testdata/invalid-noend.png",
        "png/testdata/invalid-trunc.png", "png/testdata/invalid-zlib.png",
        "testdata/video-001.jpeg", // not a PNG at all
    };
    // Counts the files found, so that an absent data folder is reported as a skip and not as a
    // pass.
    size_t tried = 0;
    for (const char* name : cases) {
        const std::vector<uint8_t> bytes = ReadBytes(std::string(kGoImageData) + "/" + name);
        if (bytes.empty())
            continue;
        PngImage image;
        EXPECT_FALSE(image.Load(bytes.data(), bytes.size())) << name;
        ++tried;
    }
    if (tried == 0)
        GTEST_SKIP() << "Go image test data not installed (golang-1.19-src)";

    PngImage image;
    EXPECT_FALSE(image.Load(nullptr, 0));
    // A correct signature with no chunk after it.
    const uint8_t signatureOnly[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_FALSE(image.Load(signatureOnly, sizeof(signatureOnly)));
}

// A PNG whose header claims a size above the limits is refused before its pixels are read.
std::vector<uint8_t> HeaderOnlyPng(uint32_t width, uint32_t height);

TEST(PngImageTest, RefusesHugeDimensionsFromTheHeader)
{
    // 8192 x 8192 would need 67,108,864 pixels, or 256 MiB at four bytes each.
    const struct {
        uint32_t width, height;
    } cases[] = {{PngImage::kMaxSide + 1, 1}, {1, PngImage::kMaxSide + 1}, {8192, 8192}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = HeaderOnlyPng(c.width, c.height);
        PngImage image;
        EXPECT_FALSE(image.Load(bytes.data(), bytes.size())) << c.width << "x" << c.height;
    }
}

// The bitwise form of the CRC-32 that PNG chunks carry. 0u - (crc & 1u) is all ones when the low
// bit is set and 0 otherwise, so the constant is mixed in only for a set bit.
uint32_t Crc32(const uint8_t* data, size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores numbers: 640 becomes 00 00 02 80.
void PutBig(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

std::vector<uint8_t> HeaderOnlyPng(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> chunk = {'I', 'H', 'D', 'R'};
    PutBig(chunk, width);
    PutBig(chunk, height);
    // Bit depth 8 and colour type 6 (RGBA), then zero for compression, filter and interlace.
    chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
    // The length counts the data only, 4 + 4 + 5 = 13 bytes, while the checksum below covers the
    // chunk type as well. The whole result is 8 + 4 + 17 + 4 = 33 bytes.
    PutBig(out, 13);
    out.insert(out.end(), chunk.begin(), chunk.end());
    PutBig(out, Crc32(chunk.data(), chunk.size()));
    return out;
}

TEST(PngImageTest, SizeFromTheHeaderAlone)
{
    int width = 0;
    int height = 0;
    const std::vector<uint8_t> small = HeaderOnlyPng(640, 452);
    ASSERT_TRUE(ReadPngSize(small.data(), small.size(), width, height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 452);
    const std::vector<uint8_t> suite = ReadBytes(SuitePath("basn3p04-31i.png"));
    if (!suite.empty()) {
        ASSERT_TRUE(ReadPngSize(suite.data(), suite.size(), width, height));
        EXPECT_EQ(width, 31);
        EXPECT_EQ(height, 31);
    }
    // (bytes, case): every one is refused with the outputs untouched.
    std::vector<uint8_t> wrongChunk = small;
    // Byte 12 is the first letter of the chunk type, after 8 signature bytes and 4 length bytes.
    wrongChunk[12] = 'i';
    std::vector<uint8_t> badSignature = small;
    badSignature[1] = 'p';
    // The height occupies bytes 20 to 23, so the cut at 23 bytes lacks only its last byte.
    const struct {
        std::vector<uint8_t> bytes;
        const char* what;
    } refused[] = {
        {std::vector<uint8_t>(small.begin(), small.begin() + 23), "cut inside the header"},
        {wrongChunk, "first chunk not IHDR"},
        {badSignature, "no signature"},
        {HeaderOnlyPng(0, 10), "zero width"},
        {HeaderOnlyPng(10, 0), "zero height"},
        {HeaderOnlyPng(PngImage::kMaxSide + 1, 1), "too wide"},
        {HeaderOnlyPng(8192, 8192), "too many pixels"},
    };
    for (const auto& c : refused) {
        // No valid size is negative, so -1 shows whether a refused call wrote to an output.
        width = -1;
        height = -1;
        EXPECT_FALSE(ReadPngSize(c.bytes.data(), c.bytes.size(), width, height)) << c.what;
        EXPECT_EQ(width, -1) << c.what;
        EXPECT_EQ(height, -1) << c.what;
    }
}

TEST(PngImageTest, ConvertRowsPerColourType)
{
    const uint8_t gray[] = {7, 200};
    const uint8_t rgb[] = {1, 2, 3};
    const uint8_t grayAlpha[] = {9, 50};
    const uint8_t rgba[] = {1, 2, 3, 4};
    // Gray is copied into all three colours, RGB is turned into B, G, R, and types without alpha
    // get 255.
    const struct {
        int type;
        const uint8_t* row;
        int width;
        std::vector<uint8_t> bgra;
    } cases[] = {
        {0, gray, 2, {7, 7, 7, 255, 200, 200, 200, 255}},
        {2, rgb, 1, {3, 2, 1, 255}},
        {4, grayAlpha, 1, {9, 9, 9, 50}},
        {6, rgba, 1, {3, 2, 1, 4}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(static_cast<size_t>(c.width) * 4);
        const uint8_t* rows[] = {c.row};
        ASSERT_TRUE(ConvertPngRows(c.type, rows, c.width, 1, out.data())) << c.type;
        EXPECT_EQ(out, c.bgra) << c.type;
    }
    uint8_t out[4];
    const uint8_t* rows[] = {rgba};
    EXPECT_FALSE(ConvertPngRows(3, rows, 1, 1, out)) << "palette rows are expanded first";
}

} // namespace
