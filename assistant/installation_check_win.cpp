#include "assistant/installation_check_win.h"

#include "assistant/assistant_texts.h"
#include "assistant/install_list_win.h"
#include "assistant/safety_checks.h"
#include "assistant/wide_text_win.h"

#include <windows.h>
#include <shlobj.h>
#include <userenv.h>

#include <vector>

namespace {

void AddFolded(std::vector<std::u16string>& list, const std::wstring& folder)
{
    if (!folder.empty())
        list.push_back(Utf16(FoldPathCase(folder)));
}

void ForbiddenRoots(std::vector<std::u16string>& exact, std::vector<std::u16string>& trees)
{
    static const int kExactFolders[] = {
        CSIDL_PROGRAM_FILES,    CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
        CSIDL_COMMON_APPDATA,   CSIDL_PROFILE,          CSIDL_APPDATA,
        CSIDL_LOCAL_APPDATA,    CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY,
        CSIDL_PERSONAL,         CSIDL_COMMON_DOCUMENTS, CSIDL_STARTMENU,
        CSIDL_COMMON_STARTMENU, CSIDL_PROGRAMS,         CSIDL_COMMON_PROGRAMS,
    };
    for (int csidl : kExactFolders)
        AddFolded(exact, SpecialFolder(csidl));
    std::wstring profile = SpecialFolder(CSIDL_PROFILE);
    size_t cut = profile.rfind(L'\\');
    if (cut != std::wstring::npos)
        AddFolded(exact, profile.substr(0, cut)); // the folder of all profiles

    wchar_t windows[MAX_PATH] = {};
    if (GetWindowsDirectoryW(windows, MAX_PATH))
        AddFolded(trees, windows);
    wchar_t system[MAX_PATH] = {};
    if (GetSystemDirectoryW(system, MAX_PATH))
        AddFolded(trees, system);
    AddFolded(trees, SpecialFolder(CSIDL_STARTUP));
    AddFolded(trees, SpecialFolder(CSIDL_COMMON_STARTUP));
}

bool FinalPath(const std::wstring& folder, std::wstring& finalPath)
{
    HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    wchar_t buffer[1024] = {};
    DWORD length = GetFinalPathNameByHandleW(handle, buffer, 1024, FILE_NAME_NORMALIZED);
    CloseHandle(handle);
    if (length == 0 || length >= 1024)
        return false;
    finalPath.assign(buffer, length);
    const std::wstring prefix = L"\\\\?\\";
    if (finalPath.compare(0, prefix.size(), prefix) == 0)
        finalPath = finalPath.substr(prefix.size());
    return true;
}

} // namespace

std::wstring SpecialFolder(int csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return std::wstring();
    return path;
}

bool IsStartupFolder(const std::wstring& folder)
{
    std::u16string target = Utf16(FoldPathCase(folder));
    for (int csidl :
         {CSIDL_STARTUP, CSIDL_COMMON_STARTUP, CSIDL_ALTSTARTUP, CSIDL_COMMON_ALTSTARTUP}) {
        std::wstring startup = SpecialFolder(csidl);
        if (!startup.empty() && IsSameOrBelow(target, Utf16(FoldPathCase(startup))))
            return true;
    }
    return false;
}

bool IsAllowedInstallFolderHere(const std::wstring& folder)
{
    std::vector<std::u16string> exact;
    std::vector<std::u16string> trees;
    ForbiddenRoots(exact, trees);
    if (!IsAllowedInstallFolder(Utf16(FoldPathCase(folder)), exact, trees))
        return false;
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true; // nothing there yet
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return false;
    std::wstring finalPath;
    if (!FinalPath(folder, finalPath))
        return false;
    // The final path may name a mapped or network drive differently; its system-folder test
    // is what counts.
    std::u16string folded = Utf16(FoldPathCase(finalPath));
    for (const std::u16string& root : trees) {
        if (IsSameOrBelow(folded, root))
            return false;
    }
    for (const std::u16string& root : exact) {
        if (IsSameOrBelow(folded, root) && IsSameOrBelow(root, folded))
            return false;
    }
    return true;
}

bool IsMissingOrEmptyFolder(const std::wstring& folder)
{
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    bool empty = true;
    do {
        std::wstring name = entry.cFileName;
        if (name != L"." && name != L"..")
            empty = false;
    } while (empty && FindNextFileW(search, &entry));
    FindClose(search);
    return empty;
}

bool ReadMachineString(const std::wstring& keyPath, const wchar_t* valueName, size_t maxChars,
                       std::wstring& value)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    std::vector<wchar_t> buffer(maxChars + 1, L'\0');
    DWORD type = 0;
    DWORD size = static_cast<DWORD>(maxChars * sizeof(wchar_t));
    LONG status = RegQueryValueExW(key, valueName, nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    value.assign(buffer.data());
    return true;
}

bool FindRegisteredInstallation(const std::wstring& regPath, const std::wstring& fullName,
                                const std::wstring& folder, int& slot)
{
    slot = -1;
    if (!IsAllowedProductRegPath(Utf16(regPath)) || !IsAllowedShortcutName(Utf16(fullName)))
        return false;
    if (!IsAllowedInstallFolderHere(folder))
        return false;
    int listed = FindInInstallList(regPath, folder);
    if (listed < 0)
        return false;
    std::wstring location;
    std::wstring keyPath = Wide(UninstallKeyPath(UninstallKeyName(Utf16(fullName), listed)));
    if (!ReadMachineString(keyPath, L"InstallLocation", 1024, location))
        return false;
    if (FoldPathCase(NormalizedFolder(location)) != FoldPathCase(NormalizedFolder(folder)))
        return false;
    slot = listed;
    return true;
}
