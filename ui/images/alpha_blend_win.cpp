/*
 * Draws skin bitmaps with per-pixel alpha through an AlphaBlend entry point looked up at run time.
 * The unscaled overload finds the bitmap's size and calls the stretching one, which selects the
 * bitmap into a memory DC and goes through SkinAlphaBlend. The pointer g_pfnAlphaBlend is shared
 * by all calls; a failed lookup leaves it null, so the next draw tries again.
 */
#include "ui/images/alpha_blend_win.h"

#include "ui/images/skin_image_win.h"

#include <string>

AlphaBlendFunction g_pfnAlphaBlend = nullptr;

namespace {

HMODULE LoadSystemLibrary(const wchar_t* name)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // When the buffer is too small the return value is the size needed, so a length of MAX_PATH or
    // more means folder holds no usable path.
    if (length == 0 || length >= MAX_PATH)
        return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += name;
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

} // namespace

bool BindAlphaBlend()
{
    if (g_pfnAlphaBlend != nullptr)
        return true;
    // The module is not freed after a successful bind, because g_pfnAlphaBlend points into it.
    HMODULE module = LoadSystemLibrary(L"msimg32.dll");
    if (module == nullptr)
        return false;
    g_pfnAlphaBlend = reinterpret_cast<AlphaBlendFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "AlphaBlend")));
    return g_pfnAlphaBlend != nullptr;
}

bool SkinAlphaBlend(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight, BLENDFUNCTION blend)
{
    if (!BindAlphaBlend())
        return false;
    return g_pfnAlphaBlend(target, x, y, width, height, source, sourceX, sourceY, sourceWidth,
                           sourceHeight, blend) != FALSE;
}

bool BlendSkinBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int sourceX,
                     int sourceY, int sourceWidth, int sourceHeight, BYTE constantAlpha)
{
    if (bitmap == nullptr || width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return false;
    HDC memory = CreateCompatibleDC(target);
    if (memory == nullptr)
        return false;
    HGDIOBJ old = SelectObject(memory, bitmap);
    const BLENDFUNCTION blend = {AC_SRC_OVER, 0, constantAlpha, AC_SRC_ALPHA};
    const bool drawn = SkinAlphaBlend(target, x, y, width, height, memory, sourceX, sourceY,
                                      sourceWidth, sourceHeight, blend);
    // The bitmap must leave the DC before the DC is deleted: GDI allows a bitmap in only one DC at
    // a time.
    SelectObject(memory, old);
    DeleteDC(memory);
    return drawn;
}

bool BlendSkinBitmap(HDC target, int x, int y, HBITMAP bitmap, BYTE constantAlpha)
{
    int width = 0;
    int height = 0;
    if (!GetBitmapSize(bitmap, width, height))
        return false;
    return BlendSkinBitmap(target, x, y, width, height, bitmap, 0, 0, width, height, constantAlpha);
}
