// Under Windows the whole loader runs: DIB section, GetBitmapBits and the picture fallback.
#include "png_decode_tool.h"

#include "ui/images/skin_image_win.h"

bool DecodeForCheck(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels, int& width,
                    int& height)
{
    CoInitialize(nullptr);
    HBITMAP bitmap = DecodeImage(bytes.data(), bytes.size(), true);
    if (bitmap == nullptr)
        return false;
    const bool read = ReadBitmapPixels(bitmap, pixels, width, height);
    DeleteObject(bitmap);
    return read;
}
