#pragma once

#include <cstddef>
#include <cstdint>

// Pixel arithmetic on 32-bit pixels stored B, G, R, A (4 bytes each).

// (a * c + 255) >> 8: the scaling used for premultiplied alpha and mask merging.
inline uint8_t ScaleByAlpha(uint8_t a, uint8_t c)
{
    return static_cast<uint8_t>((a * c + 255) >> 8);
}

// Scales B, G and R of every pixel by its own alpha; alpha unchanged.
void PremultiplyPixels(uint8_t* bgra, size_t pixelCount);

// Takes each mask pixel's first byte m as the image pixel's new alpha and scales the image's
// B, G and R by it.
void MergeMaskPixels(uint8_t* image, const uint8_t* mask, size_t pixelCount);

// Sets the alpha byte of every pixel to 0xFF (pictures rendered by the system leave it 0).
void SetOpaqueAlpha(uint8_t* bgra, size_t pixelCount);
