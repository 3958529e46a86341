/*
 * Shows a text label with skin fonts, colours and an optional background image. The text lives in
 * m_text, not in the window's own text: Load and WM_SETTEXT fill it, and painting and WM_GETTEXT
 * read it. The case change is applied when the text is stored, so other programs read the same
 * form that is drawn.
 */
#include "ui/controls/text_win.h"

#include "ui/controls/control_images_win.h"
#include "ui/controls/text_answer_win.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/font_list_win.h"
#include "ui/skin/skin_types.h"

#include "foundation/text_convert_win.h"

#include <tinyxml2.h>

#include <algorithm>

CSkinText::CSkinText()
{
    m_type = sctText;
}

CSkinText::~CSkinText()
{
    DeleteBitmap(m_bgImage);
}

bool CSkinText::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    ReadCommon(element);
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    // Cleared first so that a second Load does not add to the old fonts. The font list is the one
    // part whose failure makes Load fail.
    m_fonts.Clear();
    int caseMode = 0;
    if (!LoadFontList(element, profile, m_fonts.Fonts(), &caseMode, nullptr))
        return false;
    m_caseMode = caseMode;

    std::string text;
    SkinQueryString(element, profile, "text", text);
    m_text = AnsiToWide(text);
    if (!m_text.empty())
        ChangeCase(m_text, m_caseMode);

    SkinQueryBool(element, profile, "transparentBg", m_transparentBg);
    SkinQueryString(element, profile, "align", m_align);
    // Goes through a local, so a colour the skin leaves out keeps the member's previous value.
    uint32_t color = 0;
    if (SkinQueryColor(element, profile, "fontColor", color))
        m_textColor = color;
    if (SkinQueryColor(element, profile, "bgColor", color))
        m_bgColor = color;
    SkinQueryPair(element, profile, "borderLR", m_borderLeft, m_borderRight);
    SkinQueryBool(element, profile, "bgClip", m_bgClip);
    SkinQueryString(element, profile, "alignVertical", m_alignVertical);
    // A background image sets the control's size; without one the size is left as it was.
    if (LoadControlImage(element, profile, "imgBg", m_bgImage, false)) {
        SIZE size = BitmapSize(m_bgImage);
        SetSize(size.cx, size.cy);
    }
    return true;
}

bool CSkinText::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_SETTEXT:
        OnSetText(reinterpret_cast<const wchar_t*>(lParam));
        result = TRUE;
        return true;
    // The text shown, as a static control gives it (screen readers, other programs).
    case WM_GETTEXTLENGTH:
        // Counts without the ending zero: a text of 4 characters answers 4, and WM_GETTEXT needs
        // room for 5 to give it whole.
        result = static_cast<LRESULT>(m_text.size());
        return true;
    case WM_GETTEXT:
        result = AnswerGetText(m_text, wParam, lParam);
        return true;
    default:
        return false;
    }
}

void CSkinText::OnSetText(const wchar_t* text)
{
    // A null pointer clears the text.
    m_text = text != nullptr ? text : L"";
    if (!m_text.empty())
        ChangeCase(m_text, m_caseMode);
    // The parent has to repaint the area, because a transparent label neither erases nor fills,
    // and the old text would remain under the new.
    InvalidateInParent(m_rect);
}

void CSkinText::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right;
    const int height = client.bottom;

    // Selected before measuring, since the text's extent depends on the font and decides the image
    // clip and the vertical centring.
    HGDIOBJ previousFont = m_fonts.SelectInto(dc);
    SIZE textSize = {0, 0};
    ::GetTextExtentPoint32W(dc, m_text.c_str(), static_cast<int>(m_text.size()), &textSize);

    if (m_bgImage != nullptr) {
        RECT limit = client;
        // Cuts the image to the text plus its borders: borders of 5 and 5 around 80 pixels of text
        // show 90 pixels of a 200 pixel image. A narrower image keeps its own width and is not
        // stretched.
        if (m_bgClip)
            limit.right = m_borderLeft + m_borderRight + textSize.cx;
        SIZE image = BitmapSize(m_bgImage);
        int blendWidth = std::min<int>(image.cx, limit.right);
        int blendHeight = std::min<int>(image.cy, limit.bottom);
        if (blendWidth > 0 && blendHeight > 0) {
            HDC memory = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(memory, m_bgImage);
            // Full constant alpha without a per-pixel alpha format, so the image covers what lies
            // behind it.
            BLENDFUNCTION opaque = {AC_SRC_OVER, 0, 255, 0};
            SkinAlphaBlend(dc, 0, 0, blendWidth, blendHeight, memory, 0, 0, blendWidth, blendHeight,
                           opaque);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
        }
    }

    if (m_transparentBg)
        ::SetBkMode(dc, TRANSPARENT);
    else
        ::SetBkColor(dc, m_bgColor);

    // This is the reference point for the text alignment: the left edge, the middle or the right
    // edge of the text. In a width of 200, centred text gets 100 and right-aligned text 200.
    int x = m_borderLeft;
    UINT align = TA_LEFT;
    if (m_align == "center") {
        x = width / 2;
        align = TA_CENTER;
    } else if (m_align == "right") {
        x = width;
        align = TA_RIGHT;
    }
    int y = 0;
    // With a height of 30 and text 16 high, y is 14 / 2 - 1 = 6. Text taller than the control gets
    // a negative y and is clipped.
    if (m_alignVertical == "center")
        y = (height - textSize.cy) / 2 - 1;

    ::SetTextAlign(dc, align);
    ::SetTextColor(dc, m_textColor);
    // Both modes clip to the client area; only the opaque one fills it with the background colour.
    UINT options = m_transparentBg ? ETO_CLIPPED : ETO_CLIPPED | ETO_OPAQUE;
    ::ExtTextOutW(dc, x, y, options, &client, m_text.c_str(), static_cast<UINT>(m_text.size()),
                  nullptr);
    if (previousFont != nullptr)
        ::SelectObject(dc, previousFont);
    ::EndPaint(m_hWnd, &paint);
}
