/*
 * Runs a skinned one-column list on top of the system list view. The system control holds the
 * items and the selection, while m_top says which line is drawn in the first row: row i shows line
 * m_top + i. Keys, wheel and bar codes are turned into a new top by the list scrolling functions,
 * followed by a repaint and, except during a thumb drag, a move of the bar. Insertions and
 * deletions refit the bar. Load has to come before window creation, because OnCreate makes the
 * bar's window from the object built there.
 */
#include "ui/controls/skin_list_box_win.h"

#include "ui/controls/list_scroll.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/font_list_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_description.h"
#include "ui/skin/skin_types.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstring>
#include <string>
#include <tinyxml2.h>
#include <vector>

namespace {

// LVS_NOSCROLL leaves scrolling to m_top, and LVS_OWNERDRAWFIXED makes the control ask for one
// common row height through WM_MEASUREITEM.
const DWORD kListStyleBits = LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED |
                             LVS_NOSCROLL | LVS_NOCOLUMNHEADER; // 0x640D

const UINT kReflectedMeasureItem = kReflectedBase + WM_MEASUREITEM;
const UINT kReflectedNotify = kReflectedBase + WM_NOTIFY;

bool IsScrollElement(const tinyxml2::XMLElement* element)
{
    return element != nullptr && std::strcmp(element->Name(), "scroll") == 0;
}

} // namespace

CSkinListBox::CSkinListBox()
{
    m_type = sctListBox;
}

CSkinListBox::~CSkinListBox()
{
    delete m_scrollBar;
    m_scrollBar = nullptr;
    if (m_highlight != nullptr)
        ::DeleteObject(m_highlight);
}

// OnCreate applies the same change to the live window, so the list ends up alike if it was created
// with another style.
DWORD CSkinListBox::AdjustCreateStyle(DWORD style)
{
    return (style & ~static_cast<DWORD>(WS_BORDER)) | kListStyleBits;
}

bool CSkinListBox::Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles)
{
    if (element == nullptr)
        return false;
    ReadCommon(element);
    const tinyxml2::XMLElement* profile = FindSkinProfile(profiles, element);
    // The image is optional, but without it the selected row looks like the others: OnPrePaint
    // uses the highlight text colour only together with the image.
    if (!LoadSkinImage(element, "imgItemH", m_highlight, false) && profile != nullptr)
        LoadSkinImage(profile, "imgItemH", m_highlight, false);
    uint32_t colour = 0;
    if (SkinQueryColor(element, profile, "fontColor", colour))
        m_textColor = colour;
    if (SkinQueryColor(element, profile, "fontColorH", colour))
        m_highlightTextColor = colour;
    std::string align;
    // An alignment other than center or right counts as left.
    if (SkinQueryString(element, profile, "align", align))
        m_align = align == "center" ? 1 : align == "right" ? 2 : 0;
    int maxChars = 0;
    m_maxCharsInLine =
        element->QueryIntAttribute("maxCharsInLine", &maxChars) == tinyxml2::XML_SUCCESS ? maxChars
                                                                                         : 0;
    m_fonts.Clear();
    int smallest = 0;
    if (!LoadFontList(element, profile, m_fonts.Fonts(), nullptr, &smallest))
        return false;
    m_lineHeight = ListLineHeight(smallest);
    return LoadScrollBar(element, profile);
}

// Only the first child element is looked at, so a scroll element further down is not found. The
// list's own one is tried first, then the profile's, reusing the object already created.
bool CSkinListBox::LoadScrollBar(const tinyxml2::XMLElement* element,
                                 const tinyxml2::XMLElement* profile)
{
    const tinyxml2::XMLElement* own = element->FirstChildElement();
    if (IsScrollElement(own)) {
        m_scrollBar = new CSkinScrollBar();
        if (m_scrollBar->Load(own, nullptr))
            return true;
    }
    const tinyxml2::XMLElement* fallback =
        profile != nullptr ? profile->FirstChildElement() : nullptr;
    if (IsScrollElement(fallback)) {
        if (m_scrollBar == nullptr)
            m_scrollBar = new CSkinScrollBar();
        return m_scrollBar->Load(fallback, nullptr);
    }
    // No scroll element at all is a success and gives a list without a bar. An own element that
    // failed to load, with no replacement in the profile, fails the list.
    return m_scrollBar == nullptr;
}

int CSkinListBox::Count() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0));
}

// Counts only the rows that fit completely, so a row cut off at the bottom is neither drawn nor
// clickable.
int CSkinListBox::PerPage() const
{
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_GETCOUNTPERPAGE, 0, 0));
}

// The row counts from the top of the window and is passed on as an item index. The two agree as
// long as the list view itself stays unscrolled, which is why m_top does not appear here. The call
// fails when there is no such item.
bool CSkinListBox::RowRect(int row, int part, RECT& rect) const
{
    rect = {};
    // LVM_GETITEMRECT reads the wanted part from this field before it overwrites the rectangle.
    rect.left = part;
    if (!::SendMessageW(m_hWnd, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&rect)))
        return false;
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    // Only the vertical extent of the answer is kept; a row spans the whole client width, however
    // wide the column is.
    rect.left = 0;
    rect.right = client.right;
    return true;
}

void CSkinListBox::InvalidateRow(int row)
{
    RECT rect;
    if (!RowRect(row, LVIR_BOUNDS, rect))
        return;
    ::MapWindowPoints(m_hWnd, ::GetParent(m_hWnd), reinterpret_cast<POINT*>(&rect), 2);
    // By now both corners are in the parent's coordinates, the same as m_rect in the other repaint
    // requests.
    InvalidateInParent(rect, TRUE);
}

// A repaint is requested only when the top really changes, while the bar is set whenever asked.
// Callers pass false when they position the bar themselves.
void CSkinListBox::SetTop(int top, bool updateScrollBar)
{
    if (top != m_top) {
        m_top = top;
        InvalidateInParent(m_rect, TRUE);
    }
    if (updateScrollBar && m_scrollBar != nullptr && m_scrollBar->m_hWnd != nullptr)
        ::SetScrollPos(m_scrollBar->m_hWnd, SB_CTL, m_top, TRUE);
}

void CSkinListBox::UpdateScrollBar()
{
    if (m_scrollBar == nullptr || m_scrollBar->m_hWnd == nullptr)
        return;
    int rangeMax = 0;
    if (!ListNeedsScrollBar(Count(), PerPage(), rangeMax)) {
        ::ShowWindow(m_scrollBar->m_hWnd, SW_HIDE);
        return;
    }
    // A list filled while its page is not shown keeps its bar hidden until the list is shown.
    if ((::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & WS_VISIBLE) != 0)
        ::ShowWindow(m_scrollBar->m_hWnd, SW_SHOW);
    ::SetScrollRange(m_scrollBar->m_hWnd, SB_CTL, 0, rangeMax, FALSE);
    // The list goes back to its first line whenever the bar is refitted, so adding a line to a
    // scrolled list also returns it to the top. The new range is set before the position, because
    // the system limits a position to the current range.
    SetTop(0, false);
    ::SetScrollPos(m_scrollBar->m_hWnd, SB_CTL, m_top, TRUE);
}

void CSkinListBox::OnCreate()
{
    // Report view shows no items without a column. It starts with width 0, and the autosize call
    // further down stretches it over the list, as it is the last column.
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH;
    column.fmt = LVCFMT_LEFT;
    column.cx = 0;
    ::SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    const LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    ::SetWindowLongPtrW(m_hWnd, GWL_STYLE,
                        (style & ~static_cast<LONG_PTR>(WS_BORDER)) |
                            static_cast<LONG_PTR>(kListStyleBits));
    ::SendMessageW(m_hWnd, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
    if (m_scrollBar == nullptr)
        return;
    // The bar is created under the list's parent, beside the list and not inside it. If that fails
    // the object is dropped, and the other methods take the null pointer to mean a list without a
    // bar.
    if (m_scrollBar->CreateBarWindow(::GetParent(m_hWnd)) == nullptr) {
        delete m_scrollBar;
        m_scrollBar = nullptr;
        return;
    }
    UpdateScrollBar();
    m_scrollBar->SetOwner(m_hWnd);
}

bool CSkinListBox::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT& result)
{
    switch (message) {
    case WM_CREATE:
        // The list view must finish its own creation before it can accept a column, so default
        // processing comes first.
        result = DefWindowProc(message, wParam, lParam);
        if (result != -1)
            OnCreate();
        return true;
    case WM_ERASEBKGND:
        result = 1;
        return true;
    case WM_SHOWWINDOW:
        // The bar goes with the list, but only when there is something to scroll.
        if (m_scrollBar != nullptr && m_scrollBar->m_hWnd != nullptr) {
            int rangeMax = 0;
            const bool show = wParam != 0 && ListNeedsScrollBar(Count(), PerPage(), rangeMax);
            ::ShowWindow(m_scrollBar->m_hWnd, show ? SW_SHOW : SW_HIDE);
        }
        return false;
    case WM_KEYDOWN: {
        // The list view handles the key first and may move its selection; then m_top follows. A
        // key that does not scroll gives -1 and leaves the top alone.
        result = DefWindowProc(message, wParam, lParam);
        const int top = ListTopAfterKey(static_cast<int>(wParam), m_top, Count(), PerPage());
        if (top >= 0)
            SetTop(top, true);
        return true;
    }
    case WM_LBUTTONDOWN:
        OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        result = 0;
        return true;
    case WM_MOUSEWHEEL:
        OnMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
        result = 0;
        return true;
    case WM_VSCROLL:
        result = OnVScroll(wParam);
        return true;
    default:
        break;
    }
    if (message == kReflectedMeasureItem) {
        MEASUREITEMSTRUCT* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure != nullptr) {
            int width = 0, height = 0;
            // With an image 24 pixels high and a proposed height of 18 the rows become 24. Without
            // an image the proposal is ignored and the line height from the fonts counts.
            const bool highlight =
                m_highlight != nullptr && GetBitmapSize(m_highlight, width, height);
            measure->itemHeight = static_cast<UINT>(ListRowHeight(
                static_cast<int>(measure->itemHeight), m_lineHeight, highlight, height));
        }
        result = DefaultReflectionHandler(message, wParam, lParam);
        return true;
    }
    if (message == kReflectedNotify)
        return OnNotify(reinterpret_cast<const NMHDR*>(lParam), result);
    return false;
}

bool CSkinListBox::OnNotify(const NMHDR* header, LRESULT& result)
{
    if (header == nullptr)
        return false;
    switch (header->code) {
    case NM_CUSTOMDRAW: {
        const NMCUSTOMDRAW* draw = reinterpret_cast<const NMCUSTOMDRAW*>(header);
        switch (draw->dwDrawStage) {
        case CDDS_PREPAINT:
        case CDDS_ITEMPREPAINT:
        case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        case CDDS_POSTPAINT:
        case CDDS_ITEMPOSTPAINT:
        case CDDS_PREERASE:
        case CDDS_POSTERASE:
        case CDDS_ITEMPREERASE:
        case CDDS_ITEMPOSTERASE:
            return HandleCustomDraw(header, result);
        default:
            return false;
        }
    }
    case LVN_INSERTITEM:
    case LVN_DELETEITEM:
    case LVN_DELETEALLITEMS:
        // The notification is still reported as unhandled, so it goes on after the bar has been
        // refitted.
        UpdateScrollBar();
        return false;
    case LVN_ITEMACTIVATE:
        result = 0;
        return true;
    default:
        return false;
    }
}

// Draws all visible rows in one go at the start of painting, because they follow m_top and not the
// scroll position the control knows.
DWORD CSkinListBox::OnPrePaint(NMCUSTOMDRAW* draw)
{
    HDC dc = draw->hdc;
    ::SetBkMode(dc, TRANSPARENT);
    const int count = Count();
    const int rows = ListRowsShown(m_top, count, PerPage());
    RECT clip;
    ::GetClipBox(dc, &clip);
    int highlightWidth = 0, highlightHeight = 0;
    const bool hasHighlight =
        m_highlight != nullptr && GetBitmapSize(m_highlight, highlightWidth, highlightHeight);
    for (int i = 0; i < rows; ++i) {
        RECT row;
        RECT overlap;
        // Rows outside the area being repainted are skipped before their state and text are
        // fetched.
        if (!RowRect(i, LVIR_LABEL, row) || !::IntersectRect(&overlap, &row, &clip))
            continue;
        const int line = m_top + i;
        const bool selected =
            (::SendMessageW(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(line), LVIS_SELECTED) &
             LVIS_SELECTED) != 0;
        std::vector<wchar_t> text(256);
        // The returned length does not tell whether the text was cut, so a full buffer is taken as
        // cut and doubled: 255 characters in a buffer of 256 lead to another try with 512. The
        // loop ends at 1048576 characters at the latest and draws what fits.
        for (;;) {
            LVITEMW item = {};
            item.iSubItem = 0;
            item.pszText = text.data();
            item.cchTextMax = static_cast<int>(text.size());
            const int length =
                static_cast<int>(::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(line),
                                                reinterpret_cast<LPARAM>(&item)));
            if (length < static_cast<int>(text.size()) - 1 || text.size() >= (1u << 20))
                break;
            text.assign(text.size() * 2, L'\0');
        }
        ::SetTextColor(dc, hasHighlight && selected ? m_highlightTextColor : m_textColor);
        if (selected && hasHighlight) {
            HDC memory = ::CreateCompatibleDC(dc);
            if (memory != nullptr) {
                HGDIOBJ old = ::SelectObject(memory, m_highlight);
                // A constant alpha of 128 out of 255 makes the image about half transparent; the
                // final 0 means that the image's own alpha channel is not used.
                BLENDFUNCTION blend = {AC_SRC_OVER, 0, 128, 0};
                SkinAlphaBlend(dc, row.left, row.top, highlightWidth, highlightHeight, memory, 0, 0,
                               highlightWidth, highlightHeight, blend);
                ::SelectObject(memory, old);
                ::DeleteDC(memory);
            }
        }
        m_fonts.Select(dc, -1);
        const UINT alignment = m_align == 1 ? DT_CENTER : m_align == 2 ? DT_RIGHT : DT_LEFT;
        ::DrawTextW(dc, text.data(), -1, &row, alignment | DT_SINGLELINE | DT_VCENTER);
    }
    // Asks for no notifications for single items, as the rows are already drawn.
    return CDRF_DODEFAULT;
}

void CSkinListBox::OnLButtonDown(int x, int y)
{
    ::SetFocus(m_hWnd);
    const int rows = ListRowsShown(m_top, Count(), PerPage());
    const POINT point = {x, y};
    for (int i = 0; i < rows; ++i) {
        RECT row;
        if (!RowRect(i, LVIR_BOUNDS, row) || !::PtInRect(&row, point))
            continue;
        const int line = m_top + i;
        const int selected = static_cast<int>(
            ::SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
        if (line == selected)
            return;
        // The old row needs a repaint only while it is on screen. Its selection need not be
        // removed, because a single-selection list drops it when the new line is selected.
        if (selected >= m_top && selected < m_top + rows)
            InvalidateRow(selected - m_top);
        InvalidateRow(i);
        LVITEMW item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(line),
                       reinterpret_cast<LPARAM>(&item));
        ::SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(line), FALSE);
        return;
    }
}

void CSkinListBox::OnMouseWheel(int delta)
{
    // This only marks the area; the paint comes later and uses the new top, so it may stand before
    // the calculation. It is done even if the top stays the same.
    InvalidateInParent(m_rect, TRUE);
    m_top = ListTopAfterWheel(delta, m_top, Count(), PerPage());
    if (m_scrollBar != nullptr && m_scrollBar->m_hWnd != nullptr)
        ::SetScrollPos(m_scrollBar->m_hWnd, SB_CTL, m_top, TRUE);
}

LRESULT CSkinListBox::OnVScroll(WPARAM wParam)
{
    const ListScrollResult r =
        ListTopAfterScroll(LOWORD(wParam), HIWORD(wParam), m_top, Count(), PerPage());
    // Codes that ListTopAfterScroll does not act on, such as the end of scrolling (8), are
    // answered with 1 and change nothing.
    if (!r.handled)
        return 1;
    if (r.changes) {
        if (r.moveBar) {
            SetTop(r.top, true);
        } else if (r.top != m_top) {
            m_top = r.top;
            InvalidateInParent(m_rect, TRUE);
        }
    }
    return 0;
}
