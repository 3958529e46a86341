/*
 * Decodes image bytes into 32-bit DIB sections and fills bitmap slots from image names held in XML
 * attributes. LoadSkinImage builds a key, tries g_imageCache, and otherwise goes through the theme
 * lookup, DecodeImage and the optional mask merge, then stores the finished pixels. Alpha work
 * runs on byte vectors that ReadBitmapPixels copies out of a bitmap and WriteBitmapPixels copies
 * back. g_imageCache is null unless a SkinImageCache lives; loads then decode afresh. Bitmaps
 * returned or put in a slot belong to the caller.
 */
#include "ui/images/skin_image_win.h"

#include "ui/images/pixel_math.h"
#include "ui/images/png_image.h"
#include "ui/images/skin_load_profile.h"
#include "ui/images/texture_pieces_win.h"
#include "ui/images/theme_image_lookup.h"

#include <ole2.h>
#include <olectl.h>
#include <tinyxml2.h>

#include <cstring>
#include <map>
#include <string>

namespace {

// Holds bytes and no GDI handle, so an entry stays valid after the bitmap it was read from is
// deleted.
struct DecodedImage {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
};

// The installed cache (SkinImageCache): load key -> decoded pixels.
std::map<std::string, DecodedImage>* g_imageCache = nullptr;

bool IsBitmap32(HBITMAP bitmap, BITMAP& info)
{
    return bitmap != nullptr && GetObjectW(bitmap, sizeof(info), &info) == sizeof(info) &&
           info.bmBitsPixel == 32 && info.bmWidth > 0 && info.bmHeight > 0;
}

// Converts to size_t before multiplying, because the int product can overflow. Callers must rule
// out negative sizes first, as those would turn into huge values.
size_t PixelBytes(int width, int height)
{
    return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

// Premultiplies png's own buffer in place, so a second call on the same object would scale the
// colours twice.
HBITMAP PngToBitmap(PngImage& png)
{
    PremultiplyPixels(png.Pixels().data(), static_cast<size_t>(png.Width()) * png.Height());
    return CreateSkinBitmapFromPixels(png.Pixels().data(), png.Width(), png.Height());
}

IPicture* LoadPicture(const uint8_t* bytes, size_t size)
{
    if (size == 0 || size > 0x7FFFFFFF)
        return nullptr;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr)
        return nullptr;
    void* target = GlobalLock(block);
    if (target == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // TRUE makes the stream own the block and free it with its last reference; when creation fails
    // the block is still ours to free.
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
        GlobalFree(block);
        return nullptr;
    }
    IPicture* picture = nullptr;
    const HRESULT hr = OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture,
                                      reinterpret_cast<void**>(&picture));
    stream->Release();
    return SUCCEEDED(hr) ? picture : nullptr;
}

// Renders the picture at its screen size onto opaque white.
HBITMAP RenderPicture(IPicture* picture)
{
    OLE_XSIZE_HIMETRIC himetricWidth = 0;
    OLE_YSIZE_HIMETRIC himetricHeight = 0;
    if (FAILED(picture->get_Width(&himetricWidth)) || FAILED(picture->get_Height(&himetricHeight)))
        return nullptr;
    HDC screen = GetDC(nullptr);
    // HIMETRIC units are 0.01 mm, 2540 to the inch: 1270 units at 96 dpi give 1270 x 96 / 2540 =
    // 48 pixels.
    const int width = MulDiv(himetricWidth, GetDeviceCaps(screen, LOGPIXELSX), 2540);
    const int height = MulDiv(himetricHeight, GetDeviceCaps(screen, LOGPIXELSY), 2540);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    if (dc == nullptr)
        return nullptr;
    HBITMAP bitmap = width > 0 && height > 0 ? CreateSkinBitmap(width, height) : nullptr;
    if (bitmap != nullptr) {
        BITMAP info;
        GetObjectW(bitmap, sizeof(info), &info);
        std::memset(info.bmBits, 0xFF, PixelBytes(width, height));
        HGDIOBJ old = SelectObject(dc, bitmap);
        // The picture's y axis points up from its bottom edge, so the source starts at
        // himetricHeight and runs by a negative height to come out upright.
        const HRESULT hr = picture->Render(dc, 0, 0, width, height, 0, himetricHeight,
                                           himetricWidth, -himetricHeight, nullptr);
        // A bitmap still selected into a DC cannot be deleted, so it is taken out before the
        // failure path below.
        SelectObject(dc, old);
        GdiFlush();
        if (FAILED(hr)) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    DeleteDC(dc);
    return bitmap;
}

HBITMAP DecodePicture(const uint8_t* bytes, size_t size, bool premultiplyTransparent)
{
    IPicture* picture = LoadPicture(bytes, size);
    if (picture == nullptr)
        return nullptr;
    HBITMAP bitmap = RenderPicture(picture);
    DWORD attributes = 0;
    // Unknown attributes count as opaque, which leads to alpha 0xFF below.
    if (FAILED(picture->get_Attributes(&attributes)))
        attributes = 0;
    picture->Release();
    if (bitmap == nullptr)
        return nullptr;
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!ReadBitmapPixels(bitmap, pixels, width, height)) {
        DeleteObject(bitmap);
        return nullptr;
    }
    // GDI leaves alpha 0 where it draws into a 32-bit DIB.
    if ((attributes & PICTURE_TRANSPARENT) == 0) {
        SetOpaqueAlpha(pixels.data(), pixels.size() / 4);
        WriteBitmapPixels(bitmap, pixels);
    } else if (premultiplyTransparent) {
        PremultiplyAlpha(bitmap);
    }
    return bitmap;
}

// The name is noted before the lookup, so files that are not found are listed too; the timer ends
// on return and leaves decoding out.
bool FindThemeFile(const std::string& name, std::vector<uint8_t>& bytes)
{
    SkinLoadStage stage(&SkinLoadProfile::unpack);
    NoteSkinLoadImage(name);
    return FindThemeImageFile(name, bytes);
}

// Looks name up in the theme archive and decodes it.
HBITMAP LoadThemeBitmap(const std::string& name, bool premultiplyTransparent)
{
    std::vector<uint8_t> bytes;
    if (!FindThemeFile(name, bytes))
        return nullptr;
    return DecodeImage(bytes.data(), bytes.size(), premultiplyTransparent);
}

} // namespace

HBITMAP CreateSkinBitmap(int width, int height)
{
    // Byte counts are later passed to GetBitmapBits and SetBitmapBits as LONG, so larger images
    // are refused here: 30000 x 30000 x 4 is 3,600,000,000, above 2,147,483,647.
    if (width <= 0 || height <= 0 || PixelBytes(width, height) > 0x7FFFFFFF)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

HBITMAP CreateSkinBitmapFromPixels(const uint8_t* bgra, int width, int height)
{
    HBITMAP bitmap = CreateSkinBitmap(width, height);
    if (bitmap == nullptr)
        return nullptr;
    const LONG bytes = static_cast<LONG>(PixelBytes(width, height));
    if (SetBitmapBits(bitmap, bytes, bgra) != bytes) {
        DeleteObject(bitmap);
        return nullptr;
    }
    return bitmap;
}

bool ReadBitmapPixels(HBITMAP bitmap, std::vector<uint8_t>& pixels, int& width, int& height)
{
    BITMAP info;
    if (!IsBitmap32(bitmap, info))
        return false;
    std::vector<uint8_t> out(PixelBytes(info.bmWidth, info.bmHeight));
    const LONG bytes = static_cast<LONG>(out.size());
    // GDI may still hold batched drawing for a DIB section; flushing completes it before the bits
    // are read.
    GdiFlush();
    if (GetBitmapBits(bitmap, bytes, out.data()) != bytes)
        return false;
    pixels.swap(out);
    width = info.bmWidth;
    height = info.bmHeight;
    return true;
}

bool WriteBitmapPixels(HBITMAP bitmap, const std::vector<uint8_t>& pixels)
{
    BITMAP info;
    if (!IsBitmap32(bitmap, info) || pixels.size() != PixelBytes(info.bmWidth, info.bmHeight))
        return false;
    const LONG bytes = static_cast<LONG>(pixels.size());
    return SetBitmapBits(bitmap, bytes, pixels.data()) == bytes;
}

bool GetBitmapSize(HBITMAP bitmap, int& width, int& height)
{
    BITMAP info;
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof(info), &info) != sizeof(info))
        return false;
    width = info.bmWidth;
    height = info.bmHeight;
    return true;
}

// Not repeatable: alpha 128 turns a colour byte 200 into (128 x 200 + 255) >> 8 = 100, and a
// second call would turn that into 50.
bool PremultiplyAlpha(HBITMAP bitmap)
{
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!ReadBitmapPixels(bitmap, pixels, width, height))
        return false;
    PremultiplyPixels(pixels.data(), pixels.size() / 4);
    return WriteBitmapPixels(bitmap, pixels);
}

// The image's earlier alpha is replaced, not combined. A mask byte of 255 keeps colour 200, as
// (255 x 200 + 255) >> 8 = 200, while 128 gives 100 and 0 gives 0.
bool MergeAlphaMask(HBITMAP image, HBITMAP mask)
{
    std::vector<uint8_t> imagePixels;
    std::vector<uint8_t> maskPixels;
    int width = 0;
    int height = 0;
    int maskWidth = 0;
    int maskHeight = 0;
    if (!ReadBitmapPixels(image, imagePixels, width, height) ||
        !ReadBitmapPixels(mask, maskPixels, maskWidth, maskHeight) || width != maskWidth ||
        height != maskHeight)
        return false;
    MergeMaskPixels(imagePixels.data(), maskPixels.data(), imagePixels.size() / 4);
    return WriteBitmapPixels(image, imagePixels);
}

HBITMAP DecodeImage(const uint8_t* bytes, size_t size, bool premultiplyTransparent)
{
    SkinLoadStage stage(&SkinLoadProfile::decode);
    if (bytes == nullptr || size == 0)
        return nullptr;
    // PNG files are decoded by libpng alone: one it refuses (damaged, truncated) is an error
    // everywhere, also where the system's picture loader would show whatever part it could read.
    if (HasPngSignature(bytes, size)) {
        PngImage png;
        return png.Load(bytes, size) ? PngToBitmap(png) : nullptr;
    }
    return DecodePicture(bytes, size, premultiplyTransparent);
}

namespace {

// What decides a load's result besides the archive: the names, the language prefix, the theme
// folder and the premultiplication flag.
std::string CacheKey(const char* image, const char* mask, bool premultiplyTransparent)
{
    // The line feeds keep neighbouring parts apart, so image "ab" with mask "c" differs from image
    // "a" with mask "bc". Theme path and prefix belong in the key because the same name can find
    // another file once they change.
    std::string key = g_themePath + '\n' + g_langImagePrefix + '\n' + image + '\n';
    if (mask != nullptr)
        key += mask;
    key += premultiplyTransparent ? "\n1" : "\n0";
    return key;
}

bool LoadCachedImage(const std::string& key, HBITMAP& slot)
{
    if (g_imageCache == nullptr)
        return false;
    SkinLoadStage stage(&SkinLoadProfile::decode);
    const auto found = g_imageCache->find(key);
    if (found == g_imageCache->end())
        return false;
    const DecodedImage& image = found->second;
    // A copy that cannot be made counts as a miss with slot unchanged, and LoadSkinImage goes on
    // to the full load.
    HBITMAP copy = CreateSkinBitmapFromPixels(image.pixels.data(), image.width, image.height);
    if (copy == nullptr)
        return false;
    if (slot != nullptr)
        DeleteObject(slot);
    slot = copy;
    return true;
}

void StoreCachedImage(const std::string& key, HBITMAP bitmap)
{
    SkinLoadStage stage(&SkinLoadProfile::decode);
    DecodedImage image;
    // Testing the cache first avoids copying pixels when nothing would keep them.
    if (g_imageCache != nullptr &&
        ReadBitmapPixels(bitmap, image.pixels, image.width, image.height))
        (*g_imageCache)[key] = std::move(image);
}

bool LoadUncachedImage(const tinyxml2::XMLAttribute* image, const tinyxml2::XMLAttribute* mask,
                       HBITMAP& slot, bool premultiplyTransparent)
{
    std::vector<uint8_t> bytes;
    if (!FindThemeFile(image->Value(), bytes))
        return false;
    // With a mask the flag is cleared, because MergeAlphaMask scales the colours by the mask
    // itself.
    HBITMAP decoded = DecodeImage(bytes.data(), bytes.size(), premultiplyTransparent && !mask);
    // The lookup has succeeded, so the old bitmap goes even if decoding gave null.
    if (slot != nullptr && slot != decoded)
        DeleteObject(slot);
    slot = decoded;
    if (decoded == nullptr)
        return false;
    if (mask == nullptr)
        return true;
    HBITMAP maskBitmap = LoadThemeBitmap(mask->Value(), false);
    const bool ok = maskBitmap != nullptr && MergeAlphaMask(decoded, maskBitmap);
    if (maskBitmap != nullptr)
        DeleteObject(maskBitmap);
    // On false the slot keeps the decoded image, but LoadSkinImage does not cache it, so a later
    // load tries the mask again.
    return ok;
}

} // namespace

// An instance that finds no cache becomes the owner; one made inside its life shares that cache.
// The owner must outlive the inner ones, since its destructor ends both the image and the slice
// cache.
SkinImageCache::SkinImageCache() : m_owner(g_imageCache == nullptr)
{
    if (!m_owner)
        return;
    g_imageCache = new std::map<std::string, DecodedImage>();
    BeginTextureSliceCache();
}

SkinImageCache::~SkinImageCache()
{
    if (!m_owner)
        return;
    delete g_imageCache;
    // Null makes later loads run uncached and lets the next SkinImageCache become owner.
    g_imageCache = nullptr;
    EndTextureSliceCache();
}

bool LoadSkinImage(const tinyxml2::XMLElement* element, const char* attribute, HBITMAP& slot,
                   bool premultiplyTransparent)
{
    if (element == nullptr || attribute == nullptr)
        return false;
    const tinyxml2::XMLAttribute* image = element->FindAttribute(attribute);
    if (image == nullptr || image->Value()[0] == '\0')
        return false;
    // Attribute "image" looks for its mask under "image_a".
    const std::string maskName = std::string(attribute) + "_a";
    const tinyxml2::XMLAttribute* mask = element->FindAttribute(maskName.c_str());
    const std::string key =
        CacheKey(image->Value(), mask != nullptr ? mask->Value() : nullptr, premultiplyTransparent);
    if (LoadCachedImage(key, slot))
        return true;
    const bool loaded = LoadUncachedImage(image, mask, slot, premultiplyTransparent);
    if (loaded)
        StoreCachedImage(key, slot);
    return loaded;
}
