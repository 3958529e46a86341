/*
 * Implements the assistant's log, window message and launcher pipe ports with Windows calls. The
 * pipe is used in two phases: timed reads for the command and its records, then a watcher thread
 * that blocks on the same pipe waiting for a cancel code. Closing the pipe ends the watcher first.
 */
#include "assistant/assistant_ports_win.h"

#include "assistant/wide_text_win.h"

std::wstring FoldPathCase(const std::wstring& path)
{
    // The system's upper-case table, which CompareStringOrdinal and the file system use to
    // compare names without case.
    typedef WCHAR(NTAPI * UpcaseFn)(WCHAR);
    // Looked up once and kept for later calls; if the function is not found, the path comes back
    // unchanged.
    static const UpcaseFn upcase = reinterpret_cast<UpcaseFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlUpcaseUnicodeChar")));
    std::wstring folded = path;
    for (wchar_t& c : folded)
        c = upcase ? upcase(c) : c;
    return folded;
}

bool OpenAssistantLog(CLogImplW& log, const std::wstring& path)
{
    DeleteFileW(path.c_str());
    // CREATE_NEW fails if anything still stands at the name after the delete. Sharing leaves out
    // delete access, which pins the name, but allows writing so that the log writer can open the
    // file.
    HANDLE guard =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (guard == INVALID_HANDLE_VALUE)
        return false;
    // While the guard is open the name cannot be deleted or replaced.
    bool opened = log.Open(path.c_str());
    CloseHandle(guard);
    return opened;
}

void CAssistantLogPort::Line(const std::u16string& text)
{
    if (!m_log.IsOpen() || m_log.IsMuted())
        return;
    // The length is in bytes: three characters give 6, and the CR LF after them 4.
    m_log.WriteRaw(static_cast<uint32_t>(text.size() * 2), text.c_str());
    m_log.WriteRaw(4, u"\r\n");
}

void CWindowMessages::Send(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Does not wait for a window of another thread to handle the message, so a hung launcher
    // cannot block the assistant.
    SendNotifyMessageW(m_window, message, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
}

bool CLauncherPipe::Connect(const std::u16string& name, uint32_t& error)
{
    // Cleared so that an error left by an earlier call is not reported as the cause of this
    // failure.
    SetLastError(0);
    if (m_pipe.Connect(Wide(name))) {
        // One deadline covers all later Read calls together; it is not renewed for each read.
        m_commandDeadline = GetTickCount() + m_commandWaitMs;
        return true;
    }
    error = GetLastError();
    return false;
}

bool CLauncherPipe::ServerOwnsLauncherWindow()
{
    DWORD windowProcess = 0;
    if (!GetWindowThreadProcessId(m_window, &windowProcess) || windowProcess == 0)
        return false;
    if (!m_pipe.IsPeerProcess(windowProcess))
        return false;
    m_launcherProcessId = windowProcess;
    return true;
}

bool CLauncherPipe::Read(void* buffer, size_t count)
{
    return m_pipe.ReadBefore(buffer, static_cast<DWORD>(count), m_commandDeadline);
}

void CLauncherPipe::Close()
{
    StopWatcher();
    m_pipe.Close();
}

CLauncherPipe::~CLauncherPipe()
{
    StopWatcher();
}

bool CLauncherPipe::StartCancelWatcher(std::atomic<bool>& cancelled)
{
    if (m_watcherThread)
        return true;
    // The thread keeps this pointer, so the flag must outlive the watcher.
    m_cancelled = &cancelled;
    m_watcherThread = CreateThread(nullptr, 0, WatcherBody, this, 0, nullptr);
    return m_watcherThread != nullptr;
}

DWORD WINAPI CLauncherPipe::WatcherBody(void* self)
{
    auto* pipe = static_cast<CLauncherPipe*>(self);
    while (!pipe->m_cancelled->load() && !pipe->m_stopping.load()) {
        int32_t value = 0;
        if (!pipe->m_pipe.Read(&value, sizeof value))
            break;
        if (value == 9) {
            pipe->m_cancelled->store(true);
            break;
        }
    }
    return 0;
}

// The watcher may sit in a blocking read; it is woken and ended before the pipe handle goes.
void CLauncherPipe::StopWatcher()
{
    if (!m_watcherThread)
        return;
    m_stopping.store(true);
    for (int i = 0; i < 40; ++i) {
        if (WaitForSingleObject(m_watcherThread, 0) == WAIT_OBJECT_0)
            break;
        // Repeated because a cancel has no effect if the thread is between two reads at that
        // moment. The 40 rounds of 25 ms limit the wait to about a second.
        CancelSynchronousIo(m_watcherThread);
        WaitForSingleObject(m_watcherThread, 25);
    }
    CloseHandle(m_watcherThread);
    m_watcherThread = nullptr;
}
