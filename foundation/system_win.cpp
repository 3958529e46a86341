/*
 * Answers questions about the running system and the program's own module, and gives windows a
 * taskbar identity. The version query collects raw facts from Win32 and hands them to
 * DescribeOperatingSystem for the wording. The other functions stand alone, except that
 * SetTaskbarIdentity fetches a window's property store and lets WriteTaskbarIdentity fill and
 * commit it. Functions that an older system may lack, or whose DLL is not imported, are looked up
 * by name at run time, and a failed lookup leads to a fallback or an early return.
 */
#include "foundation/system_win.h"

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>

#include <cstdio>
#include <vector>

#include "foundation/os_description.h"
#include "foundation/system_library_win.h"
#include "foundation/text_convert_win.h"

namespace {

const wchar_t kUnknownSystem[] = L"Unknown operating system";

// Finds an export only in a module that is already loaded. GetModuleHandleW adds no reference, so
// there is nothing to free afterwards.
template <class Fn>
Fn LookUp(const wchar_t* module, const char* name)
{
    HMODULE handle = ::GetModuleHandleW(module);
    if (!handle)
        return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(handle, name)));
}

// The AppUserModel property set.
const GUID kAppUserModelFormat = {
    0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
const PROPERTYKEY kAppUserModelRelaunchCommand = {kAppUserModelFormat, 2};
const PROPERTYKEY kAppUserModelRelaunchIconResource = {kAppUserModelFormat, 3};
const PROPERTYKEY kAppUserModelRelaunchDisplayNameResource = {kAppUserModelFormat, 4};
const PROPERTYKEY kAppUserModelId = {kAppUserModelFormat, 5};
const PROPERTYKEY kAppUserModelPreventPinning = {kAppUserModelFormat, 9};

// The value must not be passed to PropVariantClear: its string belongs to the caller's wstring,
// not to the COM allocator.
HRESULT SetText(IPropertyStore* store, const PROPERTYKEY& key, const std::wstring& text)
{
    PROPVARIANT value;
    ::PropVariantInit(&value);
    value.vt = VT_LPWSTR;
    value.pwszVal = const_cast<wchar_t*>(text.c_str()); // the store copies it
    return store->SetValue(key, value);
}

} // namespace

COSInfo::COSInfo() : m_version(), m_description(kUnknownSystem)
{
}

bool COSInfo::Query()
{
    m_description = kUnknownSystem;
    // Cleared first, so that a repeated query starts without the earlier answer.
    m_version = OSVERSIONINFOEXW();
    m_version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXW);
    if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&m_version))) {
        // The smaller size asks for the plain OSVERSIONINFOW; the suite mask and the product type
        // are then not filled in by the call.
        m_version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
        if (!::GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&m_version)))
            return false;
    }
    if (m_version.dwPlatformId != VER_PLATFORM_WIN32_NT || m_version.dwMajorVersion < 5)
        return false;

    SYSTEM_INFO system = {};
    using NativeInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
    // GetSystemInfo describes the emulated processor to a 32-bit process on 64-bit Windows, the
    // native call the real one. It is looked up because Windows 2000, version 5.0 and so accepted
    // above, does not export it.
    if (auto nativeInfo = LookUp<NativeInfoFn>(L"kernel32.dll", "GetNativeSystemInfo"))
        nativeInfo(&system);
    else
        ::GetSystemInfo(&system);

    OsVersionFacts facts;
    facts.major = m_version.dwMajorVersion;
    facts.minor = m_version.dwMinorVersion;
    facts.build = m_version.dwBuildNumber;
    facts.workstation = m_version.wProductType == VER_NT_WORKSTATION;
    facts.suiteMask = m_version.wSuiteMask;
    facts.architecture = system.wProcessorArchitecture;
    facts.serverR2 = ::GetSystemMetrics(SM_SERVERR2) != 0;
    facts.servicePack = WideToUtf8(m_version.szCSDVersion);
    // GetProductInfo came with version 6.0, so no product type is set here for a version 5 system.
    if (facts.major >= 6) {
        using ProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
        if (auto productInfo = LookUp<ProductInfoFn>(L"kernel32.dll", "GetProductInfo")) {
            DWORD type = 0;
            productInfo(facts.major, facts.minor, 0, 0, &type);
            facts.hasProductType = true;
            facts.productType = type;
        }
    }
    bool is64Bit = false;
    m_description = Utf8ToWide(DescribeOperatingSystem(facts, is64Bit));
    m_is64Bit = is64Bit;
    return true;
}

bool IsUserAdmin(bool& isMember)
{
    isMember = false;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    // The two sub-authorities give the well-known SID S-1-5-32-544.
    if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                    DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    // A null token means the calling thread's: the one it impersonates with, or else its primary
    // token.
    bool checked = ::CheckTokenMembership(nullptr, administrators, &member) != FALSE;
    ::FreeSid(administrators);
    isMember = checked && member;
    return checked;
}

// The three lookups run once, on the first call, and their results are kept, nulls included. The
// pointers stay valid because the DLL is never unloaded.
std::string GetModuleVersionString(const std::wstring& path)
{
    // version.dll is no KnownDLL: taken from the system folder at run time, never imported.
    static const auto sizeOf = SystemFunction<decltype(&::GetFileVersionInfoSizeW)>(
        L"version.dll", "GetFileVersionInfoSizeW");
    static const auto infoOf =
        SystemFunction<decltype(&::GetFileVersionInfoW)>(L"version.dll", "GetFileVersionInfoW");
    static const auto query =
        SystemFunction<decltype(&::VerQueryValueW)>(L"version.dll", "VerQueryValueW");
    if (!sizeOf || !infoOf || !query)
        return std::string();
    DWORD ignored = 0;
    DWORD size = sizeOf(path.c_str(), &ignored);
    if (size == 0)
        return std::string();
    std::vector<BYTE> data(size);
    if (!infoOf(path.c_str(), 0, size, data.data()))
        return std::string();
    // Will point into data, so it may be read only while that vector lives.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!query(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return std::string();
    // Each part is a 16-bit word, at most 65535, so the longest text is 4 * 5 digits, 3 dots and
    // the terminator: 24 characters. A dwFileVersionMS of 0x000A0002 prints as 10.2.
    char text[64];
    std::snprintf(text, sizeof(text), "%d.%d.%d.%d", HIWORD(info->dwFileVersionMS),
                  LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                  LOWORD(info->dwFileVersionLS));
    return text;
}

void SetTaskbarIdentity(HWND window, const std::wstring& applicationId,
                        const std::wstring& displayName, const std::wstring& relaunchCommand)
{
    using StoreForWindowFn = HRESULT(WINAPI*)(HWND, REFIID, void**);
    HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
    if (!shell)
        shell = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell)
        return;
    auto storeForWindow = reinterpret_cast<StoreForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetPropertyStoreForWindow")));
    // The function came with Windows 7; without it the window keeps its default taskbar behaviour.
    if (!storeForWindow)
        return;
    IPropertyStore* store = nullptr;
    if (FAILED(storeForWindow(window, IID_IPropertyStore, reinterpret_cast<void**>(&store))) ||
        !store)
        return;
    WriteTaskbarIdentity(store, applicationId, displayName, relaunchCommand);
    store->Release();
}

// The text writes are chained, so the first that fails stops the rest and nothing is committed.
// The identity is the relaunch command with the application id appended, so copies started from
// different paths get different identities. The command also serves as the icon resource.
void WriteTaskbarIdentity(IPropertyStore* store, const std::wstring& applicationId,
                          const std::wstring& displayName, const std::wstring& relaunchCommand)
{
    if (relaunchCommand.empty()) {
        PROPVARIANT value;
        ::PropVariantInit(&value);
        value.vt = VT_BOOL;
        value.boolVal = VARIANT_TRUE;
        if (SUCCEEDED(store->SetValue(kAppUserModelPreventPinning, value)))
            store->Commit();
    } else if (SUCCEEDED(SetText(store, kAppUserModelId, relaunchCommand + applicationId)) &&
               SUCCEEDED(SetText(store, kAppUserModelRelaunchCommand, relaunchCommand)) &&
               SUCCEEDED(SetText(store, kAppUserModelRelaunchDisplayNameResource, displayName)) &&
               SUCCEEDED(SetText(store, kAppUserModelRelaunchIconResource, relaunchCommand))) {
        store->Commit();
    }
}

// The pointer leads into the module's mapped image: it is read-only, stays valid while the program
// runs and must not be freed. A null size is accepted when the caller does not need the length.
const void* LoadResourceData(const char* typeName, int id, size_t* size)
{
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceA(module, MAKEINTRESOURCEA(id), typeName);
    if (!resource)
        return nullptr;
    HGLOBAL loaded = ::LoadResource(module, resource);
    if (!loaded)
        return nullptr;
    const void* data = ::LockResource(loaded);
    if (data && size)
        *size = ::SizeofResource(module, resource);
    return data;
}
