/*
 * Checks the byte arithmetic on four-byte B, G, R, A pixels, all done in place. Premultiplying and
 * mask merging give the same results as ScaleByAlpha, (a * c + 255) >> 8, applied to each colour.
 * The counts passed are pixels, not bytes.
 */
#include "ui/images/pixel_math.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct ScaleCase {
    int a;
    int c;
    int expected;
};

TEST(PixelMathTest, ScaleByAlphaRoundsUpFromTheHighByte)
{
    // Adding 255 before the shift keeps full alpha exact and a non-zero product above 0: 1 x 1
    // gives 256 >> 8 = 1. For 17 x 240 it is 4335 >> 8 = 16.
    const ScaleCase cases[] = {
        {0, 0, 0},       {0, 255, 0},    {255, 0, 0},   {255, 255, 255}, {255, 1, 1},
        {128, 255, 128}, {128, 128, 64}, {1, 1, 1},     {1, 255, 1},     {254, 254, 253},
        {100, 200, 79},  {200, 100, 79}, {17, 240, 16},
    };
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(ScaleByAlpha(static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.c)), c.expected)
            << c.a << " x " << c.c;
        EXPECT_EQ(ScaleByAlpha(static_cast<uint8_t>(c.a), static_cast<uint8_t>(c.c)),
                  (c.a * c.c + 255) >> 8);
    }
}

TEST(PixelMathTest, PremultiplyScalesColourKeepsAlpha)
{
    std::vector<uint8_t> pixels = {
        10,  20,  30,  255, // opaque: unchanged
        200, 100, 50,  0, // transparent: black (each colour (0*c+255)>>8 = 0)
        255, 128, 1,   128, //
        40,  80,  120, 64,
    };
    // In the last pixel 40 becomes (40 * 64 + 255) >> 8 = 2815 >> 8 = 10.
    PremultiplyPixels(pixels.data(), 4);
    const std::vector<uint8_t> expected = {
        10, 20, 30, 255, 0, 0, 0, 0, 128, 64, 1, 128, 10, 20, 30, 64,
    };
    EXPECT_EQ(pixels, expected);
}

TEST(PixelMathTest, MergeMaskTakesBlueByteAsAlpha)
{
    std::vector<uint8_t> image = {
        100, 150, 200, 255, // mask 128
        100, 150, 200, 7, //   mask 0: alpha replaced, colours 0
        1,   2,   3,   0, //         mask 255: colours kept, alpha 255
    };
    const std::vector<uint8_t> mask = {
        128, 0,   0,   0, // only the first byte counts
        0,   255, 255, 255, //
        255, 0,   0,   0,
    };
    // The image's old alpha takes no part: the third pixel starts with alpha 0, yet mask 255 keeps
    // its colours.
    MergeMaskPixels(image.data(), mask.data(), 3);
    const std::vector<uint8_t> expected = {
        50, 75, 100, 128, 0, 0, 0, 0, 1, 2, 3, 255,
    };
    EXPECT_EQ(image, expected);
}

TEST(PixelMathTest, SetOpaqueAlphaTouchesOnlyAlpha)
{
    std::vector<uint8_t> pixels = {1, 2, 3, 0, 4, 5, 6, 9};
    // Colours are not scaled, whether the old alpha was 0 or 9.
    SetOpaqueAlpha(pixels.data(), 2);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));
}

} // namespace
