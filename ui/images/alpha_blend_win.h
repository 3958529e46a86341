#pragma once

#include <windows.h>

// AlphaBlend of msimg32.dll, bound on first use from the system folder only (never from the
// program's folder or the current directory) and kept for the life of the process.
typedef BOOL(WINAPI* AlphaBlendFunction)(HDC, int, int, int, int, HDC, int, int, int, int,
                                         BLENDFUNCTION);
extern AlphaBlendFunction g_pfnAlphaBlend;

// Binds g_pfnAlphaBlend when it is still null; false when it cannot be bound.
bool BindAlphaBlend();

// AlphaBlend through the bound entry point; false (nothing drawn) when it cannot be bound.
bool SkinAlphaBlend(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight, BLENDFUNCTION blend);

// Blends a premultiplied skin image (or part of it) onto target with AC_SRC_ALPHA and the
// given constant alpha, stretching source rectangle (sx, sy, sw, sh) to (x, y, w, h).
bool BlendSkinBitmap(HDC target, int x, int y, int width, int height, HBITMAP bitmap, int sourceX,
                     int sourceY, int sourceWidth, int sourceHeight, BYTE constantAlpha = 255);
// The whole image at (x, y), unscaled.
bool BlendSkinBitmap(HDC target, int x, int y, HBITMAP bitmap, BYTE constantAlpha = 255);
