/*
 * Shows one blended image and can load it again from the same skin element. Load keeps the element
 * and profile pointers without copying the XML, so the document must stay alive as long as Reload
 * may be called; before the first Load, Reload does nothing.
 */
#include "ui/controls/sprite_win.h"

#include "ui/controls/control_images_win.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_types.h"

CSkinSprite::CSkinSprite()
{
    m_type = sctSprite;
}

CSkinSprite::~CSkinSprite()
{
    DeleteBitmap(m_image);
}

bool CSkinSprite::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    m_element = element;
    m_profiles = profiles;
    ReadCommon(element);
    SIZE size = {0, 0};
    if (!LoadSizedImage(element, "img", m_image, true, size))
        return false;
    SetSize(size.cx, size.cy);
    return true;
}

void CSkinSprite::Reload()
{
    if (m_element == nullptr)
        return;
    // Keep the window where the controller put it; only the picture changes.
    RECT rect = m_rect;
    // Load reads the common attributes again, so the visible state is saved here and put back
    // afterwards.
    bool visible = m_visible;
    Load(m_element, m_profiles);
    m_rect.left = rect.left;
    m_rect.top = rect.top;
    // Taken from the image held now, so a picture of another size resizes the control.
    SIZE size = BitmapSize(m_image);
    SetSize(size.cx, size.cy);
    m_visible = visible;
    if (m_hWnd != nullptr)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CSkinSprite::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       LRESULT& result)
{
    return PaintImageControl(
        m_hWnd, message, true, [this](HDC dc) { Draw(dc); }, result);
}

void CSkinSprite::Draw(HDC dc)
{
    if (m_image != nullptr)
        BlendSkinBitmap(dc, 0, 0, m_image);
}
