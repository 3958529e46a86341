// Loads DLLs by name the way the programs could:
//   dll_search_probe plain NAME...   LoadLibraryW with the default search (the control: a DLL
//                                    planted next to the program is found first)
//   dll_search_probe system NAME...  the programs' way: the search restricted first, then
//                                    LoadSystemLibrary and a version.dll call through it
// Exit code: the number of names that could not be loaded.
#include "foundation/system_library_win.h"
#include "foundation/system_win.h"

#include <windows.h>
#include <shellapi.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 2)
        return 100;
    bool system = lstrcmpW(arguments[1], L"system") == 0;
    if (system) {
        RestrictDllSearchToSystemFolder();
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        GetModuleVersionString(self); // calls into version.dll: a plant would fault
    }
    int missing = 0;
    for (int i = 2; i < count; ++i) {
        HMODULE module = system ? LoadSystemLibrary(arguments[i]) : LoadLibraryW(arguments[i]);
        if (!module)
            ++missing;
    }
    LocalFree(arguments);
    return missing;
}
