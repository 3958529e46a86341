/*
 * Runs the system queries on the machine at hand, where exact answers are not known beforehand.
 * Results are therefore compared with a pattern, with a second reading made another way, or with
 * values a script passes in environment variables. The taskbar identity is tested twice:
 * RecordingStore takes the place of a shell property store and keeps the order of writes, then a
 * real window is marked and read back through the shell. Checks that a system cannot support end
 * in a skip, not a failure.
 */
#include "foundation/system_win.h"
#include "foundation/file_system_win.h"
#include "foundation/text_convert_win.h"

#include <gtest/gtest.h>
#include <propsys.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(OsInfo, QueryDescribesThisSystem)
{
    COSInfo info;
    // Read before Query on purpose: a new object already holds this placeholder.
    EXPECT_EQ(info.Description(), L"Unknown operating system");
    ASSERT_TRUE(info.Query());
    std::string text = WideToUtf8(info.Description());
    // Searching backwards from position 0 can only match at the start, so this is a "begins with"
    // test.
    EXPECT_EQ(text.rfind("Microsoft Windows ", 0), 0u) << text;
    // The build number comes from the same object, which ties the text to the queried version
    // without fixing a number here.
    EXPECT_NE(text.find(" (Build " + std::to_string(info.Version().dwBuildNumber) + ")"),
              std::string::npos)
        << text;
#ifdef _WIN64
    // A 64-bit program can only run on a 64-bit system. A 32-bit build may run on either, so
    // nothing is checked for it.
    EXPECT_TRUE(info.Is64Bit()) << text;
    EXPECT_NE(text.find(", 64-bit"), std::string::npos) << text;
#endif
    // Set by osinfo_versions_test.sh after switching the prefix's Windows version.
    if (const char* expected = std::getenv("OSINFO_EXPECT")) {
        // Looks for a part of the text, so the script need not know the build number.
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
    std::printf("OS: %s\n", text.c_str());
}

// Outside reference: the token's own group list, read without CheckTokenMembership.
bool TokenHasEnabledAdministratorsGroup()
{
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    // The first call has no buffer and only reports the size needed. If it stays 0, the second
    // call is skipped and the answer is false.
    DWORD size = 0;
    ::GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    bool found = false;
    if (size && ::GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
        SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
        PSID admins = nullptr;
        ::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                   0, 0, 0, 0, 0, &admins);
        // The SIDs in the group entries point into this same buffer, so it has to outlive the
        // loop.
        const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
        for (DWORD i = 0; i < groups->GroupCount; ++i) {
            const SID_AND_ATTRIBUTES& g = groups->Groups[i];
            // Presence in the list is not enough: the filtered token of an administrator under UAC
            // still lists the group, but marked deny-only, and such a token has no administrator
            // rights.
            if (admins && ::EqualSid(g.Sid, admins) && (g.Attributes & SE_GROUP_ENABLED) &&
                !(g.Attributes & SE_GROUP_USE_FOR_DENY_ONLY))
                found = true;
        }
        ::FreeSid(admins);
    }
    ::CloseHandle(token);
    return found;
}

bool RunningUnderWine()
{
    // Wine's ntdll exports this function and Windows' does not. GetModuleHandleW takes no
    // reference, so there is nothing to free.
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
}

TEST(OsInfo, AdministratorTest)
{
    bool member = false;
    // The return value says whether the question could be answered, and the parameter holds the
    // answer. Without success there is nothing to compare, hence the assertion.
    ASSERT_TRUE(IsUserAdmin(member));
    EXPECT_EQ(member, TokenHasEnabledAdministratorsGroup());
    // Wine runs every program with an unrestricted administrator token.
    if (RunningUnderWine())
        EXPECT_TRUE(member);
}

TEST(OsInfo, ModuleVersion)
{
    // This test program carries no version resource.
    EXPECT_EQ(GetModuleVersionString(GetModuleFilePath()), "");
    // A missing file gives the same empty string as a file without a version resource.
    EXPECT_EQ(GetModuleVersionString(L"C:\\no\\such\\file.exe"), "");
    const char* file = std::getenv("OSINFO_VERSION_FILE");
    const char* expected = std::getenv("OSINFO_VERSION_EXPECT");
    // Both variables are needed. The two checks above have already run by now, even though the
    // test is then reported as skipped.
    if (!file || !expected)
        GTEST_SKIP() << "the version of a real program is compared by osinfo_versions_test.sh";
    EXPECT_EQ(GetModuleVersionString(AnsiToWide(file)), expected);
}

TEST(OsInfo, AbsentResourceLeavesSizeUntouched)
{
    // An arbitrary non-zero value, so that any write to it would show, even one of 0.
    size_t size = 12345;
    EXPECT_EQ(LoadResourceData("SERVER_URL", 133, &size), nullptr);
    EXPECT_EQ(size, 12345u);
}

// A property store that records what is written to it, in order.
class RecordingStore : public IPropertyStore {
public:
    std::vector<std::pair<DWORD, std::wstring>> writes; // property id, text (or "true")
    int commits = 0;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The store lives on the test's stack, so the count is a constant and Release must never
    // delete the object.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY, PROPVARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        // Every property written must belong to this one set, which is why recording the id alone
        // is enough to identify it.
        static const GUID format = {
            0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}};
        EXPECT_TRUE(IsEqualGUID(key.fmtid, format));
        // Text is copied, since the caller owns the value's memory. An unexpected type is recorded
        // as "?" so that the comparison fails instead of missing an entry.
        if (value.vt == VT_LPWSTR)
            writes.emplace_back(key.pid, value.pwszVal);
        else if (value.vt == VT_BOOL)
            writes.emplace_back(key.pid, value.boolVal == VARIANT_TRUE ? L"true" : L"false");
        else
            writes.emplace_back(key.pid, L"?");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override
    {
        ++commits;
        return S_OK;
    }
};

TEST(OsInfo, TaskbarIdentityValuesInOrder)
{
    // Without a relaunch command the window may only not be pinned.
    RecordingStore pinOnly;
    WriteTaskbarIdentity(&pinOnly, L"AppID_Game_1", L"Game", L"");
    EXPECT_EQ(pinOnly.writes, (std::vector<std::pair<DWORD, std::wstring>>{{9, L"true"}}));
    EXPECT_EQ(pinOnly.commits, 1);

    RecordingStore full;
    const std::wstring exe = L"C:\\Games\\Launcher.exe";
    WriteTaskbarIdentity(&full, L"AppID_Game_1", L"Game", exe);
    // Comparing vectors checks the order too. Property 5 is the program path and the id joined
    // without a separator: "C:\Games\Launcher.exeAppID_Game_1".
    EXPECT_EQ(full.writes, (std::vector<std::pair<DWORD, std::wstring>>{
                               {5, exe + L"AppID_Game_1"}, {2, exe}, {4, L"Game"}, {3, exe}}));
    EXPECT_EQ(full.commits, 1);
}

TEST(OsInfo, TaskbarIdentityOnAWindow)
{
    // STATIC is a predefined class, so none has to be registered; without WS_VISIBLE the window is
    // not shown.
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ::CoInitialize(nullptr);
    // Where the shell has a property store for windows, the identity can be read back.
    SetTaskbarIdentity(window, L"AppID_Game_1", L"Game", L"C:\\Games\\Launcher.exe");
    using StoreForWindowFn = HRESULT(WINAPI*)(HWND, REFIID, void**);
    // Looked up at run time, so a shell without this function leads to the skip below instead of a
    // program that cannot load.
    auto storeForWindow = reinterpret_cast<StoreForWindowFn>(reinterpret_cast<void*>(
        ::GetProcAddress(::LoadLibraryW(L"shell32.dll"), "SHGetPropertyStoreForWindow")));
    IPropertyStore* store = nullptr;
    const HRESULT got = storeForWindow ? storeForWindow(window, IID_IPropertyStore,
                                                        reinterpret_cast<void**>(&store))
                                       : E_NOTIMPL;
    // GTEST_SKIP returns from the test, so COM and the window have to be cleaned up first.
    if (FAILED(got) || !store) {
        ::CoUninitialize();
        ::DestroyWindow(window);
        GTEST_SKIP() << "this system's shell has no property store for windows";
    }
    PROPVARIANT value;
    ::PropVariantInit(&value);
    const PROPERTYKEY id = {
        {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
    const HRESULT read = store->GetValue(id, &value);
    // Only Wine is excused here. On Windows an empty or failed read goes on to the checks below
    // and fails them.
    if (RunningUnderWine() && (FAILED(read) || value.vt == VT_EMPTY)) {
        store->Release();
        ::CoUninitialize();
        ::DestroyWindow(window);
        GTEST_SKIP() << "Wine's shell hands out a new empty property store for a window each time";
    }
    EXPECT_TRUE(SUCCEEDED(read));
    EXPECT_EQ(value.vt, VT_LPWSTR);
    // pwszVal is meaningful only for this type; a wrong type has been reported by the line above.
    if (value.vt == VT_LPWSTR)
        EXPECT_EQ(std::wstring(value.pwszVal), L"C:\\Games\\Launcher.exeAppID_Game_1");
    ::PropVariantClear(&value);
    // The store is a COM object and has to be released before COM is shut down.
    store->Release();
    ::CoUninitialize();
    ::DestroyWindow(window);
}

} // namespace
