/*
 * Keeps the rectangle, visibility and window region common to pages and controls, and owns the
 * region: replacing it or destroying the object frees it.
 */
#include "ui/skin/skinable_win.h"

CSkinCommon::~CSkinCommon()
{
    SetRegion(nullptr);
}

void CSkinCommon::ReadCommon(const tinyxml2::XMLElement* element)
{
    SkinCommonAttributes common = ReadSkinCommonAttributes(element);
    m_rect = {common.x, common.y, common.x + common.width, common.y + common.height};
    m_func = common.func;
    m_visible = common.visible;
}

void CSkinCommon::SetRegion(HRGN region)
{
    // Setting the same handle again must not delete it.
    if (m_region != nullptr && m_region != region)
        ::DeleteObject(m_region);
    m_region = region;
}

void CSkinCommon::SetSize(int width, int height)
{
    m_rect.right = m_rect.left + width;
    m_rect.bottom = m_rect.top + height;
}
