#include "foundation/system_library_win.h"

#include <string>

namespace {

bool IsPlainFileName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    return name.find_first_of(L"\\/:") == std::wstring::npos;
}

// DLLs whose version a manifest chooses from the side-by-side store.
bool IsSideBySideRedirected(const std::wstring& name)
{
    return ::CompareStringOrdinal(name.c_str(), -1, L"comctl32.dll", -1, TRUE) == CSTR_EQUAL ||
           ::CompareStringOrdinal(name.c_str(), -1, L"gdiplus.dll", -1, TRUE) == CSTR_EQUAL;
}

std::wstring SystemFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    UINT length = ::GetSystemDirectoryW(buffer, MAX_PATH + 1);
    if (length == 0 || length > MAX_PATH)
        return std::wstring();
    return std::wstring(buffer, length);
}

} // namespace

void RestrictDllSearchToSystemFolder()
{
    typedef BOOL(WINAPI * SetDefaultDllDirectoriesFn)(DWORD);
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto setDefault = kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void*>(
                                   ::GetProcAddress(kernel, "SetDefaultDllDirectories")))
                             : nullptr;
    if (setDefault)
        setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Without SetDefaultDllDirectories (Windows 7 before its loader update) this at least takes
    // the current folder out of the search.
    ::SetDllDirectoryW(L"");
}

HMODULE LoadSystemLibrary(const wchar_t* fileName)
{
    if (!fileName || !IsPlainFileName(fileName))
        return nullptr;
    if (IsSideBySideRedirected(fileName)) {
        // By name, so that the program's manifest still picks the side-by-side version.
        HMODULE module = ::LoadLibraryExW(fileName, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (module || ::GetLastError() != ERROR_INVALID_PARAMETER)
            return module;
    }
    // By full path: a module of the same name loaded from elsewhere is never reused, and the
    // DLL's own imports come from the system folder too.
    std::wstring folder = SystemFolder();
    if (folder.empty())
        return nullptr;
    std::wstring path = folder + L"\\" + fileName;
    HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER) // a loader without search flags
        module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return module;
}

HMODULE LoadSystemLibrary(const char* fileName)
{
    if (!fileName)
        return nullptr;
    std::wstring wide;
    for (const char* c = fileName; *c; ++c) {
        if (static_cast<unsigned char>(*c) >= 0x80)
            return nullptr; // system DLL names are ASCII
        wide += static_cast<wchar_t>(*c);
    }
    return LoadSystemLibrary(wide.c_str());
}

FARPROC GetSystemLibraryFunction(const wchar_t* fileName, const char* functionName)
{
    HMODULE module = LoadSystemLibrary(fileName);
    if (!module || !functionName)
        return nullptr;
    return ::GetProcAddress(module, functionName);
}
