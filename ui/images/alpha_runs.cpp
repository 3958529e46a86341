/*
 * Scans pixel rows for stretches of sufficient alpha, giving half-open runs.
 */
#include "ui/images/alpha_runs.h"

#include <cstddef>

std::vector<AlphaRun> CollectAlphaRuns(const uint8_t* pixels, int width, int height, int stride,
                                       uint8_t threshold)
{
    std::vector<AlphaRun> runs;
    if (pixels == nullptr || width <= 0 || height <= 0)
        return runs;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
        int x = 0;
        while (x < width) {
            // With threshold 128, alphas 0, 200, 255, 10, 130 give [1, 3) and [4, 5).
            while (x < width && row[x * 4 + 3] < threshold)
                ++x;
            // Without this exit, trailing transparent pixels would add an empty run.
            if (x == width)
                break;
            const int start = x;
            while (x < width && row[x * 4 + 3] >= threshold)
                ++x;
            runs.push_back({start, x, y});
        }
    }
    return runs;
}
