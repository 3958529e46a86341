#include "ui/controls/check_box_win.h"

#include "ui/controls/control_geometry.h"
#include "ui/controls/control_images_win.h"

#include "foundation/text_convert_win.h"
#include "foundation/xml_query.h"

#include <tinyxml2.h>

bool CSkinCheckBox::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    if (!LoadFonts(element, profile))
        return false;
    SkinQueryBool(element, profile, "checked", m_checked);
    ReadText(element, profile, false);

    HBITMAP texture = nullptr;
    if (!LoadControlImage(element, profile, "texture", texture, true))
        return false;
    SIZE textureSize = BitmapSize(texture);
    m_textureWidth = textureSize.cx;
    m_textureHeight = textureSize.cy;
    SliceAndDelete(texture, m_pieces);

    int width = 0;
    int height = 0;
    if (!ReadControlSize(element, profile, width, height))
        return false;
    m_buttonWidth = width;
    m_buttonHeight = height;
    FitToText();
    return true;
}

void CSkinCheckBox::DrawState(int index, HDC dc, const RECT& rect, bool noContent)
{
    int piece = CheckBoxPiece(index, m_checked);
    HBITMAP box = m_pieces[static_cast<size_t>(piece)];
    SIZE size = BitmapSize(box);
    RECT boxRect = rect;
    if (box != nullptr) {
        int y = rect.top + (rect.bottom - rect.top - size.cy) / 2;
        boxRect = RECT{rect.left, y, rect.left + size.cx, y + size.cy};
        DrawImage(dc, box, boxRect);
    }
    if (noContent || m_ignoreText)
        return;
    RECT textRect = {boxRect.right + 3, rect.top, rect.right - size.cx - 3, rect.bottom};
    if (box == nullptr)
        textRect.left = rect.left + 3;
    DrawContent(CheckBoxTextState(index, m_checked), dc, textRect);
}

void CSkinCheckBox::DrawContent(int state, HDC dc, const RECT& rect)
{
    RECT textRect = rect;
    ::OffsetRect(&textRect, m_textOffsetX, m_textOffsetY);
    ::SetBkMode(dc, TRANSPARENT);
    HGDIOBJ old = SelectStateFont(dc, state);
    ::DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &textRect,
                DT_SINGLELINE | DT_VCENTER);
    if (old != nullptr)
        ::SelectObject(dc, old);
}

bool CSkinCheckBox::Toggle()
{
    Invalidate();
    m_checked = !m_checked;
    return m_checked;
}

void CSkinCheckBox::SetChecked(bool checked)
{
    Invalidate();
    m_checked = checked;
}

void CSkinCheckBox::OnSetText(const wchar_t* text)
{
    m_text = text != nullptr ? text : L"";
    FitToText();
    Invalidate();
}
