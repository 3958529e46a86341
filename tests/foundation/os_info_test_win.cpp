#include "foundation/system_win.h"
#include "foundation/file_system_win.h"
#include "foundation/text_convert_win.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(OsInfo, QueryDescribesThisSystem)
{
    COSInfo info;
    EXPECT_EQ(info.Description(), L"Unknown operating system");
    ASSERT_TRUE(info.Query());
    std::string text = WideToUtf8(info.Description());
    EXPECT_EQ(text.rfind("Microsoft Windows ", 0), 0u) << text;
    EXPECT_NE(text.find(" (Build " + std::to_string(info.Version().dwBuildNumber) + ")"),
              std::string::npos)
        << text;
#ifdef _WIN64
    EXPECT_TRUE(info.Is64Bit()) << text;
    EXPECT_NE(text.find(", 64-bit"), std::string::npos) << text;
#endif
    // Set by osinfo_versions_test.sh after switching the prefix's Windows version.
    if (const char* expected = std::getenv("OSINFO_EXPECT")) {
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
    std::printf("OS: %s\n", text.c_str());
}

TEST(OsInfo, AdministratorTest)
{
    bool member = false;
    EXPECT_TRUE(IsUserAdmin(member));
    // Wine runs every program with an unrestricted administrator token.
    std::printf("administrator: %d\n", member ? 1 : 0);
}

TEST(OsInfo, ModuleVersion)
{
    // This test program carries no version resource.
    EXPECT_EQ(GetModuleVersionString(GetModuleFilePath()), "");
    EXPECT_EQ(GetModuleVersionString(L"C:\\no\\such\\file.exe"), "");
    const char* file = std::getenv("OSINFO_VERSION_FILE");
    const char* expected = std::getenv("OSINFO_VERSION_EXPECT");
    if (!file || !expected)
        GTEST_SKIP() << "the version of a real program is compared by osinfo_versions_test.sh";
    EXPECT_EQ(GetModuleVersionString(AnsiToWide(file)), expected);
}

TEST(OsInfo, AbsentResourceLeavesSizeUntouched)
{
    size_t size = 12345;
    EXPECT_EQ(LoadResourceData("SERVER_URL", 133, &size), nullptr);
    EXPECT_EQ(size, 12345u);
}

TEST(OsInfo, TaskbarIdentityOnAWindow)
{
    HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ::CoInitialize(nullptr);
    // Nothing to observe where the shell has no property store for windows; neither call
    // may fail or crash.
    SetTaskbarIdentity(window, L"AppID_Game_1", L"Game", L"");
    SetTaskbarIdentity(window, L"AppID_Game_1", L"Game", L"C:\\Games\\Launcher.exe");
    ::CoUninitialize();
    ::DestroyWindow(window);
}

} // namespace
