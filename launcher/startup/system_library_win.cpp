// Whether a library of the system can be loaded from the system folder.
#include "launcher/startup/system_library_win.h"

#include <windows.h>

// Loads a library from the system folder only, so that a file planted beside the program is
// never taken; systems without the search flags load it by its full system path.
bool LoadsFromSystemFolder(const std::wstring& name)
{
    HMODULE module = LoadLibraryExW(name.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module && GetLastError() == ERROR_INVALID_PARAMETER) {
        wchar_t system[MAX_PATH] = {};
        UINT length = GetSystemDirectoryW(system, MAX_PATH);
        if (length > 0 && length < MAX_PATH)
            module = LoadLibraryExW((std::wstring(system) + L"\\" + name).c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    if (!module)
        return false;
    FreeLibrary(module);
    return true;
}
