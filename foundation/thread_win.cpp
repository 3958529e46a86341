#include "foundation/thread_win.h"

#include <process.h>

namespace {

const DWORD kThreadNameException = 0x406D1388;

#pragma pack(push, 8)
struct ThreadNameInfo {
    DWORD type; // 0x1000
    LPCSTR name;
    DWORD threadId; // 0xFFFFFFFF: the calling thread
    DWORD flags;
};
#pragma pack(pop)

// The compiler has no structured exception handling, so a vectored handler swallows the
// naming exception when the debugger passes it on.
LONG CALLBACK ContinueAfterThreadName(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode == kThreadNameException)
        return EXCEPTION_CONTINUE_EXECUTION;
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

void SetCurrentThreadName(const char* name)
{
    // An unhandled naming exception ends the process when no debugger catches it.
    if (!name || !::IsDebuggerPresent())
        return;
    ThreadNameInfo info;
    info.type = 0x1000;
    info.name = name;
    info.threadId = 0xFFFFFFFF;
    info.flags = 0;
    PVOID handler = ::AddVectoredExceptionHandler(1, &ContinueAfterThreadName);
    if (!handler)
        return;
    ::RaiseException(kThreadNameException, 0, sizeof(info) / sizeof(ULONG_PTR),
                     reinterpret_cast<const ULONG_PTR*>(&info));
    ::RemoveVectoredExceptionHandler(handler);
}

// ---------------------------------------------------------------------------------------

CThread::CThread() : m_argument(this)
{
}

CThread::CThread(const std::string& name) : m_name(name), m_argument(this)
{
}

CThread::~CThread()
{
    if (m_thread) {
        ::WaitForSingleObject(m_thread, INFINITE);
        CloseThreadHandle();
    }
}

void CThread::CloseThreadHandle()
{
    if (m_thread) {
        ::CloseHandle(m_thread);
        m_thread = nullptr;
    }
}

bool CThread::Start()
{
    if (m_thread) {
        if (::WaitForSingleObject(m_thread, 0) != WAIT_OBJECT_0)
            return false;
        CloseThreadHandle(); // the body has returned: reap it and start again
    }
    if (!m_proc || !m_argument)
        return false;
    uintptr_t handle = _beginthreadex(nullptr, 0, m_proc, m_argument, CREATE_SUSPENDED, nullptr);
    if (!handle)
        return false;
    m_thread = reinterpret_cast<HANDLE>(handle);
    if (::ResumeThread(m_thread) == static_cast<DWORD>(-1)) {
        // Never resumed, it ran no code of its own and holds nothing: ending it is safe.
        ::TerminateThread(m_thread, 0);
        CloseThreadHandle();
        return false;
    }
    return true;
}

bool CThread::Stop(DWORD milliseconds)
{
    if (!m_thread)
        return true;
    // A thread is never terminated: killed inside the heap, the C runtime or a file write it
    // would leave them locked or half-written. One that did not end in time keeps running (and
    // its handle stays, so it is waited for again); at worst it ends with the process.
    if (::WaitForSingleObject(m_thread, milliseconds) == WAIT_TIMEOUT)
        return false;
    CloseThreadHandle();
    return true;
}

namespace {

std::atomic<int> g_threadsLeftRunning{0};

} // namespace

bool StopWithin(CThread& thread, DWORD milliseconds)
{
    if (thread.Stop(milliseconds))
        return true;
    ++g_threadsLeftRunning;
    return false;
}

int ThreadsLeftRunning()
{
    return g_threadsLeftRunning;
}

void EndProcessIfThreadsLeftRunning(UINT exitCode)
{
    // Not ExitProcess: its library detach steps could wait for a lock the ended thread held.
    if (g_threadsLeftRunning > 0)
        ::TerminateProcess(::GetCurrentProcess(), exitCode);
}

bool CThread::ThreadStillRuns() const
{
    return m_thread && ::WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT;
}

unsigned __stdcall CThread::ThreadProc(void* argument)
{
    if (!argument)
        return 1;
    CThread* self = static_cast<CThread*>(argument);
    if (!self->m_name.empty())
        SetCurrentThreadName(self->m_name.c_str());
    try {
        self->Run();
    } catch (...) {
        return 2; // an exception must not leave the thread body
    }
    return 0;
}

// ---------------------------------------------------------------------------------------

CWindowThread::CWindowThread()
{
    m_readyEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CWindowThread::CWindowThread(const std::string& name) : CThread(name)
{
    m_readyEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CWindowThread::~CWindowThread()
{
    if (m_readyEvent) {
        ::CloseHandle(m_readyEvent);
        m_readyEvent = nullptr;
    }
    m_handlers.clear();
}

void CWindowThread::AddHandler(int message, void* object, Handler handler)
{
    Entry entry;
    entry.object = object;
    if (object)
        entry.call = std::move(handler);
    m_handlers[message] = entry;
}

bool CWindowThread::Start(DWORD milliseconds)
{
    if (m_running || !m_readyEvent)
        return false;
    if (ThreadStillRuns())
        return false;
    m_abandoned = false;
    ::ResetEvent(m_readyEvent);
    if (!CThread::Start())
        return false;
    // A body that ends before it reports (an exception in InitInstance) fails the start at
    // once instead of after the whole wait.
    HANDLE waitFor[2] = {m_readyEvent, m_thread};
    const DWORD waited = ::WaitForMultipleObjects(2, waitFor, FALSE, milliseconds);
    if (waited != WAIT_OBJECT_0) {
        if (waited == WAIT_OBJECT_0 + 1) {
            CloseThreadHandle();
            OnExit(false);
            return false;
        }
        // Still in InitInstance: it is told to end on its own (never terminated) as soon as
        // it comes out, or, when its loop already runs, by the quit message.
        m_abandoned = true;
        ::PostThreadMessageW(::GetThreadId(m_thread), WM_QUIT, 0, 0);
        return false;
    }
    ::ResetEvent(m_readyEvent);
    return m_running;
}

void CWindowThread::Run()
{
    m_running = InitInstance();
    ::SetEvent(m_readyEvent);
    if (!m_running)
        return;
    if (m_abandoned) {
        OnExit(false);
        return;
    }
    MSG message;
    for (;;) {
        BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1)
            break;
        if (!PreTranslateMessage(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    OnExit(true);
}

bool CWindowThread::Stop(DWORD milliseconds)
{
    // A loop that did not end in time is left running with its window: OnExit belongs to
    // its own thread.
    return CThread::Stop(milliseconds);
}

bool CWindowThread::PreTranslateMessage(MSG&)
{
    return false;
}

bool CWindowThread::InitInstance()
{
    if (!m_window)
        return false;
    ::SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
}

void CWindowThread::OnExit(bool normalEnd)
{
    m_running = false;
    // After a normal end this runs on the window's own thread; a terminated thread took
    // its windows with it.
    if (m_window && normalEnd)
        ::DestroyWindow(m_window);
    m_window = nullptr;
}

void CWindowThread::PostQuit()
{
    if (m_running)
        ::PostMessageW(m_window, WM_QUIT, 0, 0);
}

bool CWindowThread::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    auto it = m_handlers.find(static_cast<int>(message));
    if (it == m_handlers.end())
        return false;
    result = 0;
    if (it->second.object && it->second.call) {
        try {
            result = it->second.call(wParam, lParam);
        } catch (...) {
            result = 0; // never across the window procedure
        }
    }
    return true;
}

LRESULT CALLBACK CWindowThread::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<CWindowThread*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self) {
        self->m_window = window;
        LRESULT result = 0;
        if (self->OnMessage(message, wParam, lParam, result))
            return result;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

bool CWindowThread::CreateHiddenWindow(const wchar_t* className)
{
    HINSTANCE module = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    if (!::GetClassInfoExW(module, className, &wc)) {
        wc = {};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = &CWindowThread::WindowProc;
        wc.hInstance = module;
        wc.lpszClassName = className;
        if (!::RegisterClassExW(&wc) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
    }
    m_window = ::CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module,
                                 nullptr);
    return m_window != nullptr;
}
