/*
 * Checks SliceTexturePixels, which cuts a texture into its connected foreground pieces. Most tests
 * draw the texture as rows of text, Draw turns the text into four-byte pixels, and the slicer's
 * result is compared by box, by size or, through Picture, as text again. Draw and Picture share
 * the colour mapping of ColourOf, so a character survives the round trip. The remaining tests pin
 * down the row stride, the label limit, the refused arguments and what happens to the output list
 * on success and on failure.
 */
#include "ui/images/texture_slicer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Textures drawn as text: '.' is the transparent background, every other character a colour
// of its own (all of them opaque).
uint32_t ColourOf(char c)
{
    if (c == '.')
        return 0;
    // The cast through unsigned char prevents sign extension where char is signed. The product
    // stays below the alpha byte for ASCII: 'a' is 97, giving 0x61C323 and, with alpha,
    // 0xFF61C323.
    return 0xFF000000u | static_cast<uint32_t>(static_cast<unsigned char>(c)) * 0x010203u;
}

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Needs at least one row, and every row must be at least as long as the first, because the first
// alone sets the width.
Texture Draw(const std::vector<std::string>& rows)
{
    Texture t;
    t.height = static_cast<int>(rows.size());
    t.width = static_cast<int>(rows[0].size());
    t.pixels.resize(static_cast<size_t>(t.width) * t.height * 4);
    for (int y = 0; y < t.height; ++y) {
        for (int x = 0; x < t.width; ++x) {
            const uint32_t value = ColourOf(rows[y][x]);
            // Copies the value in the machine's own byte order. Picture reads it back the same
            // way, so the comparison does not depend on that order.
            std::memcpy(&t.pixels[(static_cast<size_t>(y) * t.width + x) * 4], &value, 4);
        }
    }
    return t;
}

// The piece drawn back as text, '.' for its transparent pixels.
std::vector<std::string> Picture(const TexturePiecePixels& piece, const std::string& palette)
{
    std::vector<std::string> rows;
    for (int y = 0; y < piece.height; ++y) {
        std::string row;
        for (int x = 0; x < piece.width; ++x) {
            uint32_t value;
            std::memcpy(&value, &piece.pixels[(static_cast<size_t>(y) * piece.width + x) * 4], 4);
            // Stays '?' when the pixel is neither background nor a palette colour, so an
            // unexpected value shows up as a text mismatch.
            char shown = '?';
            for (char c : "." + palette) {
                if (ColourOf(c) == value)
                    shown = c;
            }
            row.push_back(shown);
        }
        rows.push_back(row);
    }
    return rows;
}

// Expected bounds of a piece, in pixels from the texture's top-left corner. {0, 5, 10, 3} covers
// columns 0 to 9 and rows 5 to 7.
struct Box {
    int left, top, width, height;
};

struct SliceCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<Box> boxes; // in the order of the pieces
};

// The first pixel is the one met first going row by row, left to right, and it need not lie on the
// box's left edge. In the side-by-side case b is first met at column 6, yet its box starts at
// column 5 because the next row is wider.
TEST(TextureSlicerTest, PiecesInOrderOfTheirFirstPixel)
{
    const SliceCase cases[] = {
        {"four buttons stacked",
         {
             "..........",
             ".aaaaaaaa.",
             "aaaaaaaaaa",
             ".aaaaaaaa.",
             "..........",
             ".bbbbbbbb.",
             "bbbbbbbbbb",
             ".bbbbbbbb.",
             "..........",
             ".cccccccc.",
             "cccccccccc",
             ".cccccccc.",
             "..........",
             ".dddddddd.",
             "dddddddddd",
             ".dddddddd.",
         },
         {{0, 1, 10, 3}, {0, 5, 10, 3}, {0, 9, 10, 3}, {0, 13, 10, 3}}},
        {"four buttons side by side",
         {
             "...................",
             ".aaa..bbb..ccc..ddd",
             "aaaa.bbbb.cccc.dddd",
             ".aaa..bbb..ccc..ddd",
         },
         {{0, 1, 4, 3}, {5, 1, 4, 3}, {10, 1, 4, 3}, {15, 1, 4, 3}}},
        {"a U shape is one piece",
         {
             ".......",
             ".a...a.",
             ".a...a.",
             ".aaaaa.",
         },
         {{1, 1, 5, 3}}},
        {"a W shape joins three labels",
         {
             ".........",
             ".a..a..a.",
             ".a..a..a.",
             ".aaaaaaa.",
         },
         {{1, 1, 7, 3}}},
        {"colours of one piece may differ",
         {
             "....",
             ".ab.",
             ".cd.",
         },
         {{1, 1, 2, 2}}},
        {"diagonal neighbours are separate",
         {
             "....",
             ".a..",
             "..a.",
         },
         {{1, 1, 1, 1}, {2, 2, 1, 1}}},
        {"a piece reaching higher later is still ordered by its first pixel",
         {
             "......",
             "....b.",
             ".a..b.",
             ".a..b.",
         },
         {{4, 1, 1, 3}, {1, 2, 1, 2}}},
        {"every pixel equal to the top-left one",
         {
             "....",
             "....",
         },
         {}},
        {"an opaque top-left pixel is the background",
         {
             "wwwww",
             "wawbw",
             "wwwww",
         },
         {{1, 1, 1, 1}, {3, 1, 1, 1}}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture t = Draw(c.rows);
        // No case expects three pieces, so entries left over from before the call, or appended to,
        // always fail the size check. This matters most for the case that expects an empty list.
        std::vector<TexturePiecePixels> pieces(3); // replaced on success
        ASSERT_TRUE(SliceTexturePixels(t.pixels.data(), t.width, t.height, t.width * 4, pieces));
        // Has to be a fatal check, since the loop below indexes c.boxes by piece number.
        ASSERT_EQ(pieces.size(), c.boxes.size());
        for (size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_EQ(pieces[i].left, c.boxes[i].left) << "piece " << i;
            EXPECT_EQ(pieces[i].top, c.boxes[i].top) << "piece " << i;
            EXPECT_EQ(pieces[i].width, c.boxes[i].width) << "piece " << i;
            EXPECT_EQ(pieces[i].height, c.boxes[i].height) << "piece " << i;
            EXPECT_EQ(pieces[i].pixels.size(),
                      static_cast<size_t>(pieces[i].width) * pieces[i].height * 4);
        }
    }
}

// Membership decides what is copied, not the box. The first texture has a background hole inside b
// and an x of another colour that touches b and so belongs to it. In the second, a's box spans b,
// and copying the plain rectangle would give "a..bb" where "a...." is expected.
TEST(TextureSlicerTest, PieceKeepsItsPixelsAndClearsEverythingElseInItsBox)
{
    // b's box holds a's tail and background: both become transparent in piece b.
    const Texture t = Draw({
        ".......",
        ".aa....",
        ".a.bbb.",
        ".a.b.b.",
        "...bxb.",
    });
    std::vector<TexturePiecePixels> pieces;
    ASSERT_TRUE(SliceTexturePixels(t.pixels.data(), t.width, t.height, t.width * 4, pieces));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(Picture(pieces[0], "abx"), (std::vector<std::string>{"aa", "a.", "a."}));
    EXPECT_EQ(Picture(pieces[1], "abx"), (std::vector<std::string>{"bbb", "b.b", "bxb"}));

    // b lies wholly inside a's box.
    const Texture overlap = Draw({
        ".......",
        ".aaaaa.",
        ".a.....",
        ".a..bb.",
        ".a.....",
        ".aaaaa.",
    });
    ASSERT_TRUE(SliceTexturePixels(overlap.pixels.data(), overlap.width, overlap.height,
                                   overlap.width * 4, pieces));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(Picture(pieces[0], "ab"),
              (std::vector<std::string>{"aaaaa", "a....", "a....", "a....", "aaaaa"}));
    EXPECT_EQ(Picture(pieces[1], "ab"), (std::vector<std::string>{"bb"}));
}

TEST(TextureSlicerTest, PixelsDifferingOnlyInAlphaAreForeground)
{
    // The first pixel sets the background as 9, 9, 9, 0. The second must count as foreground, so
    // all four bytes take part in the comparison, and its bytes must come out unaltered.
    std::vector<uint8_t> pixels = {
        9, 9, 9, 0, 9, 9, 9, 1, // second pixel: same colour, other alpha
    };
    std::vector<TexturePiecePixels> pieces;
    ASSERT_TRUE(SliceTexturePixels(pixels.data(), 2, 1, 8, pieces));
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].left, 1);
    EXPECT_EQ(pieces[0].pixels, (std::vector<uint8_t>{9, 9, 9, 1}));
}

TEST(TextureSlicerTest, RowStrideWiderThanTheRow)
{
    const Texture t = Draw({"...", ".a.", "..b"});
    // Three pixels take 12 bytes and the padding 8, so rows start 20 bytes apart. A slicer that
    // assumed 12 would read the 0xEE filler as pixels.
    const int stride = t.width * 4 + 8;
    std::vector<uint8_t> padded(static_cast<size_t>(stride) * t.height, 0xEE);
    for (int y = 0; y < t.height; ++y)
        std::memcpy(&padded[static_cast<size_t>(y) * stride], &t.pixels[y * t.width * 4],
                    t.width * 4);
    std::vector<TexturePiecePixels> pieces;
    ASSERT_TRUE(SliceTexturePixels(padded.data(), t.width, t.height, stride, pieces));
    ASSERT_EQ(pieces.size(), 2u);
    // Piece b sits in the last row, at byte 2 * 20 + 2 * 4 = 48, so finding it depends on the
    // stride being applied for each row.
    EXPECT_EQ(pieces[1].left, 2);
    EXPECT_EQ(pieces[1].top, 2);
}

// n isolated pixels on every other column of every other row: n provisional labels.
Texture Dots(int n)
{
    const int perRow = 20;
    // Rounds up so that a partly filled last row still gets its lines: 254 dots need 13 rows,
    // hence 27 lines of 41 characters. The extra line and column keep a background border around
    // the dots.
    const int rows = (n + perRow - 1) / perRow;
    std::vector<std::string> lines(rows * 2 + 1, std::string(perRow * 2 + 1, '.'));
    for (int i = 0; i < n; ++i)
        lines[(i / perRow) * 2 + 1][(i % perRow) * 2 + 1] = 'a';
    return Draw(lines);
}

// n teeth joined at the bottom: one piece that needs n provisional labels.
Texture Comb(int n)
{
    std::string top(n * 2 + 1, '.');
    std::string teeth(n * 2 + 1, '.');
    std::string back(n * 2 + 1, 'a');
    for (int i = 0; i < n; ++i)
        teeth[i * 2 + 1] = 'a';
    // Labelling row by row, an 'a' here would have no neighbour to the left or above and would
    // take a label of its own, making n + 1 instead of n.
    back[0] = '.';
    return Draw({top, teeth, back});
}

// The limit applies to labels used while scanning, not to finished pieces: 254 pass and 255 fail,
// even when the comb's teeth all merge into one piece.
TEST(TextureSlicerTest, LabelLimit)
{
    struct LimitCase {
        const char* name;
        Texture texture;
        bool ok;
        size_t pieces;
    };
    const LimitCase cases[] = {
        {"254 separate pieces", Dots(254), true, 254},
        {"255 separate pieces", Dots(255), false, 0},
        {"one piece needing 254 labels", Comb(254), true, 1},
        {"one piece needing 255 labels", Comb(255), false, 0},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two entries differ from both successful counts, 254 and 1, so an untouched list cannot
        // be mistaken for a result.
        std::vector<TexturePiecePixels> pieces(2);
        EXPECT_EQ(SliceTexturePixels(c.texture.pixels.data(), c.texture.width, c.texture.height,
                                     c.texture.width * 4, pieces),
                  c.ok);
        EXPECT_EQ(pieces.size(), c.ok ? c.pieces : 2u) << "a failure leaves the list unchanged";
    }
}

TEST(TextureSlicerTest, RefusesMeaninglessSizes)
{
    uint8_t pixel[4] = {};
    std::vector<TexturePiecePixels> pieces;
    EXPECT_FALSE(SliceTexturePixels(nullptr, 1, 1, 4, pieces));
    EXPECT_FALSE(SliceTexturePixels(pixel, 0, 1, 4, pieces));
    EXPECT_FALSE(SliceTexturePixels(pixel, 1, 0, 4, pieces));
    // A one-pixel row needs 4 bytes, so a stride of 3 is too short.
    EXPECT_FALSE(SliceTexturePixels(pixel, 1, 1, 3, pieces));
    // The smallest accepted texture. Its only pixel is also the top-left one and therefore
    // background, so the call succeeds with no pieces.
    EXPECT_TRUE(SliceTexturePixels(pixel, 1, 1, 4, pieces));
    EXPECT_TRUE(pieces.empty());
}

} // namespace
