#include "assistant/os_update_win.h"

#include "assistant/assistant_texts.h"
#include "assistant/wide_text_win.h"
#include "foundation/scoped_handle_win.h"

#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <vector>

namespace {

const wchar_t kPackageName[] = L"KB2999226.msu";
constexpr DWORD kRestartRequired = 3010; // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr DWORD kAlreadyInstalled = 0x00240006; // WU_S_ALREADY_INSTALLED

std::wstring ModuleFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Wide(DirectoryPart(Utf16(path)));
}

// A new folder under the Windows temporary folder that only administrators and the system can
// open: the package cannot be swapped between the copy and the installer's start.
bool CreateAdminOnlyFolder(std::wstring& folder)
{
    wchar_t windows[MAX_PATH] = {};
    if (!GetWindowsDirectoryW(windows, MAX_PATH))
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, nullptr, FALSE};
    const wchar_t* sddl = L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            sddl, SDDL_REVISION_1, &attributes.lpSecurityDescriptor, nullptr))
        return false;
    bool created = false;
    for (int attempt = 0; attempt < 10 && !created; ++attempt) {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        wchar_t name[64];
        swprintf(name, 64, L"\\Temp\\KelvashUpdate%08lx%08lx", GetCurrentProcessId(),
                 static_cast<unsigned long>(counter.LowPart + attempt));
        folder = std::wstring(windows) + name;
        CreateDirectoryW((std::wstring(windows) + L"\\Temp").c_str(), nullptr);
        created = CreateDirectoryW(folder.c_str(), &attributes) != FALSE;
    }
    LocalFree(attributes.lpSecurityDescriptor);
    return created;
}

// Copies the opened package into a new file at `copy`, flushed.
bool CopyPackage(HANDLE source, const std::wstring& copy)
{
    HANDLE target = CreateFileW(copy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return false;
    bool copied = SetFilePointer(source, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    std::vector<char> buffer(64 * 1024);
    DWORD got = 0;
    while (copied &&
           ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
           got > 0) {
        DWORD written = 0;
        copied = WriteFile(target, buffer.data(), got, &written, nullptr) && written == got;
    }
    copied = copied && FlushFileBuffers(target);
    CloseHandle(target);
    if (!copied)
        DeleteFileW(copy.c_str());
    return copied;
}

// The private folder and its copy go now, or (while a cancelled or late installer still reads
// the copy) at the next restart: nothing is left in the Windows temporary folder.
void RemoveCopy(const std::wstring& folder, const std::wstring& copy)
{
    if (!DeleteFileW(copy.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        MoveFileExW(copy.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    if (!RemoveDirectoryW(folder.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND)
        MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

} // namespace

bool IsUpdateInstalledExitCode(uint32_t exitCode)
{
    return exitCode == 0 || exitCode == kRestartRequired || exitCode == kAlreadyInstalled;
}

COsUpdate::COsUpdate(AssistantSession& session) : m_session(session)
{
    m_folder.Open(ModuleFolder(), WalkAccess::List);
}

HANDLE COsUpdate::OpenPackage()
{
    if (!m_folder.IsOpen())
        return INVALID_HANDLE_VALUE;
    std::wstring path = L"\\\\?\\" + m_folder.RootPath() + L"\\" + kPackageName;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return file;
    // The file itself, in the held folder: a link or a folder swapped in on the way leads
    // elsewhere and is not taken.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !SamePathText(HandleFinalPath(file), path)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

std::wstring COsUpdate::InstallerPath() const
{
#ifdef KELVASH_TEST_SEAMS
    // Test builds only: a stand-in takes the place of the system's update installer.
    wchar_t standin[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"KELVASH_TEST_UPDATE_INSTALLER", standin, MAX_PATH) > 0)
        return standin;
#endif
    // The system's own installer, of the system's architecture. A 32-bit assistant on 64-bit
    // Windows that named the system folder would be sent to the 32-bit one (SysWOW64); it
    // reaches the system folder itself through "Sysnative".
    BOOL wow64 = FALSE;
    wchar_t folder[MAX_PATH] = {};
    if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
        UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH)
            return std::wstring();
        return std::wstring(folder) + L"\\Sysnative\\wusa.exe";
    }
    UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::wstring();
    return std::wstring(folder) + L"\\wusa.exe";
}

bool COsUpdate::InstallKB()
{
    std::wstring package = ModuleFolder() + L"\\" + kPackageName;
    m_session.Log(u"Installing KB: " + Utf16(package));

    std::wstring folder;
    std::wstring copy;
    bool copied = false;
    CScopedHandle source(OpenPackage());
    if (!source.IsValid())
        m_session.Log(u"The package is not a file of the assistant's folder: " + Utf16(package));
    else if (CreateAdminOnlyFolder(folder)) {
        copy = folder + L"\\" + kPackageName;
        copied = CopyPackage(source.Get(), copy);
        if (!copied)
            RemoveDirectoryW(folder.c_str());
    }

    // The system's installer by its full path: a file association of the user is never used.
    std::wstring installer = InstallerPath();
    std::wstring commandLine = L"\"" + installer + L"\" \"" + copy + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    bool started = copied && !installer.empty() &&
                   CreateProcessW(installer.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0,
                                  nullptr, folder.c_str(), &startup, &process);
    if (!started) {
        if (copied)
            m_session.Log(u"CreateProcess failed: " + Utf16(commandLine));
        else
            m_session.Log("The package was not copied, the update installer was not started");
        m_session.setLastAssistantError(CntRunKB);
        if (copied)
            RemoveCopy(folder, copy);
        return false;
    }
    CloseHandle(process.hThread);
    m_session.Log(u"CreateProcess succeeded: " + Utf16(commandLine));

    if (m_session.IsCancelled()) {
        CloseHandle(process.hProcess);
        RemoveCopy(folder, copy);
        return true;
    }
    m_session.SendProgress(5, true);
    m_session.Log("Waiting for process to complete");
    if (WaitForSingleObject(process.hProcess, 600000) != WAIT_OBJECT_0) {
        m_session.Log("Failed to wait process to complete");
        m_session.setLastAssistantError(CntWaitKB);
        CloseHandle(process.hProcess);
        RemoveCopy(folder, copy);
        return false;
    }
    m_session.Log("Process completed");
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    char text[64];
    std::snprintf(text, sizeof text, "Process exit code: %lu",
                  static_cast<unsigned long>(exitCode));
    m_session.Log(text);
    if (!IsUpdateInstalledExitCode(exitCode))
        m_session.setLastAssistantError(KBExitCode);

    RemoveCopy(folder, copy);
    // Taken and deleted by the handle: what the user's folder holds by that name later is not
    // this package.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    SetFileInformationByHandle(source.Get(), FileDispositionInfo, &disposition, sizeof disposition);
    return true;
}
