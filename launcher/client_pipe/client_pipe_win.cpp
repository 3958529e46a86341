// The download mode's link to the game client: the client's pipe, named after the client window
// the command line gave. Any local process could create a pipe of that name first, so the pipe
// is accepted only from the process that owns the client window and runs the installed client.
#include <windows.h>

#include <cwchar>

#include "foundation/file_system_win.h"
#include "foundation/text_convert_win.h"
#include "launcher/client/process_match_win.h"
#include "launcher/logic/logic.h"
#include "launcher/messages/message_rules.h"

namespace {

std::wstring FullPath(const std::wstring& path)
{
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, buffer, nullptr);
    if (length == 0 || length >= MAX_PATH * 2)
        return std::wstring();
    return buffer;
}

} // namespace

// True when the pipe's server is the process of the client window and that process runs
// <install folder>\<Process>; logs why not otherwise.
bool CLogic::IsTrustedClientPipe()
{
    DWORD windowProcess = 0;
    if (!m_hClientWindow || !GetWindowThreadProcessId(m_hClientWindow, &windowProcess) ||
        windowProcess == 0) {
        Log(L" .. no client window", false);
        return false;
    }
    DWORD server = m_clientPipe.GetPeerProcessId();
    if (server == 0 || server != windowProcess) {
        Log(L" .. pipe server is not the client window's process", false);
        return false;
    }
    std::wstring folder = m_strInstallFolder.empty() ? GetModuleDirectory() : m_strInstallFolder;
    std::wstring process = ClientProgramName();
    std::wstring expected = process.empty() ? std::wstring() : FullPath(folder + L"\\" + process);
    std::wstring image = ProcessImagePath(server);
    if (expected.empty() || image.empty() || _wcsicmp(FullPath(image).c_str(), expected.c_str())) {
        Log(L" .. pipe server does not run the installed client", false);
        return false;
    }
    return true;
}

bool CLogic::ConnectClientPipe()
{
    m_bNumberingOff = true;
    m_dialog.m_numberingOff = true;
    wchar_t name[64];
    swprintf(name, 64, L"\\\\.\\pipe\\launcher_%d",
             static_cast<int>(reinterpret_cast<intptr_t>(m_hClientWindow)));
    Log(std::wstring(L"Init pipe: ") + name, false);
    m_bClientPipeOpen = true;
    bool connected = m_clientPipe.Connect(name) && IsTrustedClientPipe();
    if (connected) {
        ShowProgressPage(6);
        m_checker.Load();
        if (m_hClientWindow)
            PostMessageW(m_hClientWindow, eWindowsMessage_LauncherConnected,
                         reinterpret_cast<WPARAM>(DialogWindow()), 0);
        Log(L" .. ok");
        return true;
    }
    m_clientPipe.Close();
    Log(L" .. fail");
    if (m_hClientWindow)
        PostMessageW(m_hClientWindow, eWindowsMessage_LauncherConnected,
                     reinterpret_cast<WPARAM>(DialogWindow()), 1);
    Finish();
    return false;
}
