/*
 * Paints a vertical scroll bar from skin images and turns mouse input into WM_VSCROLL messages.
 * Range and position stay in the underlying stock control: ReadState fetches them for painting,
 * hit tests and drags, and the geometry functions combine them with the sizes from Images, so
 * drawing and hit testing share one layout. A press stores the hit part in m_pressed, which
 * painting, dragging and the repeat timer consult until the release resets it to spNone. The bar
 * does not change its own position on a click; it notifies the owner, and SBM_ messages set the
 * new values and repaint.
 */
#include "ui/controls/skin_scroll_bar_win.h"

#include "ui/controls/control_images_win.h"
#include "ui/images/alpha_blend_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/skin/skin_types.h"

#include <windowsx.h>

namespace {

// Copies the pixels as they are, without blending, at the bitmap's own size. A null bitmap, or one
// whose size cannot be read, draws nothing, so callers need no check of their own.
void CopyOpaque(HDC target, int x, int y, HBITMAP bitmap)
{
    int width = 0, height = 0;
    if (bitmap == nullptr || !GetBitmapSize(bitmap, width, height))
        return;
    HDC memory = ::CreateCompatibleDC(target);
    if (memory == nullptr)
        return;
    // The previous bitmap goes back before the DC is deleted, so the skin image is not left
    // selected in it.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(target, x, y, width, height, memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

void FreeBitmapSlot(HBITMAP& bitmap)
{
    if (bitmap != nullptr)
        ::DeleteObject(bitmap);
    bitmap = nullptr;
}

} // namespace

CSkinScrollBar::CSkinScrollBar()
{
    m_type = sctScrollBar;
}

CSkinScrollBar::~CSkinScrollBar()
{
    if (m_hWnd != nullptr && m_timerRunning)
        ::KillTimer(m_hWnd, kRepeatTimer);
    FreeImages();
}

// A non-empty m_pieces marks texture mode; deleting the handles one by one there would free each
// bitmap twice. Either way all eight handles end up null, so a repeated call does no harm.
void CSkinScrollBar::FreeImages()
{
    if (!m_pieces.Empty()) {
        // The images are the pieces, which the list frees.
        m_upN = m_upH = m_upP = m_downN = m_downH = m_downP = m_track = m_thumb = nullptr;
        m_pieces.Free();
        return;
    }
    for (HBITMAP* bitmap :
         {&m_upN, &m_upH, &m_upP, &m_downN, &m_downH, &m_downP, &m_track, &m_thumb})
        FreeBitmapSlot(*bitmap);
}

// Tries one texture cut into pieces first and falls back to separate images. In the fallback the
// normal image of both buttons, the track and the thumb are required, while the H and P images may
// be absent.
bool CSkinScrollBar::Load(const tinyxml2::XMLElement* element,
                          const tinyxml2::XMLElement* /*profiles*/)
{
    if (element == nullptr)
        return false;
    ReadCommon(element);
    FreeImages();
    HBITMAP texture = nullptr;
    if (LoadSkinImage(element, "texture", texture, true)) {
        const bool sliced = SliceTextureBitmap(texture, m_pieces);
        ::DeleteObject(texture);
        // The pieces are taken by index in a fixed order: up N, H, P, then down N, H, P, then
        // track and thumb. Any count other than eight is refused before the indexing starts.
        if (!sliced || m_pieces.Count() != 8) {
            m_pieces.Free();
            return false;
        }
        m_upN = m_pieces[0];
        m_upH = m_pieces[1];
        m_upP = m_pieces[2];
        m_downN = m_pieces[3];
        m_downH = m_pieces[4];
        m_downP = m_pieces[5];
        m_track = m_pieces[6];
        m_thumb = m_pieces[7];
    } else {
        // A failed texture load may still have left a handle, which is released before the
        // fallback.
        if (texture != nullptr)
            ::DeleteObject(texture);
        if (!LoadSkinImage(element, "imgBtnUpN", m_upN, true))
            return false;
        LoadSkinImage(element, "imgBtnUpH", m_upH, true);
        LoadSkinImage(element, "imgBtnUpP", m_upP, true);
        if (!LoadSkinImage(element, "imgBtnDnN", m_downN, true))
            return false;
        LoadSkinImage(element, "imgBtnDnH", m_downH, true);
        LoadSkinImage(element, "imgBtnDnP", m_downP, true);
        if (!LoadSkinImage(element, "imgBg", m_track, true))
            return false;
        if (!LoadSkinImage(element, "imgThumb", m_thumb, false))
            return false;
    }
    // The size follows from the images, so it can be set only after they are loaded.
    int32_t width = 0, height = 0;
    ScrollBarSize(Images(), width, height);
    SetSize(width, height);
    return true;
}

HWND CSkinScrollBar::CreateBarWindow(HWND parent)
{
    return CreateSkinWindow(parent, m_rect, sctScrollBar, 0);
}

// Measures the N images of the buttons only, so showing a pressed picture does not shift the
// layout.
ScrollBarImages CSkinScrollBar::Images() const
{
    ScrollBarImages images;
    images.upWidth = BitmapSize(m_upN).cx;
    images.upHeight = BitmapSize(m_upN).cy;
    images.trackWidth = BitmapSize(m_track).cx;
    images.trackHeight = BitmapSize(m_track).cy;
    images.downWidth = BitmapSize(m_downN).cx;
    images.downHeight = BitmapSize(m_downN).cy;
    images.thumbWidth = BitmapSize(m_thumb).cx;
    images.thumbHeight = BitmapSize(m_thumb).cy;
    return images;
}

// Without a window, or when the query fails, the result is a default ScrollState.
ScrollState CSkinScrollBar::ReadState() const
{
    ScrollState state;
    SCROLLINFO info = {};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
    if (m_hWnd != nullptr && ::GetScrollInfo(m_hWnd, SB_CTL, &info)) {
        state.minimum = info.nMin;
        state.maximum = info.nMax;
        state.position = info.nPos;
    }
    return state;
}

// Uses the parent when no owner was set. The call is synchronous: the owner may move the position
// and invalidate the bar before it returns, so a ScrollState read earlier can be out of date
// afterwards.
void CSkinScrollBar::Send(int code, int position)
{
    HWND target = m_owner != nullptr ? m_owner : ::GetParent(m_hWnd);
    if (target == nullptr)
        return;
    // The layout is that of a stock scroll bar's message, code in the low word and position in the
    // high word: SB_THUMBTRACK (5) at position 12 gives 0x000C0005.
    const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(position));
    ::SendMessageW(target, WM_VSCROLL, wParam, reinterpret_cast<LPARAM>(m_hWnd));
}

void CSkinScrollBar::InvalidatePart(const ScrollRect& rect)
{
    RECT r = {rect.left, rect.top, rect.right, rect.bottom};
    ::InvalidateRect(m_hWnd, &r, FALSE);
}

bool CSkinScrollBar::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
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
    // Every point counts as client area, so presses arrive as the client mouse messages handled
    // below.
    case WM_NCHITTEST:
        result = HTCLIENT;
        return true;
    case WM_LBUTTONDOWN:
    // The second press of a quick pair arrives as a double click; treating it as a press keeps
    // fast clicking from losing steps.
    case WM_LBUTTONDBLCLK:
        OnLButtonDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        result = 0;
        return true;
    case WM_MOUSEMOVE:
        OnMouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        result = 0;
        return true;
    case WM_LBUTTONUP:
        OnLButtonUp();
        result = 0;
        return true;
    case WM_TIMER:
        if (wParam != kRepeatTimer)
            return false;
        OnTimer();
        result = 0;
        return true;
    // The stock bar never paints: its redraw is turned off and the skin repaints instead.
    case SBM_SETSCROLLINFO:
        result = DefWindowProc(SBM_SETSCROLLINFO, FALSE, lParam);
        if (wParam != 0)
            ::InvalidateRect(hWnd, nullptr, FALSE);
        return true;
    case SBM_SETPOS: // wParam the position, lParam the redraw flag
        result = DefWindowProc(SBM_SETPOS, wParam, FALSE);
        if (lParam != 0)
            ::InvalidateRect(hWnd, nullptr, FALSE);
        return true;
    case SBM_SETRANGEREDRAW:
        // Forwarded as the variant without redraw, so that the stock bar does not draw itself; the
        // repaint the sender asked for is done by the skin.
        result = DefWindowProc(SBM_SETRANGE, wParam, lParam);
        ::InvalidateRect(hWnd, nullptr, FALSE);
        return true;
    default:
        return false;
    }
}

void CSkinScrollBar::OnPaint()
{
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (dc == nullptr)
        return;
    const ScrollBarImages images = Images();
    const ScrollRect track = TrackRect(images);
    HBITMAP up = m_pressed == spUpButton && m_upP != nullptr ? m_upP : m_upN;
    if (up != nullptr)
        BlendSkinBitmap(dc, 0, 0, up, 255);
    CopyOpaque(dc, track.left, track.top, m_track);
    HBITMAP down = m_pressed == spDownButton && m_downP != nullptr ? m_downP : m_downN;
    CopyOpaque(dc, 0, track.bottom, down);
    // The thumb comes last because it lies on the track. While held it is drawn at m_dragTop
    // instead of the place its position gives, so it follows the mouse by pixels even when the
    // position moves in coarser steps.
    const ScrollRect thumb = ThumbRect(images, ReadState());
    if (!thumb.Empty() || m_pressed == spThumb)
        CopyOpaque(dc, thumb.left, m_pressed == spThumb ? m_dragTop : thumb.top, m_thumb);
    ::EndPaint(m_hWnd, &paint);
}

// Focus goes to the owner first, so the keyboard works on the list and not on the bar. The mouse
// capture taken at the end keeps moves and the release coming when the pointer leaves the bar.
void CSkinScrollBar::OnLButtonDown(int x, int y)
{
    if (m_owner != nullptr)
        ::SetFocus(m_owner);
    const ScrollBarImages images = Images();
    const ScrollState state = ReadState();
    // Stored before any Send, because a repaint during that call already needs the pressed part.
    m_pressed = HitPart(images, state, x, y);
    switch (m_pressed) {
    case spUpButton:
        InvalidatePart(UpButtonRect(images));
        Send(SB_LINEUP);
        break;
    case spDownButton:
        InvalidatePart(DownButtonRect(images));
        Send(SB_LINEDOWN);
        break;
    case spThumb: {
        const ScrollRect thumb = ThumbRect(images, state);
        m_dragTop = thumb.top;
        // Keeps the grabbed point under the mouse: with the thumb's top at 40 and a press at 47
        // the offset is 7, so moving to 60 asks for a top of 53.
        m_dragOffset = y - thumb.top;
        break;
    }
    case spTrackAbove:
        Send(SB_PAGEUP);
        break;
    case spTrackBelow:
        Send(SB_PAGEDOWN);
        break;
    default:
        break;
    }
    // The first step was sent above; the timer then repeats it every 100 ms from the last mouse
    // place. A held thumb reacts to movement only and needs no timer.
    if (m_pressed != spThumb) {
        if (m_timerRunning)
            ::KillTimer(m_hWnd, kRepeatTimer);
        m_lastX = x;
        m_lastY = y;
        m_timerRunning = ::SetTimer(m_hWnd, kRepeatTimer, kRepeatMs, nullptr) != 0;
    }
    ::SetCapture(m_hWnd);
}

// The mouse place is recorded even when nothing is dragged, since OnTimer judges by it.
void CSkinScrollBar::OnMouseMove(int x, int y)
{
    m_lastX = x;
    m_lastY = y;
    const ScrollBarImages images = Images();
    if (m_pressed != spThumb || !DragFollows(images, y))
        return;
    const int newTop = y - m_dragOffset;
    if (newTop == m_dragTop)
        return;
    const int clamped = DragTop(images, y, m_dragOffset);
    const ScrollState state = ReadState();
    // Old and new top are both converted to positions, and the owner hears of the move only when
    // these differ. A move of a few pixels within one position just repaints the thumb.
    const int oldPosition = PosFromY(images, state, m_dragTop);
    const int newPosition = PosFromY(images, state, clamped);
    // Updated before Send, so a repaint caused by the owner already shows the new top.
    m_dragTop = clamped;
    if (oldPosition != newPosition)
        Send(SB_THUMBTRACK, newPosition);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Ends a press in the order of a stock bar: the final position for a thumb drag, then
// SB_ENDSCROLL. Once m_pressed is spNone, the thumb is drawn from the control's position again.
void CSkinScrollBar::OnLButtonUp()
{
    if (m_pressed == spThumb)
        Send(SB_THUMBPOSITION, PosFromY(Images(), ReadState(), m_dragTop));
    if (m_pressed != spNone) {
        Send(SB_ENDSCROLL);
        m_pressed = spNone;
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
    }
    if (m_timerRunning) {
        m_lastX = -1;
        m_lastY = -1;
        ::KillTimer(m_hWnd, kRepeatTimer);
        m_timerRunning = false;
    }
    // Released only when held here, so another window's capture is not ended.
    if (::GetCapture() == m_hWnd)
        ::ReleaseCapture();
}

// RepeatCode decides from the held part, the current state and the last mouse place. On scNone
// nothing is sent but the timer keeps running, so repeating can resume while the button stays
// down.
void CSkinScrollBar::OnTimer()
{
    const ScrollCode code =
        RepeatCode(Images(), ReadState(), static_cast<ScrollPart>(m_pressed), m_lastX, m_lastY);
    if (code != scNone)
        Send(code);
}
