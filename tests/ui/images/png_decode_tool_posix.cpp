/*
 * Decodes with PngImage alone and premultiplies a copy of its pixels.
 */
#include "png_decode_tool.h"

#include "ui/images/pixel_math.h"
#include "ui/images/png_image.h"

bool DecodeForCheck(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels, int& width,
                    int& height)
{
    PngImage image;
    // Returning here leaves pixels, width and height as the caller set them.
    if (!image.Load(bytes.data(), bytes.size()))
        return false;
    pixels = image.Pixels();
    PremultiplyPixels(pixels.data(), pixels.size() / 4);
    width = image.Width();
    height = image.Height();
    return true;
}
