/*
 * Draws one of four image pieces, with selection overriding the requested state.
 */
#include "ui/controls/button_check_win.h"

void CSkinButtonCheck::DrawState(int index, HDC dc, const RECT& rect, bool noContent)
{
    if (m_pieces.Count() != 4)
        return;
    DrawImage(dc, m_pieces[m_selected ? 2 : static_cast<size_t>(index)], rect);
}
