/*
 * Connects window handles with C++ objects and routes their messages to the objects' handlers.
 * Create leaves the object in t_creating, the first message to reach the procedure attaches it to
 * the new window through a window property, and later messages find it there. Handlers run inside
 * ProcessCatching, so their exceptions are stored and rethrown by Create or by the code that sent
 * or pumped the message. WM_NCDESTROY cuts the link and gives the object its final call. The
 * functions at the end send a child's notifications back to the child.
 */
#include "ui/window/window_win.h"

#include "ui/window/pending_exception_win.h"

#include <map>
#include <string>

namespace {

const wchar_t kObjectProperty[] = L"Launcher.WindowObject";
const wchar_t kPlainClassName[] = L"Launcher.Window";

// The object whose window is being created on this thread. It is needed because messages arrive
// before the creation call returns the handle.
thread_local CWindowImplRoot* t_creating = nullptr;

// Classes registered by this layer: the registered atom and the procedure of the class it
// extends (DefWindowProcW for the plain class).
struct RegisteredClass {
    ATOM atom = 0;
    WNDPROC baseProc = nullptr;
};

// Keyed by the upper-case name of the base class, with an empty key for the plain class.
std::map<std::wstring, RegisteredClass>& ClassesByBaseName()
{
    static std::map<std::wstring, RegisteredClass> classes;
    return classes;
}

// Finds the base procedure for a window that has no object to ask for it.
WNDPROC BaseProcOfAtom(ATOM atom)
{
    for (const auto& entry : ClassesByBaseName()) {
        if (entry.second.atom == atom)
            return entry.second.baseProc;
    }
    return ::DefWindowProcW;
}

// Window class names ignore case, so "Edit" and "EDIT" must give the same key. Only the letters a
// to z are changed.
std::wstring UpperCase(const wchar_t* text)
{
    std::wstring result(text);
    for (wchar_t& c : result) {
        if (c >= L'a' && c <= L'z')
            c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return result;
}

// The value a window procedure returns for a message whose handler threw: creation messages
// fail the creation, everything else gets 0.
LRESULT FailureResult(UINT message)
{
    if (message == WM_NCCREATE)
        return FALSE;
    if (message == WM_CREATE)
        return -1;
    return 0;
}

// For these messages the dialog manager takes the dialog procedure's return value itself as the
// result, not the value in DWLP_MSGRESULT.
bool IsDialogDirectResult(UINT message)
{
    switch (message) {
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CWindowImplRoot::ProcessCatching(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT failureResult, LRESULT& result)
{
    try {
        return ProcessWindowMessage(hWnd, message, wParam, lParam, result);
    } catch (...) {
        // A handler that threw counts as having handled the message, so no default procedure runs
        // after it.
        StorePendingException(std::current_exception());
        result = failureResult;
        return true;
    }
}

void CWindowImplRoot::FinishDestroyed(HWND hWnd)
{
    // Detaching first sets m_hWnd to null, so a destructor run from OnFinalMessage does not
    // destroy the window a second time.
    Detach();
    // The object may delete itself here: nothing of it is touched afterwards.
    CatchIntoPending(0, [&] {
        OnFinalMessage(hWnd);
        return 0;
    });
}

// ---- CWindowImplRoot

CWindowImplRoot::~CWindowImplRoot()
{
    // A window that outlives its object must no longer reach it.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd) && FromHandle(m_hWnd) == this) {
        // Detach clears m_hWnd, so the handle is kept here. Detaching before the destruction keeps
        // its messages from calling virtual methods of an object already being destroyed.
        HWND hWnd = m_hWnd;
        Detach();
        ::DestroyWindow(hWnd);
    }
    // Otherwise the next new window would attach itself to an object that is gone.
    if (t_creating == this)
        t_creating = nullptr;
}

CWindowImplRoot* CWindowImplRoot::FromHandle(HWND hWnd)
{
    if (hWnd == nullptr)
        return nullptr;
    return static_cast<CWindowImplRoot*>(::GetPropW(hWnd, kObjectProperty));
}

void CWindowImplRoot::Attach(HWND hWnd)
{
    m_hWnd = hWnd;
    ::SetPropW(hWnd, kObjectProperty, this);
}

void CWindowImplRoot::Detach()
{
    if (m_hWnd != nullptr)
        ::RemovePropW(m_hWnd, kObjectProperty);
    m_hWnd = nullptr;
}

void CWindowImplRoot::SetCreating(CWindowImplRoot* object)
{
    t_creating = object;
}

CWindowImplRoot* CWindowImplRoot::TakeCreating()
{
    CWindowImplRoot* object = t_creating;
    // Taken only once: a child window created while the first message is handled must not attach
    // to the same object.
    t_creating = nullptr;
    return object;
}

// ---- CWindowImpl

HWND CWindowImpl::Create(const wchar_t* baseClass, HWND parent, const RECT& rect,
                         const wchar_t* text, DWORD style, DWORD exStyle, UINT_PTR id)
{
    std::wstring key = baseClass != nullptr ? UpperCase(baseClass) : std::wstring();
    // A base class "Button" gives the key "BUTTON" and the class name "Launcher.BUTTON".
    std::wstring className = baseClass != nullptr ? L"Launcher." + key : kPlainClassName;
    auto& classes = ClassesByBaseName();
    auto found = classes.find(key);
    if (found == classes.end()) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof(wc);
        if (baseClass != nullptr) {
            // Starting from the base class's own data keeps its style and extra window bytes,
            // which its procedure relies on.
            if (!::GetClassInfoExW(nullptr, baseClass, &wc))
                return nullptr;
        } else {
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = ::DefWindowProcW;
            wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        }
        RegisteredClass registered;
        // Saved before WindowProc takes its place below; unhandled messages go on to it.
        registered.baseProc = wc.lpfnWndProc;
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = className.c_str();
        wc.lpszMenuName = nullptr;
        registered.atom = ::RegisterClassExW(&wc);
        if (registered.atom == 0)
            return nullptr;
        found = classes.emplace(key, registered).first;
    }
    // Must be set before the window is created, since Dispatch already uses it for the messages
    // sent during the creation.
    m_superWindowProc = found->second.baseProc;

    SetCreating(this);
    HWND hWnd =
        ::CreateWindowExW(exStyle, MAKEINTATOM(found->second.atom), text, style, rect.left,
                          rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                          reinterpret_cast<HMENU>(id), ::GetModuleHandleW(nullptr), nullptr);
    // Still set when the creation failed before any message arrived.
    if (t_creating == this)
        t_creating = nullptr;
    // A handler threw during the creation. The half-made window is destroyed first, then the
    // caller gets the exception instead of a handle.
    if (HasPendingException()) {
        if (hWnd != nullptr && ::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
        RethrowPendingException();
    }
    return hWnd;
}

BOOL CWindowImpl::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

LRESULT CWindowImpl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ::CallWindowProcW(m_superWindowProc, m_hWnd, message, wParam, lParam);
}

LRESULT CWindowImpl::DefaultReflectionHandler(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A reflected message carries its number plus kReflectedBase. Taking the base off gives the
    // original message its system default: kReflectedBase + WM_CTLCOLOREDIT is handled as
    // WM_CTLCOLOREDIT.
    if (message >= kReflectedBase && IsReflectableNotification(message - kReflectedBase))
        return ::DefWindowProcW(m_hWnd, message - kReflectedBase, wParam, lParam);
    return ::DefWindowProcW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWindowImpl::WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowImplRoot* root = FromHandle(hWnd);
    if (root == nullptr) {
        root = TakeCreating();
        if (root == nullptr) {
            // No object is attached or waiting, as after Detach: the window goes on working with
            // the procedure of its base class.
            WNDPROC baseProc = BaseProcOfAtom(static_cast<ATOM>(::GetClassWord(hWnd, GCW_ATOM)));
            return ::CallWindowProcW(baseProc, hWnd, message, wParam, lParam);
        }
        root->Attach(hWnd);
    }
    return static_cast<CWindowImpl*>(root)->Dispatch(hWnd, message, wParam, lParam);
}

LRESULT CWindowImpl::Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!ProcessCatching(hWnd, message, wParam, lParam, FailureResult(message), result))
        result = ::CallWindowProcW(m_superWindowProc, hWnd, message, wParam, lParam);
    // The last message of a window. The base procedure has had it by now, and afterwards only the
    // local result is used, as the object may have deleted itself.
    if (message == WM_NCDESTROY)
        FinishDestroyed(hWnd);
    return result;
}

// ---- CDialogImpl

HWND CDialogImpl::Create(HINSTANCE instance, UINT templateId, HWND parent, LPARAM param)
{
    SetCreating(this);
    HWND hWnd =
        ::CreateDialogParamW(instance, MAKEINTRESOURCEW(templateId), parent, DialogProc, param);
    if (t_creating == this)
        t_creating = nullptr;
    if (HasPendingException()) {
        if (hWnd != nullptr && ::IsWindow(hWnd))
            ::DestroyWindow(hWnd);
        else if (m_hWnd != nullptr && ::IsWindow(m_hWnd))
            ::DestroyWindow(m_hWnd);
        RethrowPendingException();
    }
    return hWnd;
}

BOOL CDialogImpl::DestroyWindow()
{
    if (m_hWnd == nullptr)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

INT_PTR CALLBACK CDialogImpl::DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowImplRoot* root = FromHandle(hWnd);
    if (root == nullptr) {
        root = TakeCreating();
        // FALSE leaves the message to the dialog manager's default handling.
        if (root == nullptr)
            return FALSE;
        root->Attach(hWnd);
    }
    return static_cast<CDialogImpl*>(root)->Dispatch(hWnd, message, wParam, lParam);
}

INT_PTR CDialogImpl::Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    const bool handled = ProcessCatching(hWnd, message, wParam, lParam, 0, result);
    // Comes before the result is passed on, because the window and perhaps the object end here.
    if (message == WM_NCDESTROY) {
        FinishDestroyed(hWnd);
        return FALSE;
    }
    if (!handled)
        return FALSE;
    // Other results travel through DWLP_MSGRESULT, and TRUE tells the dialog manager to use them.
    if (IsDialogDirectResult(message))
        return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

// ---- Reflection

bool IsReflectableNotification(UINT message)
{
    // A message added here also needs a case in NotificationSource; without one its source is null
    // and it is not reflected.
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_PARENTNOTIFY:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_COMPAREITEM:
    case WM_DELETEITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

HWND NotificationSource(HWND parent, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Null for menu and accelerator commands, which come from no control and so are not
        // reflected.
        return reinterpret_cast<HWND>(lParam);
    case WM_NOTIFY:
        return lParam != 0 ? reinterpret_cast<const NMHDR*>(lParam)->hwndFrom : nullptr;
    case WM_PARENTNOTIFY:
        if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
            return reinterpret_cast<HWND>(lParam);
        return ::GetDlgItem(parent, HIWORD(wParam));
    case WM_DRAWITEM:
        // A zero wParam means that a menu sent the message, so there is no child window.
        return wParam != 0 && lParam != 0
                   ? reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem
                   : nullptr;
    case WM_MEASUREITEM:
        // This structure holds no window handle, so the control is looked up by its id.
        return wParam != 0 && lParam != 0
                   ? ::GetDlgItem(parent, reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID)
                   : nullptr;
    case WM_COMPAREITEM:
        return wParam != 0 && lParam != 0
                   ? reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem
                   : nullptr;
    case WM_DELETEITEM:
        return wParam != 0 && lParam != 0
                   ? reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem
                   : nullptr;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // For the scroll messages this is null when the window's own scroll bar sent them.
        return reinterpret_cast<HWND>(lParam);
    default:
        return nullptr;
    }
}

bool ReflectNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (!IsReflectableNotification(message))
        return false;
    HWND child = NotificationSource(parent, message, wParam, lParam);
    // result stays untouched when nothing was reflected, so the caller can go on with its own
    // handling.
    if (child == nullptr || !::IsWindow(child))
        return false;
    result = ::SendMessageW(child, kReflectedBase + message, wParam, lParam);
    return true;
}
