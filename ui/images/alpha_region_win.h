#pragma once

#include <windows.h>

#include <cstdint>

// Adds to region every row run of a 32-bpp bitmap whose alpha is at least threshold
// (coordinates relative to the image's top-left corner); creates the region when it is null.
// An image without such a pixel leaves region as it was and succeeds. False for bitmaps that
// are not 32 bpp or when a region cannot be made.
bool AlphaToRegion(HBITMAP bitmap, uint8_t threshold, HRGN& region);
