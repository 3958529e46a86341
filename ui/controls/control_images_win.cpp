#include "ui/controls/control_images_win.h"

#include "ui/images/skin_image_win.h"
#include "ui/images/texture_pieces_win.h"

#include "foundation/xml_query.h"

#include <tinyxml2.h>

bool LoadControlImage(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                      const char* attribute, HBITMAP& slot, bool premultiplyTransparent)
{
    if (element != nullptr && element->Attribute(attribute) != nullptr)
        return LoadSkinImage(element, attribute, slot, premultiplyTransparent);
    if (profile != nullptr && profile->Attribute(attribute) != nullptr)
        return LoadSkinImage(profile, attribute, slot, premultiplyTransparent);
    return false;
}

namespace {

bool ReadNonZeroSize(const tinyxml2::XMLElement* element, int& width, int& height)
{
    int w = 0;
    int h = 0;
    if (element == nullptr || !XmlQueryPair(element, "size", w, h) || w == 0 || h == 0)
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace

bool ReadControlSize(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                     int& width, int& height)
{
    return ReadNonZeroSize(element, width, height) || ReadNonZeroSize(profile, width, height);
}

bool LoadSizedImage(const tinyxml2::XMLElement* element, const char* attribute, HBITMAP& slot,
                    bool premultiplyTransparent, SIZE& size)
{
    if (!LoadSkinImage(element, attribute, slot, premultiplyTransparent))
        return false;
    size = BitmapSize(slot);
    return true;
}

bool LoadBackgroundAndBar(const tinyxml2::XMLElement* element, HBITMAP& background, HBITMAP& bar,
                          SIZE& backgroundSize, SIZE& barSize)
{
    return LoadSizedImage(element, "imgBg", background, false, backgroundSize) &&
           LoadSizedImage(element, "imgBar", bar, false, barSize);
}

bool SliceAndDelete(HBITMAP& image, TexturePieces& pieces)
{
    FreeTexturePieces(pieces);
    bool sliced = image != nullptr && SliceTextureBitmap(image, pieces);
    DeleteBitmap(image);
    return sliced;
}

SIZE BitmapSize(HBITMAP bitmap)
{
    int width = 0;
    int height = 0;
    if (bitmap == nullptr || !GetBitmapSize(bitmap, width, height))
        return SIZE{0, 0};
    return SIZE{width, height};
}

void DeleteBitmap(HBITMAP& bitmap)
{
    if (bitmap != nullptr)
        ::DeleteObject(bitmap);
    bitmap = nullptr;
}

bool PaintImageControl(HWND window, UINT message, bool visible,
                       const std::function<void(HDC)>& draw, LRESULT& result)
{
    if (message != WM_PAINT)
        return false;
    result = 0;
    if (!visible) {
        ::ValidateRect(window, nullptr);
        return true;
    }
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(window, &paint);
    draw(dc);
    ::EndPaint(window, &paint);
    return true;
}
