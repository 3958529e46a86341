#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// An ordered list of owned piece bitmaps (skin images). Deletes its bitmaps when freed and
// when destroyed.
class TexturePieces {
public:
    TexturePieces() = default;
    ~TexturePieces() { Free(); }
    TexturePieces(const TexturePieces&) = delete;
    TexturePieces& operator=(const TexturePieces&) = delete;

    size_t Count() const { return m_bitmaps.size(); }
    bool Empty() const { return m_bitmaps.empty(); }
    // Null for an index past the end.
    HBITMAP operator[](size_t index) const
    {
        return index < m_bitmaps.size() ? m_bitmaps[index] : nullptr;
    }
    // Takes ownership.
    void Append(HBITMAP bitmap) { m_bitmaps.push_back(bitmap); }
    void Free();

private:
    std::vector<HBITMAP> m_bitmaps;
};

void FreeTexturePieces(TexturePieces& pieces);

// Cuts a texture's pixels (B, G, R, A, top row first) into piece bitmaps, see
// SliceTexturePixels; pieces are appended to the list, which callers free first. A piece
// bitmap that cannot be made fails, leaving the list as it was.
bool SliceTexture(const uint8_t* pixels, int width, int height, int stride, TexturePieces& pieces);
// The same for a 32-bpp bitmap's pixels. Between BeginTextureSliceCache and
// EndTextureSliceCache (the life of a SkinImageCache) a texture with the pixels of one cut
// before gets copies of that cut's pieces.
bool SliceTextureBitmap(HBITMAP texture, TexturePieces& pieces);
void BeginTextureSliceCache();
void EndTextureSliceCache();
