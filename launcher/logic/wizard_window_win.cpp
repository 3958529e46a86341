/*
 * Creates a plain top-level window and turns its messages into CLogic calls. The class starts with
 * DefWindowProcW; Create stores the object in the window's user data and only then installs
 * WindowProc, which looks it up there for each message. Controller messages, timers and the close
 * button go to m_logic, the rest to Windows. Destroy cuts that link first, so the CLogic must stay
 * valid until then.
 */
#include "launcher/logic/wizard_window_win.h"

#include "launcher/logic/logic.h"

const wchar_t kWizardWindowClass[] = L"KelvashLauncherWizard";

namespace {

const UINT kFirstControllerMessage = WM_USER + 1300;
const UINT kLastControllerMessage = WM_USER + 1800;

bool RegisterWizardClass(HINSTANCE instance)
{
    WNDCLASSEXW cls = {};
    // A class name can be registered only once per module, so a later Create reuses the existing
    // registration.
    if (GetClassInfoExW(instance, kWizardWindowClass, &cls))
        return true;
    cls.cbSize = sizeof(cls);
    // Messages sent during CreateWindowExW get default handling, since no object is attached to
    // the window yet.
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = instance;
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = kWizardWindowClass;
    return RegisterClassExW(&cls) != 0;
}

} // namespace

CWizardWindow::~CWizardWindow()
{
    Destroy();
}

bool CWizardWindow::Create(const std::wstring& title)
{
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!RegisterWizardClass(instance))
        return false;
    m_window =
        CreateWindowExW(0, kWizardWindowClass, title.c_str(),
                        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, CW_USEDEFAULT,
                        CW_USEDEFAULT, 560, 400, nullptr, nullptr, instance, nullptr);
    if (!m_window)
        return false;
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC,
                      reinterpret_cast<LONG_PTR>(&CWizardWindow::WindowProc));
    return true;
}

void CWizardWindow::Destroy()
{
    if (m_window) {
        // DestroyWindow sends messages before it returns. With the user data at zero they go to
        // DefWindowProcW and the controller is not called in the middle of the teardown.
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
        m_window = nullptr;
    }
}

void CWizardWindow::Show(bool show)
{
    if (m_window) {
        ShowWindow(m_window, show ? SW_SHOWDEFAULT : SW_HIDE);
        UpdateWindow(m_window);
    }
}

bool CWizardWindow::IsShown() const
{
    return m_window && IsWindowVisible(m_window);
}

void CWizardWindow::SetTitle(const std::wstring& title)
{
    if (m_window)
        SetWindowTextW(m_window, title.c_str());
}

LRESULT CALLBACK CWizardWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CWizardWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
        // Both ends belong to the range: WM_USER + 1800 reaches the controller, WM_USER + 1801
        // does not.
        if ((message >= kFirstControllerMessage && message <= kLastControllerMessage) ||
            message == WM_COPYDATA) {
            // Exceptions never cross the window procedure.
            try {
                self->m_logic.OnUserMessage(message, wParam, lParam);
            } catch (...) {
                self->m_logic.Log(L"OnUserMessage: exception caught");
            }
            return 0;
        }
        if (message == WM_TIMER) {
            try {
                self->m_logic.OnTimer(wParam);
            } catch (...) {
                self->m_logic.Log(L"OnTimer: exception caught");
            }
            return 0;
        }
        if (message == WM_CLOSE) {
            // Returning 0 afterwards keeps DefWindowProcW from destroying the window; it lives on
            // until Destroy.
            self->m_logic.Finish();
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
