/*
 * Identifies processes by the image path the system reports, or by comparing whole program files
 * byte for byte. A process that cannot be opened yields an empty path, and a file that cannot be
 * read in full compares as different, so failures come out as "no match" rather than as errors.
 */
#include "launcher/client/process_match_win.h"

#include <psapi.h>

std::wstring ProcessImagePath(DWORD processId)
{
    // The limited right is enough for the path query and is granted for more processes than the
    // full query right.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (!process)
        return std::wstring();
    wchar_t buffer[MAX_PATH * 2] = {};
    DWORD size = MAX_PATH * 2;
    std::wstring path;
    // size goes in as the buffer's capacity and comes back as the path's length without the NUL.
    if (QueryFullProcessImageNameW(process, 0, buffer, &size))
        path.assign(buffer, size);
    CloseHandle(process);
    return path;
}

namespace {

// Programs are compared whole up to this size; a larger file is no copy of the launcher.
const LONGLONG kMaxComparedProgramBytes = 256LL << 20;

bool ReadProgramBytes(const std::wstring& path, std::vector<char>& bytes)
{
    // Writing is not shared, so the file cannot be opened for writing while it is being read.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    // An empty file fails here, so two empty files never count as copies. The upper limit also
    // keeps the size within the DWORD that ReadFile takes.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 &&
              size.QuadPart <= kMaxComparedProgramBytes;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
             read == bytes.size();
    }
    CloseHandle(file);
    return ok;
}

} // namespace

bool RunsCopyOfProgram(DWORD processId, const std::wstring& program)
{
    const std::wstring image = ProcessImagePath(processId);
    if (image.empty())
        return false;
    std::vector<char> theirs, ours;
    return ReadProgramBytes(image, theirs) && ReadProgramBytes(program, ours) && theirs == ours;
}

std::vector<DWORD> FindProcessesByPath(const std::wstring& imagePath)
{
    std::vector<DWORD> found;
    std::vector<DWORD> ids(1024);
    DWORD bytes = 0;
    if (!EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes))
        return found;
    // bytes is the part that was filled: 400 bytes are 100 ids.
    ids.resize(bytes / sizeof(DWORD));
    DWORD own = GetCurrentProcessId();
    DWORD ownSession = 0;
    ProcessIdToSessionId(own, &ownSession);
    for (DWORD id : ids) {
        DWORD session = 0;
        // Id 0 is the idle process. A process whose session cannot be found out is skipped like
        // one of another session.
        if (id == 0 || id == own || !ProcessIdToSessionId(id, &session) || session != ownSession)
            continue;
        // An unreadable process gives an empty path here, so imagePath must not be empty. Only
        // case is ignored; the path must otherwise be spelled as the system reports it.
        if (lstrcmpiW(ProcessImagePath(id).c_str(), imagePath.c_str()) == 0)
            found.push_back(id);
    }
    return found;
}

namespace {

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId)
        search->windows.push_back(window);
    // FALSE would end the enumeration at this window.
    return TRUE;
}

} // namespace

std::vector<HWND> ProcessTopLevelWindows(DWORD processId)
{
    WindowSearch search{processId, {}};
    // EnumWindows returns only after the last callback, so handing out a pointer to the local
    // search is fine.
    EnumWindows(&CollectWindow, reinterpret_cast<LPARAM>(&search));
    return search.windows;
}
