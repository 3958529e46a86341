#pragma once

#include <windows.h>

#include <vector>

// The fonts of one font description, one per font slot (an entry may be null after a failed
// copy). Owns its fonts.
class CFontSet {
public:
    CFontSet() = default;
    ~CFontSet() { Clear(); }
    CFontSet(const CFontSet&) = delete;
    CFontSet& operator=(const CFontSet&) = delete;

    void Clear();
    // Selects the font of index (< 0: g_fontSlot; past the end: entry 0). False when the set is
    // empty or that entry has no font.
    bool Select(HDC dc, int index);
    bool SelectCurrent(HDC dc);
    // Selects the current slot's font and returns what SelectObject returned; null when the set
    // is empty or the entry has no font.
    HGDIOBJ SelectInto(HDC dc);
    // Clears this set and recreates every font of source from its LOGFONTW; a font that cannot be
    // made leaves a null entry at its position.
    void Assign(const CFontSet& source);
    // The current slot's font, or null.
    HFONT Current() const;

    bool Empty() const { return m_fonts.empty(); }
    size_t Count() const { return m_fonts.size(); }
    // The entries, for the font list reader that appends to them.
    std::vector<HFONT>& Fonts() { return m_fonts; }
    const std::vector<HFONT>& Fonts() const { return m_fonts; }

private:
    std::vector<HFONT> m_fonts;
};
