// Linked into LauncherTestSeams only: LAUNCHER_TEST_STALLED_READ=1 makes every file read of a
// worker thread (the checker's CRC reads) stall for good, as a dead network drive would, so the
// end-to-end tests reach a worker that never returns. Before it stalls, the first such read
// leaves the file "read-stalled" beside the program, for the test to know. Reads of the UI
// thread go on as usual.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "update/data/local_file.h"

namespace {

DWORD g_uiThread = 0;

void StallWorkerRead()
{
    if (GetCurrentThreadId() == g_uiThread)
        return;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring marker(path, length);
    marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"read-stalled";
    HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    for (;;)
        Sleep(INFINITE);
}

bool ArmFromEnvironment()
{
    const char* text = std::getenv("LAUNCHER_TEST_STALLED_READ");
    if (!text || std::string(text) != "1")
        return false;
    // Static initialisers run on the program's first thread, the UI thread.
    g_uiThread = GetCurrentThreadId();
    SetLocalReadHookForTest(&StallWorkerRead);
    return true;
}

const bool g_armed = ArmFromEnvironment();

} // namespace
