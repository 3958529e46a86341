#pragma once

#include "ui/skin/skinable_win.h"
#include "ui/window/window_win.h"

// The window part of every skinned control: a superclass of the system control its type names
// (skin_types.h), created by the page builder after the control loaded.
class CSkinControlWindow : public CWindowImpl {
public:
    HWND* SkinWindowHandle() { return &m_hWnd; }

    // Creates the control's window over rect, with the class and style of its type code, empty
    // text and the given id, as a child of parent. Null when the type has no window or the
    // creation failed.
    HWND CreateSkinWindow(HWND parent, const RECT& rect, int type, int id);

    // InvalidateRect of the parent over rect with erase, so the page background is drawn under
    // the control before the control draws itself.
    void InvalidateInParent(const RECT& rect, BOOL erase = TRUE);

protected:
    // The style the window is created with; a class may add what it needs at creation.
    virtual DWORD AdjustCreateStyle(DWORD style) { return style; }
};
