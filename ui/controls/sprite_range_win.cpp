/*
 * Blends a bar image over a background image, with the bar's x computed from the current tick and
 * the travel width that Load derives. SetTick only stores the value, so whoever advances it must
 * also invalidate the window.
 */
#include "ui/controls/sprite_range_win.h"

#include "ui/controls/control_geometry.h"
#include "ui/controls/control_images_win.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_types.h"

CSkinSpriteRange::CSkinSpriteRange()
{
    m_type = sctSpriteRange;
}

CSkinSpriteRange::~CSkinSpriteRange()
{
    DeleteBitmap(m_background);
    DeleteBitmap(m_bar);
}

bool CSkinSpriteRange::Load(const tinyxml2::XMLElement* element,
                            const tinyxml2::XMLElement* profiles)
{
    ReadCommon(element);
    SIZE background = {0, 0};
    SIZE bar = {0, 0};
    if (!LoadBackgroundAndBar(element, m_background, m_bar, background, bar))
        return false;
    // A 200 pixel background with a 50 pixel bar leaves 150 pixels of travel; a bar at least as
    // wide as its background leaves none.
    m_range = background.cx - bar.cx;
    SetSize(background.cx, background.cy);
    return true;
}

bool CSkinSpriteRange::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                            LRESULT& result)
{
    return PaintImageControl(
        m_hWnd, message, IsVisible(), [this](HDC dc) { Draw(dc); }, result);
}

void CSkinSpriteRange::Draw(HDC dc)
{
    if (m_background != nullptr)
        BlendSkinBitmap(dc, 0, 0, m_background);
    if (m_bar != nullptr)
        BlendSkinBitmap(dc, SpriteRangeX(m_tick, m_range), 0, m_bar);
}
