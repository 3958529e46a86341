/*
 * Keeps a list of GDI fonts and selects one by index or by the global g_fontSlot. FontSetEntry
 * turns either into a list position, negative when there is none.
 */
#include "ui/fonts/font_set_win.h"

#include "ui/fonts/font_slot.h"

void CFontSet::Clear()
{
    for (HFONT font : m_fonts) {
        if (font != nullptr)
            ::DeleteObject(font);
    }
    m_fonts.clear();
}

bool CFontSet::Select(HDC dc, int index)
{
    int32_t entry = FontSetEntry(index, m_fonts.size());
    if (entry < 0 || m_fonts[static_cast<size_t>(entry)] == nullptr)
        return false;
    ::SelectObject(dc, m_fonts[static_cast<size_t>(entry)]);
    return true;
}

bool CFontSet::SelectCurrent(HDC dc)
{
    return Select(dc, g_fontSlot);
}

HGDIOBJ CFontSet::SelectInto(HDC dc)
{
    HFONT font = Current();
    if (font == nullptr)
        return nullptr;
    // The returned previous object lets the caller restore the DC; a font still selected in a DC
    // must not be deleted.
    return ::SelectObject(dc, font);
}

HFONT CFontSet::Current() const
{
    int32_t entry = FontSetEntry(g_fontSlot, m_fonts.size());
    if (entry < 0)
        return nullptr;
    return m_fonts[static_cast<size_t>(entry)];
}

void CFontSet::Assign(const CFontSet& source)
{
    if (&source == this)
        return;
    Clear();
    for (HFONT font : source.m_fonts) {
        HFONT copy = nullptr;
        LOGFONTW logFont;
        if (font != nullptr && ::GetObjectW(font, sizeof(logFont), &logFont) == sizeof(logFont))
            copy = ::CreateFontIndirectW(&logFont);
        // A null is stored too, so later fonts keep their slot positions.
        m_fonts.push_back(copy);
    }
}
