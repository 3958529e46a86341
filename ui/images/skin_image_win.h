#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// Skin images are 32-bit DIB sections (positive height, BI_RGB). Their pixels are exchanged
// through GetBitmapBits/SetBitmapBits: row 0 is the top row, each pixel B, G, R, A. Images
// decoded from PNG or merged with a mask hold premultiplied alpha, ready for AlphaBlend with
// AC_SRC_ALPHA.

// A new 32-bit DIB section of the given size (contents zero); null on failure.
HBITMAP CreateSkinBitmap(int width, int height);
// A new skin image holding a copy of width x height x 4 bytes of pixels; null on failure.
HBITMAP CreateSkinBitmapFromPixels(const uint8_t* bgra, int width, int height);
// Reads the pixels of a 32-bpp bitmap; false for other bitmaps (outputs untouched).
bool ReadBitmapPixels(HBITMAP bitmap, std::vector<uint8_t>& pixels, int& width, int& height);
// Writes width x height x 4 bytes back into a 32-bpp bitmap of that size.
bool WriteBitmapPixels(HBITMAP bitmap, const std::vector<uint8_t>& pixels);
// Size of any bitmap; false when it cannot be read.
bool GetBitmapSize(HBITMAP bitmap, int& width, int& height);

// Scales B, G, R of every pixel by its alpha: (A x c + 255) >> 8. False for non-32-bpp bitmaps.
bool PremultiplyAlpha(HBITMAP bitmap);
// Both 32 bpp and of equal size, else false: alpha becomes the mask's blue byte m and every
// colour byte c of the image (m x c + 255) >> 8.
bool MergeAlphaMask(HBITMAP image, HBITMAP mask);

// PNG through libpng (always premultiplied; a PNG that libpng refuses fails), anything else the system's picture loader can read
// (BMP, JPEG, GIF, ICO...) rendered onto opaque white; opaque pictures get alpha 0xFF, and
// transparent ones are premultiplied when premultiplyTransparent is set. Null on failure.
HBITMAP DecodeImage(const uint8_t* bytes, size_t size, bool premultiplyTransparent);

// Loads the image named by element's attribute from the theme archive (the language-specific
// variant first, see FindThemeImageFile) into slot, and merges the mask named by the attribute
// "<attribute>_a" when the element has one. A missing or empty attribute or an image found
// nowhere fails with slot unchanged; otherwise the bitmap slot held before is deleted and slot
// takes the decoded image (null when decoding failed, which fails). A mask that is missing,
// cannot be decoded or merged fails with the image kept in slot. premultiplyTransparent only
// matters for transparent non-PNG pictures without a mask.
bool LoadSkinImage(const tinyxml2::XMLElement* element, const char* attribute, HBITMAP& slot,
                   bool premultiplyTransparent);

// While one of these lives, LoadSkinImage decodes each image (with its mask) once and gives
// every later load of it a copy of the decoded pixels, and SliceTextureBitmap cuts each texture
// once: a skin's controls share a few textures through their profiles. Made around the
// building of a whole skin; UI thread only.
class SkinImageCache {
public:
    SkinImageCache();
    ~SkinImageCache();
    SkinImageCache(const SkinImageCache&) = delete;
    SkinImageCache& operator=(const SkinImageCache&) = delete;

private:
    bool m_owner; // false inside another cache's life: that one is used
};
