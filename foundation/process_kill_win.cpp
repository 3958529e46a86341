#include "foundation/process_kill_win.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace {

const DWORD kTerminateWaitMs = 1000;

// Every process id, however many there are.
bool ListProcessIds(std::vector<DWORD>& ids)
{
    ids.assign(1024, 0);
    for (;;) {
        DWORD bytes = 0;
        DWORD capacity = static_cast<DWORD>(ids.size() * sizeof(DWORD));
        if (!::EnumProcesses(ids.data(), capacity, &bytes))
            return false;
        if (bytes < capacity) {
            ids.resize(bytes / sizeof(DWORD));
            return true;
        }
        ids.resize(ids.size() * 2);
    }
}

std::wstring ProcessImagePath(HANDLE process)
{
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    if (!::QueryFullProcessImageNameW(process, 0, buffer, &size))
        return L"<unknown>";
    return std::wstring(buffer, size);
}

} // namespace

bool KillProcessesByPath(const std::wstring& imagePath)
{
    std::vector<DWORD> ids;
    if (!ListProcessIds(ids))
        return false;
    DWORD ownSession = 0;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &ownSession);
    for (DWORD id : ids) {
        if (id == 0)
            continue;
        DWORD session = 0;
        if (!::ProcessIdToSessionId(id, &session) || session != ownSession)
            continue;
        HANDLE process = ::OpenProcess(
            PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process)
            continue;
        if (::lstrcmpiW(ProcessImagePath(process).c_str(), imagePath.c_str()) == 0) {
            bool ended = ::TerminateProcess(process, 0) != FALSE;
            DWORD wait = ::WaitForSingleObject(process, kTerminateWaitMs);
            if (!ended && wait != WAIT_OBJECT_0) {
                ::CloseHandle(process);
                return false;
            }
        }
        ::CloseHandle(process);
    }
    return true;
}
