#pragma once

#include "ui/controls/button_common_win.h"

// An image-only four-state button that shows its pressed piece while selected (element
// `buttoncheck`; the language buttons).
class CSkinButtonCheck : public CSkinButtonTextCommon {
public:
    void DrawState(int index, HDC dc, const RECT& rect, bool noContent) override;
    void DrawContent(int state, HDC dc, const RECT& rect) override {}

    void SetSelected(bool selected) { m_selected = selected; }
    bool IsSelected() const { return m_selected; }

private:
    bool m_selected = false;
};
