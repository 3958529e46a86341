/*
 * Draws small alpha pictures as text, turns them into four-byte pixels and checks the horizontal
 * runs CollectAlphaRuns finds in them. A run holds left, right and y, with right one past the last
 * pixel. Runs are compared in order, row by row from the top and left to right within a row.
 */
#include "ui/images/alpha_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Alpha drawn as text: '#' 255, '+' 128, '-' 1, '.' 0.
std::vector<uint8_t> AlphaPicture(const std::vector<std::string>& rows)
{
    std::vector<uint8_t> pixels;
    for (const std::string& row : rows) {
        for (char c : row) {
            // Unlisted characters count as alpha 0, so '.' needs no case of its own.
            const uint8_t alpha = c == '#' ? 255 : c == '+' ? 128 : c == '-' ? 1 : 0;
            // The colour bytes are the same for each pixel, so only alpha, the fourth byte, can
            // make a difference.
            pixels.insert(pixels.end(), {50, 60, 70, alpha});
        }
    }
    return pixels;
}

struct RunsCase {
    const char* name;
    std::vector<std::string> rows;
    int threshold;
    std::vector<AlphaRun> runs;
};

TEST(AlphaRunsTest, MaximalRunsAtOrAboveTheThreshold)
{
    // In the ring, row 1 is ".#..#." and gives {1, 2, 1} and {4, 5, 1}: the gap splits the row
    // into two runs.
    const RunsCase cases[] = {
        {"ring at 255",
         {
             ".####.",
             ".#..#.",
             ".####.",
         },
         255,
         {{1, 5, 0}, {1, 2, 1}, {4, 5, 1}, {1, 5, 2}}},
        {"half alpha kept at 128, cut at 129",
         {
             "#++#-",
         },
         128,
         {{0, 4, 0}}},
        {"half alpha cut at 129",
         {
             "#++#-",
         },
         129,
         {{0, 1, 0}, {3, 4, 0}}},
        {"threshold 0 takes every pixel",
         {
             "..",
             "..",
         },
         0,
         {{0, 2, 0}, {0, 2, 1}}},
        {"runs touching both edges",
         {
             "#..#",
             "####",
         },
         255,
         {{0, 1, 0}, {3, 4, 0}, {0, 4, 1}}},
        {"no pixel at the threshold",
         {
             "++",
             "-.",
         },
         200,
         {}},
    };
    for (const RunsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> pixels = AlphaPicture(c.rows);
        const int width = static_cast<int>(c.rows[0].size());
        const int height = static_cast<int>(c.rows.size());
        const std::vector<AlphaRun> runs = CollectAlphaRuns(pixels.data(), width, height, width * 4,
                                                            static_cast<uint8_t>(c.threshold));
        // Stops the test on a count mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i], c.runs[i]) << "run " << i << ": " << runs[i].left << ".."
                                          << runs[i].right << " @" << runs[i].y;
        }
    }
}

TEST(AlphaRunsTest, StrideSkipsPadding)
{
    // Two rows of one opaque pixel, each followed by a padding pixel that must be ignored.
    const std::vector<uint8_t> pixels = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255};
    // Stride 8 puts the rows at bytes 0 and 8, so the alphas that count are bytes 3 (255) and 11
    // (0). Reading the padding alpha at byte 7 or 15 would add a run.
    const std::vector<AlphaRun> runs = CollectAlphaRuns(pixels.data(), 1, 2, 8, 255);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0], (AlphaRun{0, 1, 0}));
    // With threshold 0 any pixel would qualify, so the empty result comes from the null pointer.
    EXPECT_TRUE(CollectAlphaRuns(nullptr, 1, 1, 4, 0).empty());
}

} // namespace
