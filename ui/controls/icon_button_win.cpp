#include "ui/controls/icon_button_win.h"

#include "ui/controls/control_geometry.h"
#include "ui/controls/control_images_win.h"

#include <tinyxml2.h>

bool CSkinIconButtonText::Load(const tinyxml2::XMLElement* element,
                               const tinyxml2::XMLElement* profiles)
{
    if (!CSkinButtonTextCommon::Load(element, profiles))
        return false;
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    HBITMAP icons = nullptr;
    if (LoadControlImage(element, profile, "textureIcon", icons, true))
        SliceAndDelete(icons, m_iconPieces);
    SkinQueryInt(element, profile, "iconBorder", m_iconBorder);
    m_textAlign = IconButtonAlignment(SkinAttribute(element, profile, "textAlign"));
    m_iconAlign = IconButtonAlignment(SkinAttribute(element, profile, "iconAlign"));
    return true;
}

void CSkinIconButtonText::DrawContent(int state, HDC dc, const RECT& rect)
{
    ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = nullptr;
    SIZE text = {0, 0};
    if (!m_ignoreText) {
        old = SelectStateFont(dc, state);
        ::GetTextExtentPoint32W(dc, m_text.c_str(), static_cast<int>(m_text.size()), &text);
    }
    HBITMAP icon = state >= 0 ? m_iconPieces[static_cast<size_t>(state)] : nullptr;
    SIZE iconSize = BitmapSize(icon);

    IconButtonLayoutInput in;
    in.rect = PixelRect{rect.left, rect.top, rect.right, rect.bottom};
    in.iconWidth = iconSize.cx;
    in.iconHeight = iconSize.cy;
    in.textWidth = text.cx;
    in.textAlign = m_textAlign;
    in.iconAlign = m_iconAlign;
    in.iconBorder = m_iconBorder;
    in.offsetX = m_textOffsetX;
    in.offsetY = m_textOffsetY;
    in.pressed = state == bvsPressed;
    IconButtonLayout layout = LayOutIconButton(in);

    if (icon != nullptr) {
        RECT iconRect = {layout.icon.left, layout.icon.top, layout.icon.right, layout.icon.bottom};
        DrawImage(dc, icon, iconRect);
    }
    if (!m_ignoreText) {
        RECT textRect = {layout.text.left, layout.text.top, layout.text.right, layout.text.bottom};
        ::DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &textRect,
                    DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        if (old != nullptr)
            ::SelectObject(dc, old);
    }
}
