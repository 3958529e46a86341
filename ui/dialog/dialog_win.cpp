/*
 * Builds a window from a skin description and drives it page by page. Create hands the skin root
 * to WM_INITDIALOG, where LoadSkin makes the pages, their control windows and the shared texts.
 * ShowStep then fits the window to one page, switches the control windows and records the page in
 * m_currentStep, which painting, step text and animation read. Messages enter through
 * ProcessWindowMessage, which handles them, passes them to the installed callbacks or reflects
 * them.
 */
#include "ui/dialog/dialog_win.h"

#include "ui/controls/control_images_win.h"
#include "ui/controls/sprite_range_win.h"
#include "ui/controls/sprite_win.h"
#include "ui/controls/text_win.h"
#include "ui/images/skin_image_win.h"
#include "ui/images/skin_load_profile.h"
#include "ui/lang/lang_formats.h"
#include "ui/lang/launcher_lang_table.h"
#include "ui/skin/skin_description.h"
#include "ui/skin/skin_factory_win.h"
#include "ui/skin/skin_form_win.h"
#include "ui/skin/skin_ids.h"
#include "ui/skin/skin_types.h"

#include "foundation/text_convert_win.h"

#include <tinyxml2.h>

#include <cwchar>

namespace {

uint32_t g_animationTick = 0;

const UINT kShowFlags = SWP_NOZORDER | SWP_NOACTIVATE;

// Needs a non-null control, unlike ShowByFlag; a control that has no window yet is left alone.
void MoveToRect(ISkinable* control)
{
    HWND* window = control->GetWindow();
    if (window == nullptr || *window == nullptr)
        return;
    RECT rect;
    control->GetRect(rect);
    ::SetWindowPos(*window, nullptr, rect.left, rect.top, rect.right - rect.left,
                   rect.bottom - rect.top, kShowFlags);
}

void ShowByFlag(ISkinable* control, bool visible)
{
    HWND* window = control != nullptr ? control->GetWindow() : nullptr;
    if (window != nullptr && *window != nullptr)
        ::ShowWindow(*window, visible ? SW_SHOW : SW_HIDE);
}

// The step text's format: a translator's string used as a printf format only when it takes
// exactly the two integers it is given.
std::wstring FormatStepText(int shown, int total)
{
    // A wrong conversion such as %s would make _snwprintf read an integer as a pointer. With 2 and
    // 5, "Step %d of %d" passes as "dd" and gives "Step 2 of 5"; a rejected format gives "2/5".
    std::wstring format = GetLangString(41);
    std::string conversions;
    if (!FormatConversions(WideToUtf8(format), conversions) || conversions != "dd")
        format = L"%d/%d";
    wchar_t buffer[256] = {};
    // The limit of 255 leaves the zero-filled last element untouched, so a text that is cut off is
    // still terminated.
    int written = _snwprintf(buffer, 255, format.c_str(), shown, total);
    if (written < 0)
        buffer[255] = L'\0';
    return buffer;
}

} // namespace

CDialog::CDialog() = default;

CDialog::~CDialog()
{
    DeleteSkin();
    if (m_bigIcon != nullptr)
        ::DestroyIcon(m_bigIcon);
    if (m_smallIcon != nullptr)
        ::DestroyIcon(m_smallIcon);
}

// Clears each pointer after deleting, so a second call finds nothing to free. When LoadSkin throws
// midway, the pages already in m_pages are freed here through the destructor.
void CDialog::DeleteSkin()
{
    for (CSkinForm* page : m_pages)
        delete page;
    m_pages.clear();
    delete m_textCaption;
    m_textCaption = nullptr;
    delete m_textVersion;
    m_textVersion = nullptr;
    delete m_textStep;
    m_textStep = nullptr;
    delete m_spriteStepBg;
    m_spriteStepBg = nullptr;
}

HWND CDialog::Create(HWND parent, const tinyxml2::XMLElement* skinRoot, HINSTANCE instance)
{
    // Stored first because WM_INITDIALOG runs inside the create call and SetIcons already loads
    // from m_instance. For the same reason skinRoot must stay valid until Create returns.
    m_instance = instance;
    return CDialogImpl::Create(instance, IDD_WIZARD, parent, reinterpret_cast<LPARAM>(skinRoot));
}

// TRUE means IsDialogMessageW has processed the message, so it must not be translated or
// dispatched again.
BOOL CDialog::PreTranslateMessage(MSG* msg)
{
    return m_hWnd != nullptr && ::IsDialogMessageW(m_hWnd, msg);
}

uint32_t CDialog::AnimationTick()
{
    return g_animationTick;
}

// ---- Building

BOOL CDialog::LoadSkin(const tinyxml2::XMLElement* root)
{
    ::ShowWindow(m_hWnd, SW_HIDE);
    SetIcons();

    SkinImageCache imageCache;
    SkinLayout layout;
    int error = ReadSkinLayout(root, layout);
    // A negative value means the layout was read; zero and above are errors. The cast matters
    // because catch (int) does not match a thrown enumeration.
    if (error >= 0)
        throw static_cast<int>(error);
    CSkinForm::SetRegionSettings(layout.region);

    // One slot per step element. Zero keeps the step text hidden until SetStepNumber stores 1 or
    // more.
    m_stepNumbers.assign(layout.steps.size(), 0);
    for (const tinyxml2::XMLElement* step : layout.steps) {
        CSkinForm* page = new CSkinForm();
        if (!page->Load(step, layout.profiles)) {
            delete page;
            throw static_cast<int>(slePageFailed);
        }
        m_pages.push_back(page);
    }
    // Runs only once every page has loaded, so a failing page throws before control windows are
    // requested for any of them.
    for (CSkinForm* page : m_pages)
        page->CreateControlWindows(m_hWnd);

    const tinyxml2::XMLElement* stepBackground = layout.forms->FirstChildElement("sprite_stepbg");
    if (stepBackground != nullptr) {
        m_spriteStepBg = new CSkinSprite();
        m_spriteStepBg->CreateSkinWindow(m_hWnd, RECT{0, 0, 0, 0}, sctSprite, -1);
        m_spriteStepBg->Load(stepBackground, layout.profiles);
    }
    m_textCaption = CreateSharedText(layout.forms, layout.profiles, "text_caption");
    if (m_textCaption != nullptr) {
        std::wstring caption = Utf8ToWide(m_nameText) + L" " + GetLangString(112);
        ::SetWindowTextW(m_textCaption->m_hWnd, caption.c_str());
    }
    m_textStep = CreateSharedText(layout.forms, layout.profiles, "text_step");
    m_textVersion = CreateSharedText(layout.forms, layout.profiles, "text_version");
    if (m_textVersion != nullptr)
        ::SetWindowTextW(m_textVersion->m_hWnd, m_versionText.c_str());

    ::SetWindowTextW(m_hWnd, m_title.c_str());

    if (layout.animation.present && layout.animation.use) {
        m_animationTimer = 1;
        ::SetTimer(m_hWnd, kAnimationTimer, static_cast<UINT>(layout.animation.timerElapse),
                   nullptr);
    }

    LONG_PTR style = ::GetWindowLongPtrW(m_hWnd, GWL_STYLE);
    // Clears the bits in 0x00C00000, sets those in 0x80080000 and keeps the rest of the style.
    LONG_PTR newStyle = (style & 0xFF3FFFFF) | 0x80080000;
    if (newStyle != style)
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, newStyle);
    LONG_PTR exStyle = ::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE);
    if ((exStyle | WS_EX_TOPMOST) != exStyle) {
        ::SetWindowLongPtrW(m_hWnd, GWL_EXSTYLE, exStyle | WS_EX_TOPMOST);
        // The style bit alone does not move the window into the topmost band.
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    return TRUE;
}

// Gives null both when the skin lacks the element and when loading it fails, so shared texts are
// optional and their users must test the pointer.
CSkinText* CDialog::CreateSharedText(const tinyxml2::XMLElement* forms,
                                     const tinyxml2::XMLElement* profiles, const char* name)
{
    const tinyxml2::XMLElement* element =
        forms != nullptr ? forms->FirstChildElement(name) : nullptr;
    if (element == nullptr)
        return nullptr;
    CSkinText* text = new CSkinText();
    text->CreateSkinWindow(m_hWnd, RECT{0, 0, 0, 0}, sctText, -1);
    if (!text->Load(element, profiles)) {
        delete text;
        return nullptr;
    }
    return text;
}

void CDialog::CloseSkin()
{
    for (CSkinForm* page : m_pages)
        page->Close();
    for (ISkinable* shared : std::initializer_list<ISkinable*>{m_textCaption, m_textVersion,
                                                               m_textStep, m_spriteStepBg}) {
        if (shared != nullptr)
            shared->Close();
    }
}

// ---- Pages

CSkinForm* CDialog::FindPage(int step)
{
    // There is no early exit: the last match wins, which is also the page ShowStep ends on when
    // numbers repeat.
    CSkinForm* found = nullptr;
    for (CSkinForm* page : m_pages) {
        if (page->GetNum() == step)
            found = page;
    }
    return found;
}

// The first pass over the pages finds the match and fits the window to it; the second switches the
// control windows. For an unknown step the current page and its controls stay as they are.
bool CDialog::ShowStep(int step, int sizeVariant)
{
    for (CSkinText* shared : {m_textCaption, m_textVersion}) {
        if (shared == nullptr)
            continue;
        MoveToRect(shared);
        ShowByFlag(shared, true);
    }

    m_pageShown = false;
    CSkinForm* shown = nullptr;
    for (CSkinForm* page : m_pages) {
        if (page->GetNum() != step)
            continue;
        page->DecodePendingImages();
        page->SelectSize(sizeVariant);
        HRGN pageRegion = *page->GetRegion();
        // SetWindowRgn takes ownership of the region when it succeeds, so the window gets a copy
        // and the page keeps its own. After a failure the copy is still owned here and is deleted.
        // A null region removes the window's shape.
        HRGN windowRegion = nullptr;
        if (pageRegion != nullptr) {
            windowRegion = ::CreateRectRgn(0, 0, 0, 0);
            ::CombineRgn(windowRegion, pageRegion, nullptr, RGN_COPY);
        }
        if (::SetWindowRgn(m_hWnd, windowRegion, TRUE) == 0 && windowRegion != nullptr)
            ::DeleteObject(windowRegion);

        RECT rect;
        page->GetRect(rect);
        // During a drag, WM_WINDOWPOSCHANGING then forces the kept size on every position change,
        // so the move loop cannot bring back the previous page's size. WM_EXITSIZEMOVE ends this.
        if (m_inMoveLoop)
            m_keepSize = true;
        // Must be updated before SetWindowPos, which sends WM_WINDOWPOSCHANGING at once: with
        // m_keepSize set, stale values would replace the new size.
        m_keptWidth = rect.right - rect.left;
        m_keptHeight = rect.bottom - rect.top;
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, m_keptWidth, m_keptHeight,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (pageRegion != nullptr)
            ::InvalidateRgn(m_hWnd, pageRegion, TRUE);
        else
            ::InvalidateRect(m_hWnd, nullptr, TRUE);

        // Only the first page shown centres the window, and only after the resize above, since
        // centring uses the current size.
        if (m_currentStep == -1)
            CentreOnParent();
        m_currentStep = step;
        m_pageShown = true;
        shown = page;
    }

    // Reads m_currentStep, so it has to follow the loop that sets it.
    UpdateStepText();
    if (shown != nullptr) {
        // The controls of all pages are children of the same window, so those of the other pages
        // have to be hidden one by one.
        for (CSkinForm* page : m_pages) {
            if (page == shown)
                continue;
            for (unsigned i = 0; i < page->GetControlCount(); ++i)
                ShowByFlag(page->GetControl(i), false);
        }
        for (unsigned i = 0; i < shown->GetControlCount(); ++i) {
            ISkinable* control = shown->GetControl(i);
            ShowByFlag(control, control->IsVisible());
        }
        if (m_textCaption != nullptr)
            ::SetFocus(m_textCaption->m_hWnd);
    }

    if (shown == nullptr)
        return false;
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    // The page and its controls are drawn now, together, not piecemeal from the message loop.
    if (::IsWindowVisible(m_hWnd))
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return true;
}

void CDialog::CentreOnParent()
{
    RECT area;
    HWND parent = ::GetParent(m_hWnd);
    if (parent == nullptr || !::GetWindowRect(parent, &area))
        ::GetWindowRect(::GetDesktopWindow(), &area);
    RECT window;
    ::GetWindowRect(m_hWnd, &window);
    int width = window.right - window.left;
    int height = window.bottom - window.top;
    // With a parent spanning 100 to 1100 and a window 600 wide, x is 100 + (1000 - 600) / 2 = 300.
    // A window wider than the area starts left of it.
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CDialog::SetStepNumber(int step, int number)
{
    // Steps count from 1, so step 3 writes element 2. LoadSkin sizes the vector, so a number set
    // before that is dropped.
    if (step < 1 || static_cast<size_t>(step) > m_stepNumbers.size())
        return;
    m_stepNumbers[static_cast<size_t>(step) - 1] = number;
}

ISkinable* CDialog::FindControl(int id)
{
    HWND item = DialogItem(id);
    if (item == nullptr || !::IsWindow(item))
        return nullptr;
    for (CSkinForm* page : m_pages) {
        for (unsigned i = 0; i < page->GetControlCount(); ++i) {
            ISkinable* control = page->GetControl(i);
            HWND* window = control->GetWindow();
            if (window != nullptr && *window == item)
                return control;
        }
    }
    return nullptr;
}

HWND CDialog::DialogItem(int id) const
{
    return m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, id) : nullptr;
}

void CDialog::SetItemText(int id, const std::wstring& text)
{
    if (HWND item = DialogItem(id))
        ::SetWindowTextW(item, text.c_str());
}

void CDialog::SetIcons()
{
    // Loaded once and kept: WM_SETICON does not take ownership, so the handles stay with this
    // object until its destructor.
    if (m_bigIcon == nullptr)
        m_bigIcon = static_cast<HICON>(
            ::LoadImageW(m_instance, MAKEINTRESOURCEW(IDI_WIZARD), IMAGE_ICON, 32, 32, 0));
    if (m_smallIcon == nullptr)
        m_smallIcon = static_cast<HICON>(
            ::LoadImageW(m_instance, MAKEINTRESOURCEW(IDI_WIZARD), IMAGE_ICON, 16, 16, 0));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_bigIcon));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));
}

void CDialog::UpdateStepText()
{
    if (m_textStep == nullptr || m_currentStep < 1 ||
        m_stepNumbers.size() < static_cast<size_t>(m_currentStep))
        return;
    m_shownNumber = m_stepNumbers[static_cast<size_t>(m_currentStep) - 1];
    // A number below 1 hides the step text and its background, as does m_numberingOff.
    bool visible = m_shownNumber >= 1 && !m_numberingOff;
    if (m_spriteStepBg != nullptr) {
        ShowByFlag(m_spriteStepBg, visible);
        // Stored as well as applied, because ShowSharedControls sets the visibility from IsVisible
        // at each WM_PAINT and would otherwise bring a hidden sprite back.
        m_spriteStepBg->SetVisible(visible);
        MoveToRect(m_spriteStepBg);
    }
    std::wstring text = FormatStepText(m_shownNumber, m_totalSteps);
    ::SetWindowTextW(m_textStep->m_hWnd, text.c_str());
    ShowByFlag(m_textStep, visible);
    m_textStep->SetVisible(visible);
    MoveToRect(m_textStep);
}

void CDialog::PaintPage(CSkinForm* page, HDC dc, const RECT* paint)
{
    HBITMAP image = page != nullptr ? page->GetImage() : nullptr;
    if (image == nullptr)
        return;
    SIZE size = BitmapSize(image);
    RECT imageRect = {0, 0, size.cx, size.cy};
    RECT area = imageRect;
    if (paint != nullptr && !::IntersectRect(&area, &imageRect, paint))
        return;
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, image);
    ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory,
             area.left, area.top, SRCCOPY);
    // Draws the image's last rows again at the bottom of the current size, so a page shorter than
    // its image keeps its lower edge. With an image 600 high, a current height of 500 and down 40,
    // image rows 560 to 599 land on rows 460 to 499.
    int down = page->GetDown();
    if (down != 0) {
        int current[2];
        page->GetSize(current);
        ::BitBlt(dc, 0, current[1] - down, size.cx, down, memory, 0, size.cy - down, SRCCOPY);
    }
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
}

// ---- Messages

bool CDialog::ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                   LRESULT& result)
{
    result = 0;
    switch (message) {
    case WM_INITDIALOG:
        result = LoadSkin(reinterpret_cast<const tinyxml2::XMLElement*>(lParam));
        return true;
    case WM_PAINT:
        OnPaint();
        return true;
    case WM_ERASEBKGND:
        OnEraseBackground(reinterpret_cast<HDC>(wParam));
        result = 1;
        return true;
    case WM_COMMAND: {
        bool handled = true;
        result = OnCommand(wParam, lParam, handled);
        return handled;
    }
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return true;
    case WM_LBUTTONDOWN:
        // The whole background drags the window.
        ::ReleaseCapture();
        ::SendMessageW(m_hWnd, WM_SYSCOMMAND, 0xF012, 0);
        return true;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
        return true;
    case WM_ENTERSIZEMOVE:
        m_inMoveLoop = true;
        return true;
    case WM_EXITSIZEMOVE:
        m_keepSize = false;
        m_inMoveLoop = false;
        return true;
    case WM_WINDOWPOSCHANGING:
        if (m_keepSize && lParam != 0) {
            WINDOWPOS* position = reinterpret_cast<WINDOWPOS*>(lParam);
            position->cx = m_keptWidth;
            position->cy = m_keptHeight;
        }
        return true;
    default:
        break;
    }
    // These messages are consumed with result 0 even when no callback is installed.
    if (message == WM_COPYDATA ||
        (message >= kFirstPrivateMessage && message <= kLastPrivateMessage)) {
        if (m_messageCallback.context != nullptr && m_messageCallback.function != nullptr)
            m_messageCallback.function(m_messageCallback.context, message, wParam, lParam);
        return true;
    }
    return ReflectNotification(hWnd, message, wParam, lParam, result);
}

LRESULT CDialog::OnCommand(WPARAM wParam, LPARAM lParam, bool& handled)
{
    switch (HIWORD(wParam)) {
    case BN_CLICKED: {
        // IsDialogMessageW turns Esc into IDCANCEL with a zero high word, which equals BN_CLICKED.
        // It therefore arrives here like a click and is reported as kIdCaptionClose.
        int id = LOWORD(wParam);
        if (id == IDOK || id == IDCANCEL)
            id = kIdCaptionClose;
        if (m_notify != nullptr)
            m_notify->OnBtnClicked(id);
        return 0;
    }
    case CBN_SELCHANGE:
        if (m_notify != nullptr)
            m_notify->OnCBNSelChange(static_cast<int>(wParam));
        return 0;
    default: {
        LRESULT result = 0;
        handled = ReflectNotification(m_hWnd, WM_COMMAND, wParam, lParam, result);
        return result;
    }
    }
}

// The callback comes first for every timer, the animation timer included. Any timer message it
// does not consume advances the animation, whatever its id.
void CDialog::OnTimer(UINT_PTR timerId)
{
    if (m_timerCallback.function != nullptr &&
        m_timerCallback.function(m_timerCallback.context, timerId))
        return;
    AnimationTickStep();
}

void CDialog::AnimationTickStep()
{
    // Advanced before the page lookup, so the tick runs on even without a current page; ten such
    // calls add 80.
    g_animationTick += 8;
    CSkinForm* page = FindPage(m_currentStep);
    if (page == nullptr)
        return;
    for (unsigned i = 0; i < page->GetControlCount(); ++i) {
        ISkinable* control = page->GetControl(i);
        if (control->GetType() != sctSpriteRange || !control->IsVisible())
            continue;
        CSkinSpriteRange* range = dynamic_cast<CSkinSpriteRange*>(control);
        if (range == nullptr)
            continue;
        range->SetTick(g_animationTick);
        if (range->GetRange() > 0 && range->m_hWnd != nullptr)
            ::InvalidateRect(range->m_hWnd, nullptr, FALSE);
    }
}

void CDialog::OnPaint()
{
    // BeginPaint is needed even when there is no page to draw: it validates the update region,
    // without which WM_PAINT would keep coming.
    PAINTSTRUCT paint;
    HDC dc = ::BeginPaint(m_hWnd, &paint);
    PaintPage(FindPage(m_currentStep), dc, &paint.rcPaint);
    ShowSharedControls();
    m_pageShown = false;
    ::EndPaint(m_hWnd, &paint);
}

// The page is painted into the DC the message brings, clipped to what is to be erased, rather
// than into one of BeginPaint: a BeginPaint here would validate the window's whole update region,
// so an erase sent on its own (RedrawWindow with RDW_ERASENOW) would swallow the WM_PAINT that
// follows and the shared controls would not be shown by it.
void CDialog::OnEraseBackground(HDC dc)
{
    // An empty clip box fails the intersection in PaintPage, so nothing is drawn.
    RECT clip;
    if (dc == nullptr || ::GetClipBox(dc, &clip) == ERROR)
        return;
    PaintPage(FindPage(m_currentStep), dc, &clip);
}

void CDialog::ShowSharedControls()
{
    for (ISkinable* shared : std::initializer_list<ISkinable*>{m_textCaption, m_textStep,
                                                               m_spriteStepBg, m_textVersion}) {
        if (shared != nullptr)
            ShowByFlag(shared, shared->IsVisible());
    }
}
