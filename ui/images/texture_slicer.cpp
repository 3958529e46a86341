/*
 * Splits a texture into connected foreground groups with two passes over its pixels. LabelPixels
 * gives provisional labels and records in parent which of them turned out to touch;
 * SliceTexturePixels then resolves these to piece numbers, grows a bounding box per piece and
 * copies out the matching pixels. Labels are single bytes, which is why a texture needing too many
 * of them is refused.
 */
#include "ui/images/texture_slicer.h"

#include <cstring>

namespace {

// Accepted textures use labels 0 to 253, so 255 cannot collide with a real one.
const uint8_t kNoLabel = 255;
const int kLabelLimit = 255;

uint32_t PixelAt(const uint8_t* pixels, int stride, int x, int y)
{
    // Copying the bytes avoids any alignment demand on pixels or stride.
    uint32_t value;
    std::memcpy(&value, pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4, 4);
    return value;
}

// Ends because a parent is never larger than its label: merging points both roots at the smaller
// one.
uint8_t FindRoot(const uint8_t* parent, uint8_t label)
{
    while (parent[label] != label)
        label = parent[label];
    return label;
}

// Inclusive bounds; -1 marks a box without pixels, as real coordinates start at 0.
struct Box {
    int minX = -1;
    int minY = -1;
    int maxX = -1;
    int maxY = -1;

    void Grow(int x, int y)
    {
        if (minX < 0) {
            minX = maxX = x;
            minY = maxY = y;
            return;
        }
        if (x < minX)
            minX = x;
        if (x > maxX)
            maxX = x;
        if (y < minY)
            minY = y;
        if (y > maxY)
            maxY = y;
    }
};

// First pass: provisional labels in raster order with their equivalences. False when a 255th
// label would be needed.
bool LabelPixels(const uint8_t* pixels, int width, int height, int stride,
                 std::vector<uint8_t>& labels, uint8_t* parent, int& labelCount)
{
    const uint32_t background = PixelAt(pixels, stride, 0, 0);
    int counter = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (PixelAt(pixels, stride, x, y) == background)
                continue;
            const size_t at = static_cast<size_t>(y) * width + x;
            // In raster order the pixels above and to the left already have their labels.
            const bool up = y > 0 && PixelAt(pixels, stride, x, y - 1) != background;
            const bool left = x > 0 && PixelAt(pixels, stride, x - 1, y) != background;
            uint8_t label;
            if (!up && !left) {
                label = static_cast<uint8_t>(counter++);
            } else if (up && !left) {
                label = labels[at - width];
            } else if (left && !up) {
                label = labels[at - 1];
            } else if (labels[at - width] == labels[at - 1]) {
                label = labels[at - 1];
            } else {
                // Two groups meet here. With rows ".X.X" and ".XXX", the arms get labels 0 and 1;
                // the last pixel sees 1 above and 0 to the left, takes 0 and sets parent[1] to 0.
                // Pixels already labelled 1 keep that value until the second pass.
                const uint8_t a = FindRoot(parent, labels[at - width]);
                const uint8_t b = FindRoot(parent, labels[at - 1]);
                label = a < b ? a : b;
                parent[a] = label;
                parent[b] = label;
            }
            labels[at] = label;
            if (counter >= kLabelLimit)
                return false;
        }
    }
    labelCount = counter;
    return true;
}

} // namespace

bool SliceTexturePixels(const uint8_t* pixels, int width, int height, int stride,
                        std::vector<TexturePiecePixels>& pieces)
{
    if (pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4)
        return false;
    std::vector<uint8_t> labels(static_cast<size_t>(width) * height, kNoLabel);
    uint8_t parent[kLabelLimit];
    for (int i = 0; i < kLabelLimit; ++i)
        parent[i] = static_cast<uint8_t>(i);
    int labelCount = 0;
    if (!LabelPixels(pixels, width, height, stride, labels, parent, labelCount))
        return false;

    // Point every label at its root; roots are numbered in increasing order, which is the
    // order of each component's first pixel.
    uint8_t component[kLabelLimit];
    int componentCount = 0;
    for (int i = 0; i < labelCount; ++i) {
        const uint8_t root = FindRoot(parent, static_cast<uint8_t>(i));
        parent[i] = root;
        // For parents 0, 0, 2 the roots 0 and 2 become pieces 0 and 1. component[1] stays unset,
        // which is fine because lookups go through parent first.
        if (root == i)
            component[i] = static_cast<uint8_t>(componentCount++);
    }

    std::vector<Box> boxes(componentCount);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t& label = labels[static_cast<size_t>(y) * width + x];
            if (label == kNoLabel)
                continue;
            // Overwrites the provisional label with the piece number, which the copy loop below
            // compares against.
            label = component[parent[label]];
            boxes[label].Grow(x, y);
        }
    }

    std::vector<TexturePiecePixels> result(componentCount);
    for (int c = 0; c < componentCount; ++c) {
        const Box& box = boxes[c];
        TexturePiecePixels& piece = result[c];
        piece.left = box.minX;
        piece.top = box.minY;
        // The bounds are inclusive: minX 3 and maxX 5 give a width of 3.
        piece.width = box.maxX - box.minX + 1;
        piece.height = box.maxY - box.minY + 1;
        piece.pixels.assign(static_cast<size_t>(piece.width) * piece.height * 4, 0);
        for (int y = 0; y < piece.height; ++y) {
            const int sy = box.minY + y;
            for (int x = 0; x < piece.width; ++x) {
                const int sx = box.minX + x;
                if (labels[static_cast<size_t>(sy) * width + sx] != c)
                    continue;
                std::memcpy(&piece.pixels[(static_cast<size_t>(y) * piece.width + x) * 4],
                            pixels + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * 4,
                            4);
            }
        }
    }
    // Replaces whatever pieces held; earlier failures return before touching it.
    pieces.swap(result);
    return true;
}
