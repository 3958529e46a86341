#pragma once

#include <windows.h>

namespace tinyxml2 {
class XMLElement;
}
class TexturePieces;

// Image attributes with the profile fallback: the element's attribute when it has one, else the
// profile's (LoadSkinImage on whichever element holds it). False when neither has it or the
// image cannot be loaded.
bool LoadControlImage(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                      const char* attribute, HBITMAP& slot, bool premultiplyTransparent);

// Frees pieces, slices the image into them and deletes the image. False when slicing failed.
bool SliceAndDelete(HBITMAP& image, TexturePieces& pieces);

// Width and height of a bitmap, 0 and 0 when it cannot be read.
SIZE BitmapSize(HBITMAP bitmap);

void DeleteBitmap(HBITMAP& bitmap);
