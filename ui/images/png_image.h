#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A PNG file decoded with libpng into 32-bit pixels, top row first, bytes B, G, R, A
// (straight alpha). Every colour type and bit depth is accepted: palettes, low bit depths and
// transparent colours are expanded, 16-bit channels keep their high byte.
class PngImage {
public:
    // Largest accepted width or height, and pixel count: skin images are small, and a header
    // claiming more is refused before anything is allocated.
    static const uint32_t kMaxSide = 16384;
    static const uint32_t kMaxPixels = 16 * 1024 * 1024;

    PngImage() = default;
    virtual ~PngImage() = default;
    PngImage(const PngImage&) = delete;
    PngImage& operator=(const PngImage&) = delete;

    // False for anything but a complete, valid PNG (bad signature, libpng error, truncated
    // data, refused size); the image is then left empty.
    bool Load(const uint8_t* bytes, size_t size);

    bool IsDecoded() const { return m_decoded; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // width x height x 4 bytes.
    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    std::vector<uint8_t>& Pixels() { return m_pixels; }

private:
    bool m_decoded = false;
    int m_width = 0;
    int m_height = 0;
    std::vector<uint8_t> m_pixels;
};

// Whether the bytes start with the 8-byte PNG signature.
bool HasPngSignature(const uint8_t* bytes, size_t size);

// The width and height of the PNG's header (its first chunk, IHDR), without decoding anything:
// false when the bytes do not start with the signature and a whole IHDR chunk, or the size is
// 0 or above what Load accepts. Load may still refuse the file later.
bool ReadPngSize(const uint8_t* bytes, size_t size, int& width, int& height);

// Converts decoded rows of one colour type (0 gray, 2 RGB, 4 gray+alpha, 6 RGBA; 8 bits per
// channel) into BGRA. False for any other colour type.
bool ConvertPngRows(int colorType, const uint8_t* const* rows, int width, int height,
                    uint8_t* bgra);
