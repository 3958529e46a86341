// The assistant's log file, window messages, clock and launcher pipe on Windows.
#pragma once

#include "assistant/command_dispatch.h"
#include "foundation/log_writer.h"
#include "foundation/named_pipe_win.h"

#include <windows.h>

#include <atomic>
#include <string>

// Opens the assistant log without following a link planted at its name: the old file is
// deleted, a new one created exclusively, and held until the writer has it open.
bool OpenAssistantLog(CLogImplW& log, const std::wstring& path);

class CAssistantLogPort : public IAssistantLog {
public:
    explicit CAssistantLogPort(CLogImplW& log) : m_log(log) {}
    void Line(const std::u16string& text) override;

private:
    CLogImplW& m_log;
};

class CWindowMessages : public IAssistantMessages {
public:
    explicit CWindowMessages(HWND window) : m_window(window) {}
    void Send(uint32_t message, uint64_t wParam, int64_t lParam) override;

private:
    HWND m_window;
};

class CSystemEnvironment : public IAssistantEnvironment {
public:
    uint32_t Ticks() override { return GetTickCount(); }
    uint32_t LastError() override { return GetLastError(); }
};

// How long the launcher has, from the connection, to send its command and records. It writes
// them as soon as it hears from the assistant; one that stays silent is not waited for.
const DWORD kCommandWaitMs = 30000;

class CLauncherPipe : public IAssistantPipe {
public:
    CLauncherPipe(HWND launcherWindow, DWORD commandWaitMs)
        : m_window(launcherWindow), m_commandWaitMs(commandWaitMs)
    {
    }
    bool Connect(const std::u16string& name, uint32_t& error) override;
    bool ServerOwnsLauncherWindow() override;
    // The command and its records, all before the command wait has passed.
    bool Read(void* buffer, size_t count) override;
    void Close() override;

    // The launcher's process id, checked at connection; 0 before.
    DWORD LauncherProcessId() const { return m_launcherProcessId; }
    // Starts the thread that reads 4-byte values and sets the flag on the cancel code.
    bool StartCancelWatcher(std::atomic<bool>& cancelled);
    ~CLauncherPipe();

private:
    static DWORD WINAPI WatcherBody(void* self);
    void StopWatcher();

    HWND m_window;
    DWORD m_commandWaitMs;
    DWORD m_commandDeadline = 0;
    CNamedPipe m_pipe;
    DWORD m_launcherProcessId = 0;
    HANDLE m_watcherThread = nullptr;
    std::atomic<bool>* m_cancelled = nullptr;
    std::atomic<bool> m_stopping{false};
};
