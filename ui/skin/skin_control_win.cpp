/*
 * Creates a control's child window with the class and style found for its type code, and passes
 * redraw requests on to the parent window.
 */
#include "ui/skin/skin_control_win.h"

#include "ui/skin/skin_types.h"

HWND CSkinControlWindow::CreateSkinWindow(HWND parent, const RECT& rect, int type, int id)
{
    SkinWindowKind kind;
    if (!SkinWindowKindOfType(type, kind))
        return nullptr;
    const wchar_t* className = reinterpret_cast<const wchar_t*>(kind.className);
    return Create(className, parent, rect, L"", AdjustCreateStyle(kind.style), 0,
                  static_cast<UINT_PTR>(static_cast<UINT>(id)));
}

void CSkinControlWindow::InvalidateInParent(const RECT& rect, BOOL erase)
{
    // The parent is what gets invalidated, so rect must be in the parent's client coordinates, not
    // the control's.
    HWND parent = m_hWnd != nullptr ? ::GetParent(m_hWnd) : nullptr;
    if (parent != nullptr)
        ::InvalidateRect(parent, &rect, erase);
}
