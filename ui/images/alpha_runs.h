#pragma once

#include <cstdint>
#include <vector>

// A horizontal run of pixels [left, right) on row y.
struct AlphaRun {
    int left = 0;
    int right = 0;
    int y = 0;

    bool operator==(const AlphaRun& other) const
    {
        return left == other.left && right == other.right && y == other.y;
    }
};

// Every maximal run of pixels whose alpha (byte 3 of B, G, R, A) is at least threshold, rows
// top to bottom and each row left to right. stride is the row length in bytes.
std::vector<AlphaRun> CollectAlphaRuns(const uint8_t* pixels, int width, int height, int stride,
                                       uint8_t threshold);
