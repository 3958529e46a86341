/*
 * Scales colour bytes by alpha or mask values, in place, for premultiplied blending.
 */
#include "ui/images/pixel_math.h"

void PremultiplyPixels(uint8_t* bgra, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i, bgra += 4) {
        // Alpha 255 keeps a colour unchanged and 0 clears it; alpha 128 turns 200 into (25600 +
        // 255) >> 8 = 100. A second pass would darken the pixels again.
        const uint8_t a = bgra[3];
        bgra[0] = ScaleByAlpha(a, bgra[0]);
        bgra[1] = ScaleByAlpha(a, bgra[1]);
        bgra[2] = ScaleByAlpha(a, bgra[2]);
    }
}

void MergeMaskPixels(uint8_t* image, const uint8_t* mask, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i, image += 4, mask += 4) {
        const uint8_t m = mask[0];
        image[0] = ScaleByAlpha(m, image[0]);
        image[1] = ScaleByAlpha(m, image[1]);
        image[2] = ScaleByAlpha(m, image[2]);
        image[3] = m;
    }
}

void SetOpaqueAlpha(uint8_t* bgra, size_t pixelCount)
{
    for (size_t i = 0; i < pixelCount; ++i)
        bgra[i * 4 + 3] = 0xFF;
}
