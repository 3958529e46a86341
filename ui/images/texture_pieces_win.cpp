#include "ui/images/texture_pieces_win.h"

#include "ui/images/skin_image_win.h"
#include "ui/images/skin_load_profile.h"
#include "ui/images/texture_slicer.h"

void TexturePieces::Free()
{
    for (HBITMAP bitmap : m_bitmaps) {
        if (bitmap != nullptr)
            DeleteObject(bitmap);
    }
    m_bitmaps.clear();
}

void FreeTexturePieces(TexturePieces& pieces)
{
    pieces.Free();
}

bool SliceTexture(const uint8_t* pixels, int width, int height, int stride, TexturePieces& pieces)
{
    std::vector<TexturePiecePixels> cut;
    if (!SliceTexturePixels(pixels, width, height, stride, cut))
        return false;
    std::vector<HBITMAP> made;
    for (const TexturePiecePixels& piece : cut) {
        HBITMAP bitmap = CreateSkinBitmapFromPixels(piece.pixels.data(), piece.width, piece.height);
        if (bitmap == nullptr) {
            for (HBITMAP done : made)
                DeleteObject(done);
            return false;
        }
        made.push_back(bitmap);
    }
    for (HBITMAP bitmap : made)
        pieces.Append(bitmap);
    return true;
}

bool SliceTextureBitmap(HBITMAP texture, TexturePieces& pieces)
{
    SkinLoadStage stage(&SkinLoadProfile::slice);
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!ReadBitmapPixels(texture, pixels, width, height))
        return false;
    return SliceTexture(pixels.data(), width, height, width * 4, pieces);
}
