/*
 * Shows progress by blending a background image and then the left part of an equally large bar
 * image over it. Load fetches both bitmaps and resets the value to 0; SetPercent stores a new
 * value and asks for a repaint, which comes back through ProcessWindowMessage to Draw.
 */
#include "ui/controls/progress_win.h"

#include "ui/controls/control_geometry.h"
#include "ui/controls/control_images_win.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_types.h"

CSkinProgress::CSkinProgress()
{
    m_type = sctProgress;
}

CSkinProgress::~CSkinProgress()
{
    DeleteBitmap(m_background);
    DeleteBitmap(m_bar);
}

bool CSkinProgress::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    ReadCommon(element);
    SIZE background = {0, 0};
    SIZE bar = {0, 0};
    if (!LoadBackgroundAndBar(element, m_background, m_bar, background, bar))
        return false;
    m_percent = 0;
    // Draw uses the background's height for both images, so a pair of different sizes is refused.
    // The bitmaps stay in the members and are released by the destructor.
    if (background.cx != bar.cx || background.cy != bar.cy)
        return false;
    SetSize(background.cx, background.cy);
    return true;
}

void CSkinProgress::SetPercent(int percent)
{
    m_percent = percent;
    // Before the window exists the value is only stored, and the first paint picks it up.
    if (m_hWnd != nullptr)
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

bool CSkinProgress::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result)
{
    return PaintImageControl(
        m_hWnd, message, IsVisible(), [this](HDC dc) { Draw(dc); }, result);
}

void CSkinProgress::Draw(HDC dc)
{
    SIZE size = BitmapSize(m_background);
    if (m_background != nullptr)
        BlendSkinBitmap(dc, 0, 0, size.cx, size.cy, m_background, 0, 0, size.cx, size.cy);
    // Source and target get the same width, so the bar is cut off at the percentage and not
    // squeezed.
    int barWidth = ProgressBarWidth(m_percent, BitmapSize(m_bar).cx);
    if (m_bar != nullptr && barWidth > 0)
        BlendSkinBitmap(dc, 0, 0, barWidth, size.cy, m_bar, 0, 0, barWidth, size.cy);
}
