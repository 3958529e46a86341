#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

// Readable description of the running system for the logs.
class COSInfo {
public:
    COSInfo();
    // False (description "Unknown operating system") when the version cannot be read or
    // the system is older than the NT 5 family.
    bool Query();

    const OSVERSIONINFOEXW& Version() const { return m_version; }
    bool Is64Bit() const { return m_is64Bit; }
    const std::wstring& Description() const { return m_description; }

private:
    OSVERSIONINFOEXW m_version;
    bool m_is64Bit = false;
    std::wstring m_description;
};

// Whether the check could be made; isMember tells whether the token is an active member of
// BUILTIN\Administrators (a filtered administrator token is not).
bool IsUserAdmin(bool& isMember);

// "%d.%d.%d.%d" of the file's version resource; empty without one.
std::string GetModuleVersionString(const std::wstring& path);

// The window's AppUserModel identity; an empty relaunch command only prevents pinning.
void SetTaskbarIdentity(HWND window, const std::wstring& applicationId,
                        const std::wstring& displayName, const std::wstring& relaunchCommand);
// The same values written to a property store, then committed.
struct IPropertyStore;
void WriteTaskbarIdentity(IPropertyStore* store, const std::wstring& applicationId,
                          const std::wstring& displayName, const std::wstring& relaunchCommand);

// A resource of the program's own module; null when absent (the size is then untouched).
const void* LoadResourceData(const char* typeName, int id, size_t* size);
