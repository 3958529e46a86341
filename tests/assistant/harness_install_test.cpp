// Install, icon update and access rights through the assistant, checked in the registry, the
// file system and the key security.
#include "assistant_fixture_win.h"

#include <sddl.h>
#include <shlobj.h>

#include <algorithm>

namespace {

std::vector<std::wstring> ValueNames(const std::wstring& keyPath)
{
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumValueW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
}

// Progress values arrive in rising order, start with 0 and end with 100, and are drawn from the
// expected sequence (paced values may be dropped).
void ExpectProgress(const std::vector<int>& got, const std::vector<int>& allowed)
{
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), allowed.front());
    EXPECT_EQ(got.back(), allowed.back());
    size_t next = 0;
    for (int value : got) {
        while (next < allowed.size() && allowed[next] != value)
            ++next;
        EXPECT_LT(next, allowed.size()) << "unexpected progress " << value;
    }
}

} // namespace

TEST(AssistantInstall, FreshInstallWritesEntryListRightsAndShortcuts)
{
    TestProduct p;
    std::vector<int> progress;
    ASSERT_EQ(
        RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons(), &progress),
        0);
    ExpectProgress(progress, {0, 5, 10, 15, 70, 80, 95, 100});

    std::wstring key = p.UninstallKey(0);
    // ProductKey ties the entry to the product key whose list names the folder; InstallFinalPath
    // records where the folder really is.
    std::vector<std::wstring> expectedNames = {
        L"DisplayName",  L"UninstallString", L"DisplayIcon", L"InstallLocation", L"HelpLink",
        L"URLInfoAbout", L"URLUpdateInfo",   L"ProductKey",  L"InstallFinalPath"};
    // Wine lists values sorted by name, so only the set of names can be compared here.
    std::vector<std::wstring> names = ValueNames(key);
    std::sort(names.begin(), names.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(MachineString(key, L"DisplayName"), p.fullName);
    std::wstring desktop = SpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
    EXPECT_EQ(MachineString(key, L"UninstallString"), L"\"" + p.folder +
                                                          L"\\Launcher.exe\" /uninstall \"" +
                                                          desktop + L"\\Kelvash Game.lnk\"");
    EXPECT_EQ(MachineString(key, L"DisplayIcon"), L"\"" + p.folder + L"\\Launcher.exe\",0");
    EXPECT_EQ(MachineString(key, L"InstallLocation"), p.folder);
    EXPECT_EQ(MachineString(key, L"ProductKey"), p.regPath);
    EXPECT_EQ(MachineString(key, L"URLUpdateInfo"), L"https://example.invalid/update");
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), p.folder);

    std::wstring sid = CurrentUserSidString();
    // On the keys the user's entry is the key's own: keys made below them later never get it.
    std::wstring expectedDacl = L"D:(A;OICI;GA;;;BA)(A;;GA;;;" + sid +
                                L")(A;OICI;GXGR;;;BU)(A;OICI;GA;;;SY)(A;OICI;CC;;;WD)";
    EXPECT_EQ(KeyDaclSddl(p.regPath), expectedDacl);
    EXPECT_EQ(KeyDaclSddl(p.regPath + L"\\Install"), expectedDacl);

    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Kelvash Game.lnk"));
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Tool.lnk"));
    EXPECT_FALSE(PathExists(SpecialFolderPath(CSIDL_COMMON_STARTMENU) + L"\\Tool.lnk"));
}

TEST(AssistantInstall, SecondInstallGetsTheNextSlot)
{
    TestProduct p;
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    std::wstring first = p.folder;
    // An installation with files; an empty one is dropped from the list before an install.
    ASSERT_TRUE(WriteTextFile(first + L"\\Launcher.exe", "MZ"));
    p.folder = p.root + L"\\Second";
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    EXPECT_EQ(MachineString(p.UninstallKey(1), L"DisplayName"), p.fullName + L" (2)");
    EXPECT_EQ(MachineString(p.UninstallKey(1), L"InstallLocation"), p.folder);
    EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), first);
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory1"), p.folder);
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Kelvash Game (2).lnk"));
}

TEST(AssistantInstall, ReinstallKeepsTheSlotAndRewritesTheEntry)
{
    TestProduct p;
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    ASSERT_TRUE(SetMachineString(p.UninstallKey(0), L"Stale", L"old"));
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\client.dat", "x"));
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    EXPECT_EQ(MachineString(p.UninstallKey(0), L"Stale"), L"");
    EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), p.folder);
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(1)));
    EXPECT_TRUE(PathExists(p.folder + L"\\client.dat"));
}

TEST(AssistantInstall, NonEmptyUnregisteredFolderIsRefused)
{
    TestProduct p;
    SHCreateDirectoryExW(nullptr, p.folder.c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\someone-elses.txt", "keep"));
    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()),
              RefusedTarget);
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    EXPECT_TRUE(PathExists(p.folder + L"\\someone-elses.txt"));
}

TEST(AssistantInstall, IconUpdateDeletesRemovedApplicationsOnly)
{
    TestProduct p;
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    std::vector<IconRecord> icons = {MakeIcon(L"Tool", L"bin\\tool.exe", false),
                                     MakeIcon(L"Extra", L"extra.exe", true)};
    std::vector<int> progress;
    EXPECT_EQ(
        RunAssistant(eLauncherCmd_IconUpdate, p.Record(eLauncherCmd_IconUpdate), icons, &progress),
        0);
    EXPECT_EQ(progress, (std::vector<int>{50, 100}));
    EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Tool.lnk"));
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Extra.lnk"));
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Kelvash Game.lnk"));
}

TEST(AssistantInstall, GetRightsOnlyForARegisteredInstallation)
{
    TestProduct p;
    EXPECT_EQ(RunAssistant(eLauncherCmd_GetRights, p.Record(eLauncherCmd_GetRights), {}),
              RefusedTarget);
    EXPECT_FALSE(MachineKeyExists(p.regPath));

    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    DeleteMachineTree(p.regPath + L"\\Install\\Extra");
    std::vector<int> progress;
    EXPECT_EQ(RunAssistant(eLauncherCmd_GetRights, p.Record(eLauncherCmd_GetRights), {}, &progress),
              0);
    EXPECT_TRUE(progress.empty());
    EXPECT_NE(KeyDaclSddl(p.regPath).find(L"(A;;GA;;;" + CurrentUserSidString() + L")"),
              std::wstring::npos);
}

TEST(AssistantInstall, GroupOrOtherAccountIsNeverMadeOwner)
{
    TestProduct p;
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    std::wstring before = KeyDaclSddl(p.regPath);
    for (const wchar_t* account : {L"Everyone", L"BUILTIN\\Users", L"NT AUTHORITY\\SYSTEM"}) {
        AssistantCommandRecord record = p.Record(eLauncherCmd_GetRights);
        SetText(record.chUserName, account);
        EXPECT_EQ(RunAssistant(eLauncherCmd_GetRights, record, {}), CntMakeSD) << Narrow(account);
    }
    EXPECT_EQ(KeyDaclSddl(p.regPath), before);
}

// The install-folder list is writable by the user; its entries alone prove nothing.
TEST(AssistantAttack, ListedSystemFolderIsNeverActedOn)
{
    TestProduct p;
    wchar_t windows[MAX_PATH];
    GetWindowsDirectoryW(windows, MAX_PATH);
    ASSERT_TRUE(SetMachineString(p.regPath + L"\\Install", L"Directory", windows));
    ASSERT_TRUE(SetMachineString(p.UninstallKey(0), L"InstallLocation", windows));
    AssistantCommandRecord record = p.Record(eLauncherCmd_Uninstall);
    SetText(record.chInstallFolder, windows);
    SetText(record.chLauncherName, L"win.ini");
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, record, {}), RefusedTarget);
    EXPECT_EQ(RunAssistant(eLauncherCmd_GetRights, record, {}), RefusedTarget);
    EXPECT_TRUE(PathExists(std::wstring(windows) + L"\\win.ini"));
    EXPECT_TRUE(PathExists(std::wstring(windows) + L"\\system32\\kernel32.dll"));
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), windows);
}

TEST(AssistantAttack, RefusedFieldsChangeNothing)
{
    struct Row {
        const char* what;
        const wchar_t* field;
        std::wstring value;
        int code;
    };
    std::vector<Row> rows = {
        {"launcher name with a parent step", L"launcher", L"..\\x", RefusedTarget},
        {"full name naming the Startup folder", L"full", L"Startup", RefusedTarget},
        {"registry path outside SOFTWARE", L"reg", L"SYSTEM\\KelvashTestAttack", RefusedTarget},
        {"registry path of the system", L"reg", L"SOFTWARE\\Microsoft\\KelvashTestAttack",
         RefusedTarget},
        {"system folder", L"folder", L"C:\\windows\\KelvashTestAttack", RefusedTarget},
    };
    std::wstring startup = SpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"\\Startup";
    for (const Row& row : rows) {
        TestProduct p;
        AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
        std::wstring field = row.field;
        if (field == L"launcher")
            SetText(record.chLauncherName, row.value);
        else if (field == L"full")
            SetText(record.chFullName, row.value);
        else if (field == L"reg")
            SetText(record.chRegPath, row.value);
        else
            SetText(record.chInstallFolder, row.value);
        EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), row.code) << row.what;
        EXPECT_FALSE(MachineKeyExists(L"SYSTEM\\KelvashTestAttack")) << row.what;
        EXPECT_FALSE(MachineKeyExists(L"SOFTWARE\\Microsoft\\KelvashTestAttack")) << row.what;
        EXPECT_FALSE(PathExists(L"C:\\windows\\KelvashTestAttack")) << row.what;
        EXPECT_FALSE(PathExists(startup + L"\\Kelvash Game.lnk")) << row.what;
        EXPECT_FALSE(PathExists(p.root + L"\\x")) << row.what;
        EXPECT_FALSE(MachineKeyExists(
            L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Startup 0"));
    }
}

TEST(AssistantAttack, ShortcutNamesThatArePathsAreSkipped)
{
    TestProduct p;
    std::vector<IconRecord> icons = {MakeIcon(L"..\\Startup\\Evil", L"Launcher.exe", true),
                                     MakeIcon(L"Startup", L"Launcher.exe", true),
                                     MakeIcon(L"Outside", L"..\\..\\evil.exe", true),
                                     MakeIcon(L"Good", L"Launcher.exe", true)};
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), icons), 0);
    EXPECT_FALSE(PathExists(SpecialFolderPath(CSIDL_COMMON_STARTUP) + L"\\Evil.lnk"));
    EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Startup.lnk"));
    EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Outside.lnk"));
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Good.lnk"));
}

TEST(AssistantAttack, KillOfAProcessOutsideTheInstallationIsRefused)
{
    TestProduct p;
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    // A process whose image lies outside the installation.
    std::wstring outside = p.root + L"\\outside.exe";
    ASSERT_TRUE(
        CopyFileW(UnixToWinePath(UPDATE_INSTALLER_STANDIN).c_str(), outside.c_str(), FALSE));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring line = L"\"" + outside + L"\" --sleep";
    ASSERT_TRUE(CreateProcessW(outside.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    AssistantCommandRecord record = p.Record(eLauncherCmd_KillProcess);
    SetText(record.chTemp, outside);
    EXPECT_EQ(RunAssistant(eLauncherCmd_KillProcess, record, {}), RefusedTarget);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 500), static_cast<DWORD>(WAIT_TIMEOUT));

    // The same program inside the installation is ended.
    std::wstring inside = p.folder + L"\\client.exe";
    ASSERT_TRUE(CopyFileW(outside.c_str(), inside.c_str(), FALSE));
    PROCESS_INFORMATION client = {};
    line = L"\"" + inside + L"\" --sleep";
    ASSERT_TRUE(CreateProcessW(inside.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &client));
    Sleep(300);
    SetText(record.chTemp, inside);
    EXPECT_EQ(RunAssistant(eLauncherCmd_KillProcess, record, {}), 0);
    EXPECT_EQ(WaitForSingleObject(client.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));

    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    for (HANDLE h : {process.hProcess, process.hThread, client.hProcess, client.hThread})
        CloseHandle(h);
}

// The default place: a folder made inside the program files, which is itself no installation.
TEST(AssistantInstall, NewFolderInsideTheProgramFilesIsMade)
{
    TestProduct p;
    p.folder = SpecialFolderPath(CSIDL_PROGRAM_FILES) + L"\\" + p.fullName;
    RemoveTree(p.folder);
    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    EXPECT_TRUE(PathExists(p.folder));
    EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), p.folder);
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), p.folder);
    RemoveTree(p.folder);
}

// The list entry cannot be written (the list key's security lets nobody change it): the
// uninstall entry and the shortcuts stay, and the result says the list failed.
TEST(AssistantInstall, ListWriteFailureKeepsTheEntryAndMakesTheShortcuts)
{
    TestProduct p;
    std::wstring listKey = p.regPath + L"\\Install";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, listKey.c_str(), &key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR readOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;OICI;KR;;;WD)", SDDL_REVISION_1, &readOnly, nullptr));
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, readOnly), ERROR_SUCCESS);
    LocalFree(readOnly);
    RegCloseKey(key);

    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()),
              CntPutInstDirToReg);
    EXPECT_EQ(MachineString(listKey, L"Directory"), L"");
    EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), p.folder);
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Tool.lnk"));
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Kelvash Game.lnk"));

    // Cleaned up by the fixture once the key may be changed again.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, listKey.c_str(), 0, WRITE_DAC, &key),
              ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:(A;OICI;KA;;;WD)", SDDL_REVISION_1, &open, nullptr));
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, open);
    LocalFree(open);
    RegCloseKey(key);
}
