#pragma once

#include <windows.h>

#include <functional>

namespace tinyxml2 {
class XMLElement;
}
class TexturePieces;

// Image attributes with the profile fallback: the element's attribute when it has one, else the
// profile's (LoadSkinImage on whichever element holds it). False when neither has it or the
// image cannot be loaded.
bool LoadControlImage(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                      const char* attribute, HBITMAP& slot, bool premultiplyTransparent);

// Loads the attribute's image (LoadSkinImage) into slot and gives its size. False when it cannot
// be loaded.
bool LoadSizedImage(const tinyxml2::XMLElement* element, const char* attribute, HBITMAP& slot,
                    bool premultiplyTransparent, SIZE& size);

// The two images of a progress bar or a sprite range, "imgBg" and "imgBar", with their sizes.
// False when either cannot be loaded.
bool LoadBackgroundAndBar(const tinyxml2::XMLElement* element, HBITMAP& background, HBITMAP& bar,
                          SIZE& backgroundSize, SIZE& barSize);

// Frees pieces, slices the image into them and deletes the image. False when slicing failed.
bool SliceAndDelete(HBITMAP& image, TexturePieces& pieces);

// Width and height of a bitmap, 0 and 0 when it cannot be read. The one size helper of the
// controls.
SIZE BitmapSize(HBITMAP bitmap);

// A control's `size`: the element's when both numbers are non-zero, else the profile's when both
// are non-zero there. False when neither gives one.
bool ReadControlSize(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                     int& width, int& height);

void DeleteBitmap(HBITMAP& bitmap);

// Answers WM_PAINT of a control that only draws images: draw(dc) between BeginPaint and EndPaint,
// or, while the control is hidden, the window validated without drawing. False for any other
// message.
bool PaintImageControl(HWND window, UINT message, bool visible,
                       const std::function<void(HDC)>& draw, LRESULT& result);
