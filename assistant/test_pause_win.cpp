// Linked into the assistant's test build only (KelvashTestSeams), ahead of the product's PauseForTest
// that does nothing: the attack tests change the file system at the dangerous moments. At each
// one the assistant writes "<process>-<n>.reached" (the moment and the path, UTF-8) into the
// folder named by KELVASH_TEST_PAUSE_DIR and waits for "<process>-<n>.go" before it goes on.
// <process> is the process id and the time the process started: Wine gives a later assistant of
// the same run the id of an earlier one, which by the id alone would find the earlier one's "go"
// and not wait for the attack.
#include "foundation/tree_walker_win.h"

#include <windows.h>

#include <atomic>
#include <string>

namespace {

std::wstring ProcessName()
{
    FILETIME creation = {}, exit = {}, kernel = {}, user = {};
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    return std::to_wstring(GetCurrentProcessId()) + L"." +
           std::to_wstring(static_cast<unsigned long long>(creation.dwHighDateTime) << 32 |
                           creation.dwLowDateTime);
}

} // namespace

void PauseForTest(const wchar_t* moment, const std::wstring& path)
{
    static std::atomic<int> counter{0};
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"KELVASH_TEST_PAUSE_DIR", folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring base =
        std::wstring(folder) + L"\\" + ProcessName() + L"-" + std::to_wstring(++counter);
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
    if (!MoveFileW(partial.c_str(), (base + L".reached").c_str()))
        return;
    std::wstring go = base + L".go";
    for (int waited = 0; waited < 60000; waited += 5) {
        if (GetFileAttributesW(go.c_str()) != INVALID_FILE_ATTRIBUTES)
            return;
        Sleep(5);
    }
}
