#pragma once

#include <windows.h>

#include "ui/controls/skin_scroll_bar_win.h"
#include "ui/fonts/font_set_win.h"
#include "ui/skin/skin_control_win.h"
#include "ui/skin/skinable_win.h"
#include "ui/window/custom_draw_win.h"

struct ISkinListBox : ISkinable {};

// The skinned list of the terms text, message boxes and error lists: a report list view without
// header whose lines are drawn here from the control's own top line, with a highlight image
// behind the selected line and a skinned scroll bar as its companion.
class CSkinListBox : public CSkinBase<CSkinListBox, ISkinListBox>,
                     public CSkinControlWindow,
                     public CCustomDraw {
public:
    CSkinListBox();
    ~CSkinListBox() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;

    // Line width for the formatter; 0 when the skin gives none.
    int GetMaxCharsInLine() const { return m_maxCharsInLine; }
    int Top() const { return m_top; }
    int LineHeight() const { return m_lineHeight; }
    CSkinScrollBar* ScrollBar() const { return m_scrollBar; }

    void SetTop(int top, bool updateScrollBar);
    void UpdateScrollBar();

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;
    DWORD OnPrePaint(NMCUSTOMDRAW* draw) override;

protected:
    // Wine sends WM_MEASUREITEM only for a list view that is owner-drawn from its creation.
    DWORD AdjustCreateStyle(DWORD style) override;

private:
    bool LoadScrollBar(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile);
    void OnCreate();
    void OnLButtonDown(int x, int y);
    void OnMouseWheel(int delta);
    LRESULT OnVScroll(WPARAM wParam);
    int Count() const;
    int PerPage() const;
    // Row i widened to the control's width; false when the list view has no such row.
    bool RowRect(int row, int part, RECT& rect) const;
    void InvalidateRow(int row);
    bool OnNotify(const NMHDR* header, LRESULT& result);

    int m_top = 0;
    HBITMAP m_highlight = nullptr;
    COLORREF m_textColor = 0xFFFFFF;
    COLORREF m_highlightTextColor = 0;
    CFontSet m_fonts;
    int m_align = 0;
    int m_maxCharsInLine = 0;
    CSkinScrollBar* m_scrollBar = nullptr;
    int m_lineHeight = 0;
};
