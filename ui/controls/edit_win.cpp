#include "ui/controls/edit_win.h"

#include "ui/controls/control_images_win.h"
#include "ui/images/font_list_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_types.h"

#include "foundation/xml_query.h"

#include <tinyxml2.h>

CSkinEdit::CSkinEdit()
{
    m_type = sctEdit;
}

CSkinEdit::~CSkinEdit()
{
    DeleteBitmap(m_texture);
}

bool CSkinEdit::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    ReadCommon(element);
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    if (LoadSkinImage(element, "texture", m_texture, false)) {
        SIZE size = BitmapSize(m_texture);
        SetSize(size.cx, size.cy);
    } else {
        int width = 0;
        int height = 0;
        if (!ReadControlSize(element, profile, width, height))
            return false;
        SetSize(width, height);
    }
    uint32_t color = 0;
    if (SkinQueryColor(element, profile, "bgColor", color))
        m_bgColor = color;
    if (SkinQueryColor(element, profile, "fontColor", color))
        m_textColor = color;
    // A font the skin names but that cannot be made leaves the system's.
    m_fonts.Clear();
    if ((element->Attribute("fontName") != nullptr ||
         (profile != nullptr && profile->Attribute("fontName") != nullptr)) &&
        !LoadFontList(element, profile, m_fonts.Fonts(), nullptr, nullptr))
        m_fonts.Clear();
    return true;
}

bool CSkinEdit::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& result)
{
    if (message == WM_CREATE) {
        result = DefWindowProc(message, wParam, lParam);
        if (result != -1 && m_fonts.Current() != nullptr)
            ::SendMessageW(hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(m_fonts.Current()), FALSE);
        return true;
    }
    if (message == WM_ERASEBKGND) {
        result = 1;
        return true;
    }
    if (message == kReflectedBase + WM_CTLCOLOREDIT) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, m_textColor);
        ::SetBkMode(dc, OPAQUE);
        ::SetBkColor(dc, m_bgColor);
        result = reinterpret_cast<LRESULT>(::GetStockObject(DC_BRUSH));
        return true;
    }
    if (message >= kReflectedBase && IsReflectableNotification(message - kReflectedBase)) {
        result = DefaultReflectionHandler(message, wParam, lParam);
        return true;
    }
    return false;
}
