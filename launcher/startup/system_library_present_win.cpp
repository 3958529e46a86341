// Linked into Launcher.exe: the system's own answer.
#include "launcher/startup/system_library_win.h"

bool IsSystemLibraryPresent(const std::wstring& name)
{
    return LoadsFromSystemFolder(name);
}
