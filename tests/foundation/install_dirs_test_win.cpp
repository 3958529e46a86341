#include "foundation/file_system_win.h"
#include "foundation/install_dirs_win.h"

#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>

namespace {

// Runs a command through the command interpreter and returns its output; the registry
// tools (reg, regedit) are the outside reference here.
std::string RunTool(const std::wstring& command, DWORD* exitCode = nullptr)
{
    std::wstring output = GetTempDirectory() + L"install_dirs_tool_" +
                          std::to_wstring(::GetCurrentProcessId()) + L".txt";
    std::wstring line = L"cmd.exe /c \"" + command + L" > \"" + output + L"\" 2>&1\"";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &si, &pi))
        return "<not started>";
    ::WaitForSingleObject(pi.hProcess, 30000);
    DWORD code = 0;
    ::GetExitCodeProcess(pi.hProcess, &code);
    if (exitCode)
        *exitCode = code;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    std::string text;
    HANDLE file = ::CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        char chunk[4096];
        DWORD got = 0;
        while (::ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got)
            text.append(chunk, got);
        ::CloseHandle(file);
    }
    ::DeleteFileW(output.c_str());
    return text;
}

class InstallDirsRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        regPath = L"Software\\LauncherTest\\InstallDirs" + std::to_wstring(::GetCurrentProcessId());
        fullKey = L"HKLM\\" + regPath + L"\\Install";
    }
    void TearDown() override { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, regPath.c_str()); }
    void RegAdd(const std::wstring& name, const std::wstring& type, const std::wstring& data)
    {
        DWORD code = 1;
        std::string out = RunTool(L"reg add \"" + fullKey + L"\" /v " + name + L" /t " + type +
                                      L" /d \"" + data + L"\" /f",
                                  &code);
        ASSERT_EQ(code, 0u) << out;
    }
    std::string Query(const std::wstring& name)
    {
        return RunTool(L"reg query \"" + fullKey + L"\" /v " + name);
    }

    std::wstring regPath, fullKey;
};

TEST_F(InstallDirsRegistry, ReadsUsableValuesAndRepairsTheRest)
{
    RegAdd(L"Directory", L"REG_SZ", L"\\\"C:/Games//Client\\\"");
    RegAdd(L"Directory1", L"REG_SZ", L"D:\\\\"); // the tool reads "\\\"" as a quote
    RegAdd(L"Directory2", L"REG_EXPAND_SZ", L"E:\\Game2");
    RegAdd(L"Directory3", L"REG_DWORD", L"5");
    RegAdd(L"Directory6", L"REG_SZ", L"F:\\" + std::wstring(1019, L'a')); // 1022 characters
    RegAdd(L"Directory7", L"REG_SZ", L"F:\\" + std::wstring(1020, L'b')); // 1023 characters
    // Odd-length and unterminated strings. The registry editor turns hex(1) data into
    // proper strings, so these are stored with their exact byte counts.
    HKEY raw = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (regPath + L"\\Install").c_str(), 0,
                              KEY_SET_VALUE | KEY_QUERY_VALUE, &raw),
              ERROR_SUCCESS);
    // RegSetValueExW stores one more character when the one just past the count is a NUL, so
    // the unterminated value is followed by a non-NUL character that is not part of the count.
    const BYTE odd[] = {'C', 0, ':'};
    const BYTE unterminated[] = {'C', 0, ':', 0, 'x', 0, 0, 0};
    ::RegSetValueExW(raw, L"Directory4", 0, REG_SZ, odd, sizeof(odd));
    ::RegSetValueExW(raw, L"Directory5", 0, REG_SZ, unterminated, 4);
    DWORD stored = 0;
    ::RegQueryValueExW(raw, L"Directory5", nullptr, nullptr, nullptr, &stored);
    ::RegCloseKey(raw);
    ASSERT_EQ(stored, 4u) << "the fixture value must be stored without a terminator";

    CInstallDirs dirs;
    ASSERT_TRUE(dirs.Open(regPath));
    dirs.Read();
    EXPECT_EQ(dirs.Entry(0), L"C:\\Games\\Client");
    EXPECT_EQ(dirs.Entry(1), L"D:\\");
    EXPECT_EQ(dirs.Entry(2), L"E:\\Game2");
    EXPECT_EQ(dirs.Entry(3), L"");
    EXPECT_EQ(dirs.Entry(4), L"");
    EXPECT_EQ(dirs.Entry(5), L"");
    EXPECT_EQ(dirs.Entry(6).size(), 1022u);
    EXPECT_EQ(dirs.Entry(7), L"");
    EXPECT_EQ(dirs.Entry(8), L"");

    // The unusable values were rewritten as empty REG_SZ; usable ones are untouched.
    for (const wchar_t* name : {L"Directory3", L"Directory4", L"Directory5", L"Directory7",
                                L"Directory8", L"Directory9"}) {
        std::string out = Query(name);
        EXPECT_NE(out.find("REG_SZ"), std::string::npos) << out;
        EXPECT_EQ(out.find("REG_DWORD"), std::string::npos) << out;
        EXPECT_EQ(out.find("bbbb"), std::string::npos);
    }
    EXPECT_NE(Query(L"Directory1").find("D:\\"), std::string::npos);
    EXPECT_NE(Query(L"Directory").find("C:/Games//Client"), std::string::npos);

    EXPECT_EQ(dirs.GetFirst(), L"C:\\Games\\Client");
    EXPECT_EQ(dirs.Find(L"c:\\games\\client"), 0);
    EXPECT_EQ(dirs.Find(L"\"C:/GAMES/Client\""), 0);
    EXPECT_EQ(dirs.Find(L"E:\\game2"), 2);
    EXPECT_EQ(dirs.Find(L"C:\\Other"), -1);
    EXPECT_EQ(dirs.Find(L""), -1);
}

TEST_F(InstallDirsRegistry, GetFirstSkipsDriveRoots)
{
    RegAdd(L"Directory", L"REG_SZ", L"D:\\\\");
    RegAdd(L"Directory1", L"REG_SZ", L"E:\\Game2");
    CInstallDirs dirs;
    ASSERT_TRUE(dirs.Open(regPath));
    EXPECT_EQ(dirs.GetFirst(), L"E:\\Game2");
}

TEST_F(InstallDirsRegistry, MissingKeysReadAsNothing)
{
    CInstallDirs dirs;
    EXPECT_FALSE(dirs.Open(regPath));
    EXPECT_EQ(dirs.GetFirst(), L"");
    EXPECT_EQ(dirs.Find(L"C:\\Games"), -1);
    // The product key without "Install": every entry reads empty.
    HKEY product = nullptr;
    ASSERT_EQ(::RegCreateKeyW(HKEY_LOCAL_MACHINE, regPath.c_str(), &product), ERROR_SUCCESS);
    ::RegCloseKey(product);
    ASSERT_TRUE(dirs.Open(regPath));
    dirs.SetEntry(0, L"C:\\stale");
    dirs.Read();
    EXPECT_EQ(dirs.Entry(0), L"");
}

TEST_F(InstallDirsRegistry, WriteRemoveAndDropMissing)
{
    std::wstring base =
        GetTempDirectory() + L"install_dirs_" + std::to_wstring(::GetCurrentProcessId());
    std::wstring full = base + L"\\full", empty = base + L"\\empty";
    std::wstring fullPath = full;
    ASSERT_TRUE(CreateDirectoryPath(fullPath));
    std::wstring emptyPath = empty;
    ASSERT_TRUE(CreateDirectoryPath(emptyPath));
    HANDLE file = ::CreateFileW((full + L"\\Launcher.exe").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);

    CInstallDirs dirs;
    EXPECT_FALSE(dirs.Open(regPath));
    dirs.SetEntry(0, full);
    dirs.SetEntry(1, empty);
    dirs.SetEntry(2, base + L"\\gone");
    dirs.SetEntry(3, L"C:");
    dirs.Write(); // creates the product key
    EXPECT_TRUE(dirs.IsOpened());
    EXPECT_NE(Query(L"Directory").find(std::string(full.begin(), full.end())), std::string::npos);
    EXPECT_NE(Query(L"Directory9").find("REG_SZ"), std::string::npos);

    CInstallDirs other;
    ASSERT_TRUE(other.Open(regPath));
    EXPECT_EQ(other.Find(full), 0);
    other.DropMissing();
    EXPECT_EQ(other.Entry(0), full);
    EXPECT_EQ(other.Entry(1), L"");
    EXPECT_EQ(other.Entry(2), L"");
    EXPECT_EQ(other.Entry(3), L"");
    std::string out = Query(L"Directory1");
    EXPECT_EQ(out.find("empty"), std::string::npos) << out;

    EXPECT_TRUE(other.Remove(L"\"" + full + L"\""));
    EXPECT_EQ(other.Find(full), -1);
    EXPECT_EQ(Query(L"Directory").find(std::string(full.begin(), full.end())), std::string::npos);
    EXPECT_TRUE(other.Remove(L"C:\\never\\listed"));

    RemoveDirectoryTree(base);
}

TEST_F(InstallDirsRegistry, ReadOnlyRightsStillSeeTheInstallations)
{
    RegAdd(L"Directory", L"REG_SZ", L"C:\\Games\\Client");
    RegAdd(L"Directory3", L"REG_DWORD", L"5");
    HKEY install = nullptr;
    std::wstring installPath = regPath + L"\\Install";
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, installPath.c_str(), 0, WRITE_DAC, &install),
              ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    // Everyone and the administrators: read only.
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;KR;;;WD)(A;;KR;;;BA)(A;;KR;;;SY)", SDDL_REVISION_1, &readOnly, nullptr));
    LONG set = ::RegSetKeySecurity(install, DACL_SECURITY_INFORMATION, readOnly);
    ::LocalFree(readOnly);
    ::RegCloseKey(install);
    ASSERT_EQ(set, ERROR_SUCCESS);

    HKEY probe = nullptr;
    LONG writable = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, installPath.c_str(), 0,
                                    KEY_READ | KEY_SET_VALUE, &probe);
    if (writable == ERROR_SUCCESS) {
        ::RegCloseKey(probe);
        GTEST_SKIP() << "this registry does not enforce the read-only key security";
    }
    CInstallDirs dirs;
    ASSERT_TRUE(dirs.Open(regPath));
    EXPECT_EQ(dirs.GetFirst(), L"C:\\Games\\Client");
    EXPECT_EQ(dirs.Entry(3), L"");
    // The bad value could not be repaired and is still there.
    EXPECT_NE(Query(L"Directory3").find("REG_DWORD"), std::string::npos);

    // Let TearDown delete the key again.
    ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, installPath.c_str(), 0, WRITE_DAC, &install);
    PSECURITY_DESCRIPTOR open = nullptr;
    ::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;KA;;;WD)", SDDL_REVISION_1,
                                                           &open, nullptr);
    ::RegSetKeySecurity(install, DACL_SECURITY_INFORMATION, open);
    ::LocalFree(open);
    ::RegCloseKey(install);
}

} // namespace
