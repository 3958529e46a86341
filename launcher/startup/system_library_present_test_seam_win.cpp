// Linked into LauncherTestSeams only, in place of the system's answer: the end-to-end tests reach
// a system without the universal C runtime with LAUNCHER_TEST_MISSING_LIBRARY naming one of the
// libraries its check loads (the test machine's own system libraries need that runtime).
#include <windows.h>

#include <cstdlib>

#include "launcher/startup/system_library_win.h"

bool IsSystemLibraryPresent(const std::wstring& name)
{
    const wchar_t* missing = _wgetenv(L"LAUNCHER_TEST_MISSING_LIBRARY");
    if (missing && *missing && _wcsicmp(missing, name.c_str()) == 0)
        return false;
    return LoadsFromSystemFolder(name);
}
