// PNG decoding, premultiplication, texture slicing and alpha runs over arbitrary bytes.
#include "ui/images/alpha_runs.h"
#include "ui/images/pixel_math.h"
#include "ui/images/png_image.h"
#include "ui/images/texture_slicer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PngImage image;
    if (!image.Load(data, size))
        return 0;
    std::vector<uint8_t>& pixels = image.Pixels();
    const int width = image.Width();
    const int height = image.Height();
    // Four bytes per pixel are expected; the cast comes first so that the product is computed in
    // size_t and not in int.
    if (pixels.size() != static_cast<size_t>(width) * height * 4)
        __builtin_trap();
    PremultiplyPixels(pixels.data(), pixels.size() / 4);

    std::vector<TexturePiecePixels> pieces;
    // Rows are tightly packed, hence a stride of width * 4.
    if (SliceTexturePixels(pixels.data(), width, height, width * 4, pieces)) {
        for (const TexturePiecePixels& piece : pieces) {
            // A piece must lie wholly inside the image and own exactly its own pixels.
            if (piece.left < 0 || piece.top < 0 || piece.left + piece.width > width ||
                piece.top + piece.height > height ||
                piece.pixels.size() != static_cast<size_t>(piece.width) * piece.height * 4)
                __builtin_trap();
        }
    }
    // The last input byte doubles as the alpha threshold, so the mutator can move it; very short
    // inputs use 128.
    const uint8_t threshold = size > 8 ? data[size - 1] : 128;
    const std::vector<AlphaRun> runs =
        CollectAlphaRuns(pixels.data(), width, height, width * 4, threshold);
    for (const AlphaRun& run : runs) {
        // The right edge is exclusive: right may equal width, but an empty run with left equal to
        // right is a failure.
        if (run.left < 0 || run.right > width || run.left >= run.right || run.y < 0 ||
            run.y >= height)
            __builtin_trap();
    }
    return 0;
}
