// Kelvash: started elevated by the launcher with its window handle as the only argument, runs
// one command received over the launcher's pipe and ends.
#include "assistant/assistant_ports_win.h"
#include "assistant/assistant_texts.h"
#include "assistant/assistant_workers_win.h"
#include "assistant/command_dispatch.h"
#include "assistant/wide_text_win.h"
#include "foundation/system_library_win.h"
#include "foundation/system_win.h"
#include "foundation/tree_walker_win.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

namespace {

bool IsAdministrator()
{
#ifdef KELVASH_TEST_SEAMS
    // Test builds only: Wine has no elevation and always reports membership.
    wchar_t value[8] = {};
    if (GetEnvironmentVariableW(L"KELVASH_TEST_NOT_ADMIN", value, 8) > 0 && value[0] == L'1')
        return false;
#endif
    bool isMember = false;
    return IsUserAdmin(isMember) && isMember;
}

#ifdef KELVASH_TEST_SEAMS
// Test builds only: the attack tests change the file system at the dangerous moments. At each
// one the assistant writes "<pid>-<n>.reached" (the moment and the path, UTF-8) into the folder named
// by KELVASH_TEST_PAUSE_DIR and waits for "<pid>-<n>.go" before it goes on.
void PauseAtMoment(const wchar_t* moment, const std::wstring& path)
{
    static int counter = 0;
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"KELVASH_TEST_PAUSE_DIR", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring base = std::wstring(folder) + L"\\" + std::to_wstring(GetCurrentProcessId()) +
                        L"-" + std::to_wstring(++counter);
    std::wstring text = std::wstring(moment) + L"\n" + path;
    int bytes = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &utf8[0], bytes,
                        nullptr, nullptr);
    std::wstring partial = base + L".part";
    HANDLE file =
        CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileW(partial.c_str(), (base + L".reached").c_str());
    std::wstring go = base + L".go";
    for (int waited = 0; waited < 60000; waited += 5) {
        if (GetFileAttributesW(go.c_str()) != INVALID_FILE_ATTRIBUTES)
            return;
        Sleep(5);
    }
}
#endif

std::wstring ModulePath()
{
    wchar_t path[MAX_PATH + 1] = {};
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    RestrictDllSearchToSystemFolder();
#ifdef KELVASH_TEST_SEAMS
    g_walkPauseHook = PauseAtMoment;
#endif
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return 0;
    if (count != 2) {
        LocalFree(arguments);
        return 0;
    }
    HWND launcherWindow =
        reinterpret_cast<HWND>(static_cast<intptr_t>(ParseWindowArgument(Utf16(arguments[1]))));
    LocalFree(arguments);

    if (!IsAdministrator()) {
        SendNotifyMessageW(launcherWindow, eWindowsMessage_KelvashNotAdmin, 0, 0);
        return 0;
    }

    std::wstring modulePath = ModulePath();
    CLogImplW log;
    if (OpenAssistantLog(log, Wide(AssistantLogPath(Utf16(modulePath))))) {
        log.SetAutoFlush(false);
        log.SetUtf8(true);
        log.WriteBanner(u"Kelvash started", true);
    }

    CAssistantLogPort logPort(log);
    CWindowMessages messages(launcherWindow);
    CSystemEnvironment environment;
    AssistantSession session(logPort, messages, environment);
    CLauncherPipe pipe(launcherWindow);
    CAssistantWorkers workers(session, pipe);
    if (ProcessPipeCommand(session, pipe, workers, Utf16(modulePath), GetCurrentProcessId()))
        log.Close();
    return 0;
}
