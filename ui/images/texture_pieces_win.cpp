/*
 * Turns a texture bitmap into a list of owned piece bitmaps and remembers earlier cuts while
 * g_sliceCache exists. SliceTextureBitmap reads the pixels, looks for an identical texture, and
 * otherwise has SliceTexturePixels cut them; MakePieces then creates the bitmaps in either case.
 * The cache keeps pixel data rather than handles, so lists never share a bitmap and can be freed
 * independently.
 */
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

namespace {

// A texture cut before, with the pixels it was cut from.
struct SlicedTexture {
    std::vector<uint8_t> source;
    int width = 0;
    int height = 0;
    std::vector<TexturePiecePixels> pieces;
};

// Installed with the skin image cache: textures are recognised by their pixels.
std::vector<SlicedTexture>* g_sliceCache = nullptr;

// Size is compared as well as bytes, since 2 x 8 and 4 x 4 textures both have 64 bytes. The
// pointer refers into the cache vector and is valid until the next entry is added.
const SlicedTexture* FindSliced(const std::vector<uint8_t>& pixels, int width, int height)
{
    if (g_sliceCache == nullptr)
        return nullptr;
    for (const SlicedTexture& sliced : *g_sliceCache) {
        if (sliced.width == width && sliced.height == height && sliced.source == pixels)
            return &sliced;
    }
    return nullptr;
}

// Creates the whole set before appending, so a failure halfway deletes what was made and leaves
// pieces as it was.
bool MakePieces(const std::vector<TexturePiecePixels>& cut, TexturePieces& pieces)
{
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

} // namespace

void BeginTextureSliceCache()
{
    // An existing cache is kept, but calls are not counted: the first EndTextureSliceCache ends
    // it.
    if (g_sliceCache == nullptr)
        g_sliceCache = new std::vector<SlicedTexture>();
}

void EndTextureSliceCache()
{
    delete g_sliceCache;
    g_sliceCache = nullptr;
}

bool SliceTexture(const uint8_t* pixels, int width, int height, int stride, TexturePieces& pieces)
{
    std::vector<TexturePiecePixels> cut;
    return SliceTexturePixels(pixels, width, height, stride, cut) && MakePieces(cut, pieces);
}

bool SliceTextureBitmap(HBITMAP texture, TexturePieces& pieces)
{
    SkinLoadStage stage(&SkinLoadProfile::slice);
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    if (!ReadBitmapPixels(texture, pixels, width, height))
        return false;
    if (const SlicedTexture* sliced = FindSliced(pixels, width, height))
        return MakePieces(sliced->pieces, pieces);
    std::vector<TexturePiecePixels> cut;
    if (!SliceTexturePixels(pixels.data(), width, height, width * 4, cut))
        return false;
    if (!MakePieces(cut, pieces))
        return false;
    // The bitmaps already hold their own copies, so pixels and cut can be moved into the entry.
    if (g_sliceCache != nullptr) {
        SlicedTexture sliced;
        sliced.source = std::move(pixels);
        sliced.width = width;
        sliced.height = height;
        sliced.pieces = std::move(cut);
        g_sliceCache->push_back(std::move(sliced));
    }
    return true;
}
