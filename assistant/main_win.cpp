// Kelvash: started elevated by the launcher with its window handle as the only argument, runs
// one command received over the launcher's pipe and ends.
#include "assistant/assistant_ports_win.h"
#include "assistant/assistant_texts.h"
#include "assistant/assistant_workers_win.h"
#include "assistant/command_dispatch.h"
#include "assistant/wide_text_win.h"
#include "foundation/system_library_win.h"
#include "foundation/system_win.h"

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

DWORD CommandWaitMs()
{
#ifdef KELVASH_TEST_SEAMS
    // Test builds only: the silent-launcher test need not wait the full time.
    wchar_t value[16] = {};
    if (GetEnvironmentVariableW(L"KELVASH_TEST_COMMAND_WAIT_MS", value, 16) > 0)
        return static_cast<DWORD>(_wtoi(value));
#endif
    return kCommandWaitMs;
}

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
        return static_cast<int>(kAssistantExitNotAdmin);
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
    CLauncherPipe pipe(launcherWindow, CommandWaitMs());
    CAssistantWorkers workers(session, pipe);
    if (ProcessPipeCommand(session, pipe, workers, Utf16(modulePath), GetCurrentProcessId()))
        log.Close();
    return static_cast<int>(session.ExitCode());
}
