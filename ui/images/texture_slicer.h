#pragma once

#include <cstdint>
#include <vector>

// One opaque piece cut out of a texture: its box in the texture and its pixels (width x height
// x 4 bytes B, G, R, A, top row first). Pixels of the box that belong to the background or to
// another piece are 0.
struct TexturePiecePixels {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Cuts a texture into its pieces: the 4-connected groups of pixels whose 32-bit value differs
// from the top-left pixel's. Pieces come in the order of their first pixel, rows top to bottom
// and each row left to right. A texture that needs more than 254 provisional labels fails and
// pieces is left unchanged; a texture without foreground gives no pieces. stride is the row
// length in bytes (at least width x 4).
bool SliceTexturePixels(const uint8_t* pixels, int width, int height, int stride,
                        std::vector<TexturePiecePixels>& pieces);
