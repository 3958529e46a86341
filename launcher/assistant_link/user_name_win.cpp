#include "launcher/assistant_link/user_name_win.h"

#include <windows.h>
#define SECURITY_WIN32
#include <secext.h>

#include "foundation/system_library_win.h"

// secur32.dll is no KnownDLL, so it comes from the system folder at run time.
bool ReadSamCompatibleUserName(std::wstring& name)
{
    typedef BOOLEAN(SEC_ENTRY * GetUserNameExFn)(EXTENDED_NAME_FORMAT, LPWSTR, PULONG);
    auto getUserNameEx = SystemFunction<GetUserNameExFn>(L"secur32.dll", "GetUserNameExW");
    if (!getUserNameEx)
        return false;
    wchar_t buffer[257] = {};
    ULONG size = 257;
    if (!getUserNameEx(NameSamCompatible, buffer, &size) || size == 0 || size >= 257)
        return false;
    name.assign(buffer, size);
    return true;
}
