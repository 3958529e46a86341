/*
 * Paints a drop-down list itself: the closed field on WM_PAINT, the open list's rows through
 * reflected owner-draw messages, and a frame around the list window after each field paint. Load
 * fills the fonts, colours, offsets and image pieces that painting uses, and SetItem tells what is
 * shown for each item text. Mouse messages mostly just update the hover and pressed state, request
 * a repaint and are left unhandled so that default processing continues. A window procedure shared
 * by the process reports the list's showing and hiding to the combo box pressed last.
 */
#include "ui/controls/skin_combo_box_win.h"

#include "ui/controls/control_images_win.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/font_list_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_description.h"
#include "ui/skin/skin_types.h"

#include <tinyxml2.h>

#include <vector>

namespace {

const UINT kReflectedDrawItem = kReflectedBase + WM_DRAWITEM;
const UINT kReflectedMeasureItem = kReflectedBase + WM_MEASUREITEM;

// One drop list per process can be hooked: its previous procedure and the combo box that was
// pressed last, which hears of every show and hide of the list.
WNDPROC g_dropListPreviousProc = nullptr;
HWND g_lastPressedComboBox = nullptr;

// Tries the element first and the profile second. The whole bitmap is needed only for cutting and
// is deleted here in either outcome, while the pieces are the caller's. Old pieces are freed only
// once a new image has loaded, so a missing image leaves them in place.
bool LoadSlicedImage(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                     const char* attribute, TexturePieces& pieces)
{
    HBITMAP image = nullptr;
    if (!LoadSkinImage(element, attribute, image, true) &&
        (profile == nullptr || !LoadSkinImage(profile, attribute, image, true))) {
        if (image != nullptr)
            ::DeleteObject(image);
        return false;
    }
    pieces.Free();
    const bool sliced = SliceTextureBitmap(image, pieces);
    ::DeleteObject(image);
    return sliced;
}

void DrawPieceAt(HDC dc, HBITMAP piece, int x, int y)
{
    BlendSkinBitmap(dc, x, y, piece, 255);
}

} // namespace

CSkinComboBox::CSkinComboBox()
{
    m_type = sctComboBox;
}

CSkinComboBox::~CSkinComboBox()
{
    if (g_lastPressedComboBox != nullptr && g_lastPressedComboBox == m_hWnd)
        g_lastPressedComboBox = nullptr;
}

// Each slot takes the element's own font child if it loads, otherwise the profile's. Without a
// profile, one font that does not load fails the whole call; with a profile, a slot found in
// neither place is left empty and the loop goes on.
bool CSkinComboBox::LoadFonts(const tinyxml2::XMLElement* element,
                              const tinyxml2::XMLElement* profile)
{
    struct Slot {
        const char* name;
        CFontSet* fonts;
        COLORREF* colour;
    };
    const Slot slots[] = {
        {"fontD", &m_disabledFonts, &m_disabledColor},
        {"fontH", &m_hoverFonts, &m_hoverColor},
        {"fontN", &m_normalFonts, &m_normalColor},
        {"fontP", &m_pressedFonts, &m_pressedColor},
    };
    for (const Slot& slot : slots) {
        slot.fonts->Clear();
        const tinyxml2::XMLElement* own = element->FirstChildElement(slot.name);
        const tinyxml2::XMLElement* used = own;
        if (own == nullptr || !LoadFontList(own, nullptr, slot.fonts->Fonts(), nullptr, nullptr)) {
            // The failed attempt may have added some fonts already, and these must not mix with
            // the profile's.
            slot.fonts->Clear();
            if (profile == nullptr)
                return false;
            used = profile->FirstChildElement(slot.name);
            if (used == nullptr ||
                !LoadFontList(used, nullptr, slot.fonts->Fonts(), nullptr, nullptr)) {
                slot.fonts->Clear();
                continue;
            }
        }
        uint32_t colour = 0;
        // The colour is read from the same child the fonts came from, and keeps its earlier value
        // if that child names none.
        if (SkinQueryColor(used, nullptr, "fontColor", colour))
            *slot.colour = colour;
    }
    return true;
}

// Offsets, border colour and images are optional and keep what they had when absent. Besides a
// null element, only the fonts can make the load fail.
bool CSkinComboBox::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    if (element == nullptr)
        return false;
    ReadCommon(element);
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    int x = 0, y = 0;
    if (SkinQueryPair(element, profile, "textOffset", x, y))
        m_textOffset = {x, y};
    if (SkinQueryPair(element, profile, "iconOffsetItem", x, y))
        m_itemIconOffset = {x, y};
    if (SkinQueryPair(element, profile, "iconOffsetMain", x, y))
        m_fieldIconOffset = {x, y};
    uint32_t colour = 0;
    if (SkinQueryColor(element, profile, "borderColor", colour))
        m_borderColor = colour;
    if (!LoadFonts(element, profile))
        return false;
    LoadSlicedImage(element, profile, "textureIconItem", m_itemIcons);
    LoadSlicedImage(element, profile, "textureIconMain", m_fieldIcons);
    LoadSlicedImage(element, profile, "texture", m_pieces);
    // A starting value: Measure later sets the bottom from the height of the field image, so that
    // repaint requests cover the field alone.
    m_paintRect = m_rect;
    return true;
}

// Replaces an existing entry for the same text. The key must equal the text held by the control
// exactly, because painting looks it up with the text it reads back. No repaint is requested here.
void CSkinComboBox::SetItem(const std::wstring& itemText, const ComboItem& item)
{
    m_items[itemText] = item;
}

void CSkinComboBox::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    // Cleared by hand because WM_MOUSELEAVE does not touch the flag while the control is disabled,
    // and a hover left over from before would come back on enabling.
    m_hover = false;
    if (m_hWnd != nullptr)
        ::SendMessageW(m_hWnd, CB_SHOWDROPDOWN, FALSE, 0);
    Invalidate();
}

// The control does no erasing of its own, as WM_ERASEBKGND is answered with 1, so the repaint is
// requested through the parent with erasing on.
void CSkinComboBox::Invalidate()
{
    InvalidateInParent(m_paintRect, TRUE);
}

// The whole bitmap is fitted to the target, so a row wider than its piece gets a stretched piece.
// A null or unreadable bitmap draws nothing.
void CSkinComboBox::DrawImage(HDC dc, HBITMAP bitmap, const RECT& target)
{
    int width = 0, height = 0;
    if (bitmap == nullptr || !GetBitmapSize(bitmap, width, height))
        return;
    BlendSkinBitmap(dc, target.left, target.top, target.right - target.left,
                    target.bottom - target.top, bitmap, 0, 0, width, height, m_alpha);
}

LRESULT CALLBACK CSkinComboBox::DropListProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_SHOWWINDOW comes for showing and hiding alike, so opening the list posts the close-up
    // code too. The message is posted, not sent, so the combo box handles it after the list has
    // dealt with its own; it then repaints with the field state back at 0.
    if (message == WM_SHOWWINDOW && g_lastPressedComboBox != nullptr)
        ::PostMessageW(g_lastPressedComboBox, WM_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), 0);
    return ::CallWindowProcW(g_dropListPreviousProc, hWnd, message, wParam, lParam);
}

bool CSkinComboBox::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        result = DefWindowProc(message, wParam, lParam);
        // The style is changed only after default creation has succeeded; -1 means that the window
        // is refused.
        if (result != -1) {
            const LONG_PTR style = ::GetWindowLongPtrW(hWnd, GWL_STYLE);
            ::SetWindowLongPtrW(hWnd, GWL_STYLE, style & static_cast<LONG_PTR>(0xFF7EFFFD));
        }
        return true;
    case WM_PAINT:
        OnPaint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_KILLFOCUS:
        // Losing the focus in the middle of a press ends the press, since the matching button-up
        // may go elsewhere once the capture is released.
        if (::GetCapture() == hWnd) {
            ::ReleaseCapture();
            m_pressed = false;
            m_fieldState = 0;
        }
        Invalidate();
        return false;
    case WM_MOUSEMOVE:
        if (!m_enabled) {
            result = 0;
            return true;
        }
        // During a press the field is held in state 2 and no hover begins; hover is looked at only
        // when there is no press with capture.
        if (m_pressed && ::GetCapture() == hWnd) {
            if (m_fieldState != 2) {
                m_fieldState = 2;
                Invalidate();
            }
        } else if (!m_hover) {
            // One request brings one WM_MOUSELEAVE, so it is renewed for each new hover. If it
            // fails, the flag stays off, because no message would come to clear it.
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hWnd, 0};
            if (::TrackMouseEvent(&track)) {
                m_hover = true;
                Invalidate();
            }
        }
        return false;
    case WM_LBUTTONDOWN:
        if (!m_enabled) {
            result = 0;
            return true;
        }
        if (m_hover) {
            // The pending leave request is withdrawn and the hover ended here. A later move
            // without a press asks for tracking again.
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE | TME_CANCEL, hWnd, 0};
            ::TrackMouseEvent(&track);
            m_hover = false;
        }
        m_pressed = true;
        m_fieldState = 2;
        g_lastPressedComboBox = hWnd;
        Invalidate();
        return false;
    case WM_LBUTTONUP:
        if (!m_enabled) {
            result = 0;
            return true;
        }
        // Only the press flag is cleared; the field keeps state 2 until a close-up command, or a
        // focus loss during capture, sets it to 0.
        m_pressed = false;
        return false;
    case WM_LBUTTONDBLCLK:
        // The second click of a quick pair is swallowed, so it neither presses the field nor
        // reaches default processing.
        result = 0;
        return true;
    case WM_MOUSELEAVE:
        if (m_enabled) {
            m_hover = false;
            Invalidate();
        }
        result = 0;
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) == CBN_CLOSEUP) {
            Invalidate();
            // The paint requested above runs later and so already finds 0, from which OnPaint
            // picks normal or hover.
            m_fieldState = 0;
        }
        return false;
    case WM_CTLCOLORLISTBOX: {
        HWND list = reinterpret_cast<HWND>(lParam);
        // The list box asks its parent for colours before it draws, and this is where its handle
        // becomes known. The first one is kept for framing. The procedure is exchanged only if
        // none is saved yet, since there is a single place to keep the previous one.
        if (m_dropList == nullptr && list != nullptr && list != hWnd) {
            m_dropList = list;
            if (g_dropListPreviousProc == nullptr)
                g_dropListPreviousProc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
                    list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DropListProc)));
        }
        return false;
    }
    default:
        break;
    }
    if (message == kReflectedDrawItem) {
        const DRAWITEMSTRUCT* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (draw != nullptr)
            DrawItem(*draw);
        result = 1;
        return true;
    }
    if (message == kReflectedMeasureItem) {
        MEASUREITEMSTRUCT* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure != nullptr)
            Measure(*measure);
        result = DefaultReflectionHandler(message, wParam, lParam);
        return true;
    }
    return false;
}

void CSkinComboBox::Measure(MEASUREITEMSTRUCT& measure)
{
    if (measure.CtlType != ODT_COMBOBOX || m_pieces.Empty())
        return;
    // Item -1 stands for the field. An image 28 pixels high gives an item height of 22 and a paint
    // rectangle of the full 28; images of 6 or less give 0. Rows of the list take the height of
    // piece 4 if it exists.
    if (measure.itemID == static_cast<UINT>(-1)) {
        const int height = BitmapSize(m_pieces[0]).cy;
        measure.itemHeight = static_cast<UINT>(height > 6 ? height - 6 : 0);
        m_paintRect.bottom = m_paintRect.top + height;
    } else if (m_pieces.Count() > 4) {
        measure.itemHeight = static_cast<UINT>(BitmapSize(m_pieces[4]).cy);
    }
}

// An enabled field is written with the pressed font and colour and a disabled one with the normal
// set; the hover and disabled sets are used by the list rows in DrawItem.
void CSkinComboBox::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc == nullptr)
        return;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Only the pressed state is taken over from the message handlers; normal and hover are decided
    // here from the flag.
    if (m_fieldState != 2)
        m_fieldState = m_hover ? 1 : 0;
    const int fieldWidth = BitmapSize(m_pieces[0]).cx;
    const int fieldHeight = BitmapSize(m_pieces[0]).cy;
    if (!m_pieces.Empty()) {
        const HBITMAP piece = m_pieces[static_cast<size_t>(m_enabled ? m_fieldState : 3)];
        const RECT field = {0, 0, fieldWidth, fieldHeight};
        DrawImage(dc, piece, field);
    }
    const int length = ::GetWindowTextLengthW(m_hWnd);
    // One element more than the length holds the closing zero, so an empty text still gives a
    // valid buffer. The text is only the key for m_items and is not drawn.
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1, L'\0');
    ::GetWindowTextW(m_hWnd, text.data(), length + 1);
    ::SetTextColor(dc, m_enabled ? m_pressedColor : m_normalColor);
    ::SetBkMode(dc, TRANSPARENT);
    (m_enabled ? m_pressedFonts : m_normalFonts).Select(dc, -1);
    // The offset moves the left and top edges but not the right and bottom, so it also shifts the
    // vertical centre: an offset of 4 in a field 28 high centres the text at 16, not 14.
    RECT textRect = {m_textOffset.x, m_textOffset.y, fieldWidth, fieldHeight};
    const auto found = m_items.find(std::wstring(text.data()));
    if (found != m_items.end()) {
        const int icon = found->second.icon;
        // An index outside the loaded pieces, -1 included, draws no icon, and the text is still
        // drawn.
        if (icon >= 0 && static_cast<size_t>(icon) < m_fieldIcons.Count())
            DrawPieceAt(dc, m_fieldIcons[static_cast<size_t>(icon)],
                        client.left + m_fieldIconOffset.x, client.top + m_fieldIconOffset.y);
        ::DrawTextW(dc, found->second.text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER);
    }
    FrameDropList();
    ::EndPaint(m_hWnd, &paint);
}

void CSkinComboBox::FrameDropList()
{
    // The handle was stored at an earlier colour request and the window may be gone by now, so it
    // is tested each time.
    if (m_dropList == nullptr || !::IsWindow(m_dropList))
        return;
    // The border lies outside the client area, which only a device context for the whole window
    // can reach.
    HDC dc = ::GetWindowDC(m_dropList);
    if (dc == nullptr)
        return;
    const int saved = ::SaveDC(dc);
    RECT window, client;
    ::GetWindowRect(m_dropList, &window);
    ::GetClientRect(m_dropList, &client);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    // Half the difference between window and client size is taken as the border: a window 200 wide
    // with a client of 196 gives strips of 2 pixels on each side.
    const int fx = (width - client.right) / 2;
    const int fy = (height - client.bottom) / 2;
    HBRUSH brush = ::CreateSolidBrush(m_borderColor);
    const RECT strips[] = {
        {0, 0, fx, height},
        {width - fx, 0, width, height},
        {0, 0, width, fy},
        {0, height - fy, width, height},
    };
    for (const RECT& strip : strips)
        ::FillRect(dc, &strip, brush);
    ::DeleteObject(brush);
    ::RestoreDC(dc, saved);
    ::ReleaseDC(m_dropList, dc);
}

void CSkinComboBox::DrawItem(const DRAWITEMSTRUCT& draw)
{
    // The selected item inside the field belongs to OnPaint, so a request to draw it only triggers
    // a repaint.
    if ((draw.itemState & ODS_COMBOBOXEDIT) != 0) {
        Invalidate();
        return;
    }
    // Only a pure focus change highlights a row. If the action also includes a selection change or
    // a full redraw, the row is drawn with piece 4 and the plain colours, whatever its selected
    // state.
    const bool highlighted = (draw.itemAction & ODA_FOCUS) != 0 &&
                             (draw.itemAction & (ODA_SELECT | ODA_DRAWENTIRE)) == 0;
    HDC dc = draw.hDC;
    const int saved = ::SaveDC(dc);
    const HBITMAP background = m_pieces[highlighted ? 5 : 4];
    if (background != nullptr)
        DrawImage(dc, background, draw.rcItem);
    if (draw.itemID != static_cast<UINT>(-1)) {
        const LRESULT length = ::SendMessageW(m_hWnd, CB_GETLBTEXTLEN, draw.itemID, 0);
        // CB_GETLBTEXTLEN leaves out the closing zero and is negative on an error. The buffer then
        // holds a lone zero, which is looked up as an empty text.
        std::vector<wchar_t> text(length > 0 ? static_cast<size_t>(length) + 1 : 1, L'\0');
        if (length > 0)
            ::SendMessageW(m_hWnd, CB_GETLBTEXT, draw.itemID,
                           reinterpret_cast<LPARAM>(text.data()));
        ::SetTextColor(dc, highlighted ? m_hoverColor : m_disabledColor);
        ::SetBkMode(dc, TRANSPARENT);
        RECT textRect = draw.rcItem;
        textRect.left += m_textOffset.x;
        textRect.top += m_textOffset.y;
        const auto found = m_items.find(std::wstring(text.data()));
        // A row whose text has no entry shows just its background.
        if (found != m_items.end()) {
            (highlighted ? m_hoverFonts : m_disabledFonts).Select(dc, found->second.fontSlot);
            const int icon = found->second.icon;
            if (icon >= 0 && static_cast<size_t>(icon) < m_itemIcons.Count())
                DrawPieceAt(dc, m_itemIcons[static_cast<size_t>(icon)],
                            draw.rcItem.left + m_itemIconOffset.x,
                            draw.rcItem.top + m_itemIconOffset.y);
            ::DrawTextW(dc, found->second.text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER);
        }
    }
    ::RestoreDC(dc, saved);
}
