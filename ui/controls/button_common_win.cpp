/*
 * Loads and runs owner-drawn buttons whose look comes from skin XML. Loading fills the fonts, the
 * text and either a sliced texture or separate state images, and derives the size and the hit
 * region from them. A reflected WM_DRAWITEM reaches OnDrawItem, which for a sliced texture picks a
 * state index and calls DrawState; that paints the background and then lets the virtual
 * DrawContent add text or a picture. The mouse and focus handlers change the shared m_hover and
 * m_pressed flags and ask for a repaint, so the next draw shows the new state.
 */
#include "ui/controls/button_common_win.h"

#include "ui/controls/control_geometry.h"
#include "ui/controls/control_images_win.h"
#include "ui/controls/text_answer_win.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/alpha_region_win.h"
#include "ui/images/font_list_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_types.h"

#include "foundation/text_convert_win.h"
#include "foundation/xml_query.h"

#include <tinyxml2.h>

#include <algorithm>

namespace {

PixelRect ToPixelRect(const RECT& rect)
{
    return PixelRect{rect.left, rect.top, rect.right, rect.bottom};
}

RECT ToRect(const PixelRect& rect)
{
    return RECT{rect.left, rect.top, rect.right, rect.bottom};
}

} // namespace

CSkinButtonTextCommon::CSkinButtonTextCommon()
{
    m_type = sctButton;
}

CSkinButtonTextCommon::~CSkinButtonTextCommon()
{
    DeleteBitmap(m_imgN);
    DeleteBitmap(m_imgH);
    DeleteBitmap(m_imgP);
    DeleteBitmap(m_imgD);
}

// ---- Loading

bool CSkinButtonTextCommon::Load(const tinyxml2::XMLElement* element,
                                 const tinyxml2::XMLElement* profiles)
{
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    // The order matters: ReadText needs the case mode that comes with the fonts, and FitToText
    // needs the fonts, the text and the texture width.
    if (!LoadFonts(element, profile))
        return false;
    SkinQueryBool(element, profile, "ignoreText", m_ignoreText);
    ReadText(element, profile, true);
    // A failed image load is not an error here. If it leaves no region, the button switches to
    // text only and takes its size from the text.
    LoadTextures(element, profile);
    if (m_region == nullptr) {
        m_textOnly = true;
        FitToText();
    }
    return true;
}

void CSkinButtonTextCommon::ReadText(const tinyxml2::XMLElement* element,
                                     const tinyxml2::XMLElement* profile, bool changeCase)
{
    std::string text;
    SkinQueryString(element, profile, "text", text);
    m_text = AnsiToWide(text);
    if (changeCase && !m_text.empty())
        ChangeCase(m_text, m_caseMode);
}

bool CSkinButtonTextCommon::LoadStateFont(const tinyxml2::XMLElement* element,
                                          const tinyxml2::XMLElement* profile, const char* name,
                                          CFontSet& fonts, COLORREF& color, int* caseMode)
{
    // The element is tried before the profile, and a font list that fails to load moves the search
    // on to the next owner. Clearing first keeps fonts from two attempts from mixing.
    for (const tinyxml2::XMLElement* owner : {element, profile}) {
        const tinyxml2::XMLElement* child =
            owner != nullptr ? owner->FirstChildElement(name) : nullptr;
        if (child == nullptr)
            continue;
        fonts.Clear();
        if (LoadFontList(child, nullptr, fonts.Fonts(), caseMode, nullptr)) {
            uint32_t value = 0;
            // Without a fontColor attribute the colour keeps the value it had before the call.
            if (XmlQueryColor(child, "fontColor", value))
                color = value;
            return true;
        }
    }
    return false;
}

bool CSkinButtonTextCommon::LoadFonts(const tinyxml2::XMLElement* element,
                                      const tinyxml2::XMLElement* profile)
{
    ReadCommon(element);
    // The disabled font is required unless a profile can stand in.
    if (!LoadStateFont(element, profile, "fontD", m_fontsD, m_colorD, &m_caseMode) &&
        profile == nullptr)
        return false;
    if (!LoadStateFont(element, profile, "fontH", m_fontsH, m_colorH, nullptr) &&
        profile == nullptr) {
        m_fontsH.Assign(m_fontsD);
        m_colorH = m_colorD;
    }
    if (!LoadStateFont(element, profile, "fontN", m_fontsN, m_colorN, nullptr) &&
        profile == nullptr) {
        m_fontsN.Assign(m_fontsD);
        m_colorN = m_colorD;
    }
    // Pressed comes after hover because it may copy it. Without a profile, an element with just
    // fontD and fontH shows normal text in the fontD font and pressed text in the fontH font. With
    // a profile, nothing is copied between states.
    if (!LoadStateFont(element, profile, "fontP", m_fontsP, m_colorP, nullptr) &&
        profile == nullptr) {
        m_fontsP.Assign(m_fontsH);
        m_colorP = m_colorH;
    }
    m_textOffsetX = 0;
    m_textOffsetY = -1;
    SkinQueryPair(element, profile, "offset", m_textOffsetX, m_textOffsetY);
    return true;
}

// A single "texture" strip takes precedence over the four separate images. Returns false when
// neither form gives a usable image and size.
bool CSkinButtonTextCommon::LoadTextures(const tinyxml2::XMLElement* element,
                                         const tinyxml2::XMLElement* profile)
{
    HBITMAP texture = nullptr;
    if (LoadControlImage(element, profile, "texture", texture, true)) {
        // Measured before slicing, because SliceAndDelete uses up the bitmap handle.
        SIZE textureSize = BitmapSize(texture);
        m_textureWidth = textureSize.cx;
        m_textureHeight = textureSize.cy;
        SliceAndDelete(texture, m_pieces);

        int width = 0;
        int height = 0;
        if (!ReadControlSize(element, profile, width, height)) {
            // With no size in the XML, a four-piece strip can take the size of its first piece.
            // Other piece counts, such as a 36-piece grid, give no whole-button size, so loading
            // stops.
            if (m_pieces.Count() != 4)
                return false;
            SIZE first = BitmapSize(m_pieces[0]);
            width = first.cx;
            height = first.cy;
        }
        m_buttonWidth = width;
        m_buttonHeight = height;
        SetSize(width, height);

        // The hit region: the fully opaque pixels of the normal state.
        HBITMAP canvas = CreateSkinBitmap(width, height);
        if (canvas != nullptr) {
            HDC memory = ::CreateCompatibleDC(nullptr);
            // The canvas is blackened first so that pixels no piece covers stay out of the opaque
            // region.
            HGDIOBJ old = ::SelectObject(memory, canvas);
            ::PatBlt(memory, 0, 0, width, height, BLACKNESS);
            RECT all = {0, 0, width, height};
            // Index 0 is the start of the normal state in both layouts. Content is left out so
            // that text does not add to the hit region, and the flush after it finishes pending
            // GDI work before the pixels are read.
            DrawState(0, memory, all, true);
            ::GdiFlush();
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
            HRGN region = nullptr;
            if (AlphaToRegion(canvas, 255, region))
                SetRegion(region);
            ::DeleteObject(canvas);
        }
        return true;
    }

    LoadControlImage(element, profile, "imgN", m_imgN, true);
    LoadControlImage(element, profile, "imgP", m_imgP, true);
    LoadControlImage(element, profile, "imgH", m_imgH, true);
    LoadControlImage(element, profile, "imgD", m_imgD, true);
    // The normal image is the one that must exist, since both region and size come from it.
    if (m_imgN == nullptr)
        return false;
    HRGN region = nullptr;
    if (AlphaToRegion(m_imgN, 255, region))
        SetRegion(region);
    SizeToBitmap(m_imgN);
    return true;
}

bool CSkinButtonTextCommon::FitToText()
{
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    int width = 0;
    // Each state's font is measured and the widest result kept, so the button need not change
    // width when its state changes. The old font is put back before the next one is selected.
    for (CFontSet* fonts : {&m_fontsN, &m_fontsP, &m_fontsH, &m_fontsD}) {
        HGDIOBJ old = fonts->SelectInto(memory);
        SIZE extent = {0, 0};
        ::GetTextExtentPoint32W(memory, m_text.c_str(), static_cast<int>(m_text.size()), &extent);
        if (old != nullptr)
            ::SelectObject(memory, old);
        width = std::max(width,
                         FitToTextWidth(extent.cx, m_textureWidth, m_textOffsetX, m_buttonWidth));
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    int height = m_buttonHeight;
    SetSize(width, height);
    // A text-only button has no opaque pixels to trace, so its whole rectangle becomes the hit
    // region.
    SetRegion(::CreateRectRgn(0, 0, width, height));
    return true;
}

void CSkinButtonTextCommon::SizeToBitmap(HBITMAP bitmap)
{
    SIZE size = BitmapSize(bitmap);
    SetSize(size.cx, size.cy);
}

// ---- Drawing

void CSkinButtonTextCommon::DrawImage(HDC dc, HBITMAP bitmap, const RECT& rect)
{
    // Text-only buttons skip images even when a bitmap is loaded.
    if (m_textOnly || bitmap == nullptr)
        return;
    SIZE size = BitmapSize(bitmap);
    BlendSkinBitmap(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, bitmap,
                    0, 0, size.cx, size.cy, m_alpha);
}

void CSkinButtonTextCommon::DrawState(int index, HDC dc, const RECT& rect, bool noContent)
{
    size_t count = m_pieces.Count();
    // In a 36-piece strip, index is the first of nine consecutive pieces, not a state number:
    // index 18 draws pieces 18 to 26.
    if (count == 36) {
        // The first and last of the nine pieces set the corner sizes, from which the other cells
        // of the grid follow.
        SIZE topLeft = BitmapSize(m_pieces[static_cast<size_t>(index)]);
        SIZE bottomRight = BitmapSize(m_pieces[static_cast<size_t>(index) + 8]);
        PixelRect cells[9];
        NineGridRects(ToPixelRect(rect), topLeft.cx, topLeft.cy, bottomRight.cx, bottomRight.cy,
                      cells);
        for (int i = 0; i < 9; ++i)
            DrawImage(dc, m_pieces[static_cast<size_t>(index + i)], ToRect(cells[i]));
    } else if (count == 4) {
        DrawImage(dc, m_pieces[static_cast<size_t>(index)], rect);
    }
    // DrawContent expects a state number. A four-piece index already is one, while a grid index
    // must be divided first.
    if (!noContent)
        DrawContent(count == kPiecesOneStateEach ? index : index / kPiecesPerGridState, dc, rect);
}

// Sets the text colour and returns the font that was selected before, which the caller must put
// back. An unknown state gets the normal font and leaves the colour alone.
HGDIOBJ CSkinButtonTextCommon::SelectStateFont(HDC dc, int state)
{
    switch (state) {
    case bvsNormal:
        ::SetTextColor(dc, m_colorN);
        return m_fontsN.SelectInto(dc);
    case bvsHover:
        ::SetTextColor(dc, m_colorH);
        return m_fontsH.SelectInto(dc);
    case bvsPressed:
        ::SetTextColor(dc, m_colorP);
        return m_fontsP.SelectInto(dc);
    case bvsDisabled:
        ::SetTextColor(dc, m_colorD);
        return m_fontsD.SelectInto(dc);
    default:
        return m_fontsN.SelectInto(dc);
    }
}

LRESULT CSkinButtonTextCommon::OnDrawItem(const DRAWITEMSTRUCT* draw)
{
    if (draw == nullptr)
        return TRUE;
    POINT cursor;
    // During a press, the pushed look must follow the cursor in and out of the button. When the
    // two disagree, the state is corrected and this pass paints nothing, since itemState still
    // describes the old state.
    if (m_pressed && ::GetCapture() == m_hWnd && ::GetCursorPos(&cursor)) {
        bool inside = ::WindowFromPoint(cursor) == m_hWnd;
        bool pushed = (::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        if (pushed != inside) {
            ::SendMessageW(m_hWnd, BM_SETSTATE, inside ? TRUE : FALSE, 0);
            return -1;
        }
    }
    bool selected = (draw->itemState & ODS_SELECTED) != 0;
    if (!m_pieces.Empty()) {
        DrawState(ButtonStateIndex(m_enabled, selected, m_hover, m_pieces.Count()), draw->hDC,
                  draw->rcItem, false);
        return TRUE;
    }
    HBRUSH white = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    if (selected) {
        if (m_imgP != nullptr)
            DrawImage(draw->hDC, m_imgP, draw->rcItem);
        else
            ::FillRect(draw->hDC, &draw->rcItem, white);
    } else if (m_imgN == nullptr) {
        ::FillRect(draw->hDC, &draw->rcItem, white);
    } else {
        // The hover image is optional and falls back to the normal one.
        DrawImage(draw->hDC, m_hover && m_imgH != nullptr ? m_imgH : m_imgN, draw->rcItem);
    }
    return TRUE;
}

// ---- Behaviour

void CSkinButtonTextCommon::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    // Cleared here because OnMouseLeave does nothing while the button is disabled.
    m_hover = false;
    Invalidate();
}

void CSkinButtonTextCommon::OnLButtonDown(bool& handled)
{
    // The handled flag arrives as true, so a disabled button swallows the click. An enabled one
    // sets it to false below, which lets the standard button procedure process the press too.
    if (!m_enabled)
        return;
    if (m_hover) {
        // Leave tracking is cancelled for the length of the press, when OnMouseMove follows the
        // captured mouse instead. The first move after release starts tracking again.
        TRACKMOUSEEVENT track = {sizeof(track), TME_CANCEL | TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&track))
            m_hover = false;
    }
    m_pressed = true;
    handled = false;
    Invalidate();
}

void CSkinButtonTextCommon::OnLButtonUp(bool& handled)
{
    if (!m_enabled)
        return;
    // Cleared before the standard button procedure sees the release, so draws it causes skip the
    // cursor check in OnDrawItem.
    m_pressed = false;
    handled = false;
    Invalidate();
}

void CSkinButtonTextCommon::OnMouseMove(LPARAM lParam)
{
    if (m_pressed && ::GetCapture() == m_hWnd) {
        // While captured, the mouse can be left of or above the client area. The cast to short
        // keeps such values negative: 0xFFFB becomes -5 instead of 65531.
        POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ::ClientToScreen(m_hWnd, &point);
        bool inside = ::WindowFromPoint(point) == m_hWnd;
        bool pushed = (::SendMessageW(m_hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        // The state is sent just when it differs, so moves within the button cause no repaint.
        if (pushed != inside) {
            ::SendMessageW(m_hWnd, BM_SETSTATE, inside ? TRUE : FALSE, 0);
            Invalidate();
        }
    } else if (!m_hover) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, m_hWnd, 0};
        // A leave request is used up by one WM_MOUSELEAVE, so it is made anew on each entry. Hover
        // is set only if the request succeeds, as otherwise no leave message would come to clear
        // it.
        if (::TrackMouseEvent(&track)) {
            m_hover = true;
            Invalidate();
        }
    }
}

void CSkinButtonTextCommon::OnMouseLeave()
{
    if (!m_enabled)
        return;
    m_hover = false;
    Invalidate();
}

void CSkinButtonTextCommon::OnKillFocus()
{
    // Losing focus in mid-press ends the press, so later moves are no longer treated as part of
    // it.
    if (::GetCapture() == m_hWnd) {
        ::ReleaseCapture();
        m_pressed = false;
    }
    Invalidate();
}

void CSkinButtonTextCommon::OnSetFocus()
{
    Invalidate();
}

LRESULT CSkinButtonTextCommon::OnNcHitTest(LPARAM lParam)
{
    // Screen coordinates can be negative on a monitor left of or above the primary one, hence the
    // signed casts.
    POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ScreenToClient(m_hWnd, &point);
    if (m_region != nullptr && ::PtInRegion(m_region, point.x, point.y))
        return HTCLIENT;
    // Points outside the region, or all points when there is none, pass through to the window
    // beneath in the same thread, so see-through corners do not take clicks.
    return HTTRANSPARENT;
}

void CSkinButtonTextCommon::OnSetText(const wchar_t* text)
{
    // Null counts as empty text. Other text gets the same case change as text loaded from the XML.
    m_text = text != nullptr ? text : L"";
    if (!m_text.empty())
        ChangeCase(m_text, m_caseMode);
    if (m_region == nullptr) {
        m_textOnly = true;
        FitToText();
    }
    Invalidate();
}

// Returning true makes result the final answer; false passes the message on for default handling,
// even if a handler here has already acted on it.
bool CSkinButtonTextCommon::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam,
                                                 LPARAM lParam, LRESULT& result)
{
    bool handled = true;
    result = 0;
    switch (message) {
    case kReflectedBase + WM_DRAWITEM:
        result = OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return true;
    case WM_LBUTTONDOWN:
        OnLButtonDown(handled);
        return handled;
    case WM_LBUTTONUP:
        OnLButtonUp(handled);
        return handled;
    case WM_MOUSEMOVE:
        OnMouseMove(lParam);
        // Tracking is only observed here, so the standard button procedure still gets the move.
        return false;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        return true;
    case WM_KILLFOCUS:
        OnKillFocus();
        return false;
    case WM_SETFOCUS:
        if (!m_handlesFocusAndText)
            return false;
        OnSetFocus();
        return true;
    case WM_ERASEBKGND:
        // Claiming the erase is done prevents a background fill before each draw, which would
        // flicker.
        result = 1;
        return true;
    case WM_NCHITTEST:
        result = OnNcHitTest(lParam);
        return true;
    case WM_SETTEXT:
        if (!m_handlesFocusAndText)
            return false;
        OnSetText(reinterpret_cast<const wchar_t*>(lParam));
        result = 0;
        return true;
    // The text a text button shows, as a button gives it.
    case WM_GETTEXTLENGTH:
        if (!m_handlesFocusAndText)
            return false;
        // Counts wide characters without the terminating null.
        result = static_cast<LRESULT>(m_text.size());
        return true;
    case WM_GETTEXT:
        if (!m_handlesFocusAndText)
            return false;
        result = AnswerGetText(m_text, wParam, lParam);
        return true;
    default:
        // The range check comes first because the subtraction is unsigned and would wrap for
        // smaller message numbers.
        if (message >= kReflectedBase && IsReflectableNotification(message - kReflectedBase)) {
            result = DefaultReflectionHandler(message, wParam, lParam);
            return true;
        }
        return false;
    }
}

// ---- CSkinButton

CSkinButton::CSkinButton()
{
    // The label is a picture here, so focus and window text messages go to default handling.
    m_handlesFocusAndText = false;
}

bool CSkinButton::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    ReadCommon(element);
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    // Images are required for this type, unlike the base class, which can fall back to text. Fonts
    // are not loaded at all.
    if (!LoadTextures(element, profile))
        return false;
    HBITMAP text = nullptr;
    // "text" names an image strip with one piece per state, and it may be absent.
    if (LoadControlImage(element, profile, "text", text, true))
        SliceAndDelete(text, m_textPieces);
    return true;
}

void CSkinButton::DrawContent(int state, HDC dc, const RECT& rect)
{
    // A negative state must be stopped before the cast to size_t, which would turn it into a huge
    // index.
    if (m_ignoreText || state < 0)
        return;
    HBITMAP piece = m_textPieces[static_cast<size_t>(state)];
    if (piece == nullptr)
        return;
    SIZE size = BitmapSize(piece);
    // Centres the piece at its own size: 40 pixels in a 100-pixel button start at 30. A 120-pixel
    // piece starts at -10 and sticks out evenly on both sides.
    int x = rect.left + (rect.right - rect.left - size.cx) / 2;
    int y = rect.top + (rect.bottom - rect.top - size.cy) / 2;
    RECT target = {x, y, x + size.cx, y + size.cy};
    DrawImage(dc, piece, target);
}

// ---- CSkinButtonText

void CSkinButtonText::DrawContent(int state, HDC dc, const RECT& rect)
{
    if (m_ignoreText)
        return;
    ::SetBkMode(dc, TRANSPARENT);
    // The offset moves a copy of the rectangle, so the centred text shifts without changing the
    // caller's area.
    RECT textRect = rect;
    ::OffsetRect(&textRect, m_textOffsetX, m_textOffsetY);
    HGDIOBJ old = SelectStateFont(dc, state);
    ::DrawTextW(dc, m_text.c_str(), static_cast<int>(m_text.size()), &textRect,
                DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    // Restoring the old font keeps the button's own font from staying selected in a DC that
    // belongs to the caller.
    if (old != nullptr)
        ::SelectObject(dc, old);
}
