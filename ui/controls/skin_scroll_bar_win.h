#pragma once

#include <windows.h>

#include "ui/controls/scroll_geometry.h"
#include "ui/images/texture_pieces_win.h"
#include "ui/skin/skin_control_win.h"
#include "ui/skin/skinable_win.h"

struct ISkinScrollBar : ISkinable {};

// The skinned vertical scroll bar of a list box (its `scroll` child element). The window is a
// stock scroll bar that keeps range and position; everything is drawn here, and presses, drags
// and the repeat timer become WM_VSCROLL messages for the owner.
class CSkinScrollBar : public CSkinBase<CSkinScrollBar, ISkinScrollBar>, public CSkinControlWindow {
public:
    CSkinScrollBar();
    ~CSkinScrollBar() override;

    // element: the `scroll` element; a scroll bar has no profile.
    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;

    // Creates the window over the bar's rectangle as a child of parent.
    HWND CreateBarWindow(HWND parent);
    void SetOwner(HWND owner) { m_owner = owner; }
    HWND Owner() const { return m_owner; }

    ScrollBarImages Images() const;
    int PressedPart() const { return m_pressed; }

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void FreeImages();
    ScrollState ReadState() const;
    void Send(int code, int position = 0);
    void OnPaint();
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp();
    void OnTimer();
    void InvalidatePart(const ScrollRect& rect);

    enum { kRepeatTimer = 1000, kRepeatMs = 100 };

    HBITMAP m_upN = nullptr, m_upH = nullptr, m_upP = nullptr;
    HBITMAP m_downN = nullptr, m_downH = nullptr, m_downP = nullptr;
    HBITMAP m_track = nullptr, m_thumb = nullptr;
    TexturePieces m_pieces; // texture mode: the eight images are its pieces
    int m_pressed = spNone;
    int m_dragOffset = -1;
    int m_dragTop = -1;
    HWND m_owner = nullptr;
    int m_lastX = -1;
    int m_lastY = -1;
    bool m_timerRunning = false;
};
