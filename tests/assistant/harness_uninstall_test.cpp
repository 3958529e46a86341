// Uninstall and renaming of an installation through the assistant.
#include "assistant_fixture_win.h"

#include "foundation/shortcuts_win.h"

#include <shlobj.h>

namespace {

// The launcher file is written after the command has succeeded; later tests look for it to see
// whether the folder was kept, moved or emptied. A failed assertion leaves only this function, and
// the calling test runs on.
void Install(const TestProduct& p)
{
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\Launcher.exe", "MZ launcher"));
}

// Builds the text a rename takes in chTemp: five quoted fields and a bare 0. The new folder comes
// first; the full name, registry path and icon name are those of the old product. The new names
// travel in the record itself, so record and argument may come from different products.
std::wstring RenameArgument(const std::wstring& newFolder, const TestProduct& old)
{
    return L"\"" + newFolder + L"\" \"KT\" \"" + old.fullName + L"\" \"" + old.regPath + L"\" \"" +
           old.iconName + L"\" 0";
}

// Writes one application entry of 652 bytes: the name from byte 0, the program from byte 130, both
// as two-byte characters with the low byte first. The second character of the name lands in byte
// 2, that of the program in byte 132. Up to 64 characters of name and 260 of program leave a
// closing zero.
bool WriteAppList(const std::wstring& folder, const std::wstring& name, const std::wstring& exec)
{
    std::string bytes(652, '\0');
    // Only the low byte is stored, the high one stays 0 from the fill, so the text must keep to
    // characters below 256.
    for (size_t i = 0; i < name.size(); ++i)
        bytes[i * 2] = static_cast<char>(name[i]);
    for (size_t i = 0; i < exec.size(); ++i)
        bytes[130 + i * 2] = static_cast<char>(exec[i]);
    return WriteTextFile(folder + L"\\applist.dat", bytes);
}

} // namespace

TEST(AssistantUninstall, RemovesTheInstallationButLockedFilesAndNestedLaunchers)
{
    TestProduct p;
    Install(p);
    std::wstring sub = p.folder + L"\\data";
    CreateDirectoryW(sub.c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\a.txt", "a"));
    ASSERT_TRUE(WriteTextFile(sub + L"\\b.txt", "b"));
    ASSERT_TRUE(WriteTextFile(sub + L"\\Launcher.exe", "nested launcher"));
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\locked.txt", "locked"));
    ASSERT_TRUE(WriteAppList(p.folder, L"Tool", L"bin\\tool.exe"));
    // The handle shares reading but not deletion, so the assistant cannot delete this file while
    // it is open. The uninstall must still answer 0.
    HANDLE locked = CreateFileW((p.folder + L"\\locked.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);

    std::vector<int> progress;
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}, &progress),
              0);
    CloseHandle(locked);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0);
    // Progress reaches 100 although a file was left behind.
    EXPECT_EQ(progress.back(), 100);

    EXPECT_FALSE(PathExists(p.folder + L"\\a.txt"));
    EXPECT_FALSE(PathExists(sub + L"\\b.txt"));
    EXPECT_FALSE(PathExists(p.folder + L"\\Launcher.exe"));
    // Only the launcher directly in the installation folder goes. One deeper down stays, while
    // b.txt beside it is removed.
    EXPECT_TRUE(PathExists(sub + L"\\Launcher.exe"));
    EXPECT_TRUE(PathExists(p.folder + L"\\locked.txt"));
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    // A value that is no longer there reads as an empty string, so this is the check that the
    // folder was taken off the list.
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), L"");
    EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Tool.lnk"));
    EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Kelvash Game.lnk"));
}

TEST(AssistantUninstall, UnregisteredFolderIsRefusedAsFailure)
{
    TestProduct p;
    Install(p);
    // This product is never installed; only its folder is created, so the folder exists without
    // any registration.
    TestProduct other;
    SHCreateDirectoryExW(nullptr, other.folder.c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(other.folder + L"\\keep.txt", "keep"));
    AssistantCommandRecord record = p.Record(eLauncherCmd_Uninstall);
    // Everything else in the record still belongs to the installed product. The folder alone
    // decides the refusal.
    SetText(record.chInstallFolder, other.folder);
    std::vector<int> progress;
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, record, {}, &progress), RefusedTarget);
    // No progress at all means the refusal came before the work began.
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(PathExists(other.folder + L"\\keep.txt"));
    EXPECT_TRUE(MachineKeyExists(p.UninstallKey(0)));
}

TEST(AssistantUninstall, FolderAlreadyGoneStillCleansTheRegistry)
{
    TestProduct p;
    Install(p);
    // The folder is removed behind the assistant's back, so the uninstall finds the registration
    // but no files. That must count as success, otherwise the entry could never be cleared.
    ASSERT_TRUE(RemoveTree(p.folder));
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), L"");
}

namespace {

// Starts a program that waits until it is ended, copied to path.
bool StartSleeper(const std::wstring& path, PROCESS_INFORMATION& process)
{
    if (!CopyFileW(UnixToWinePath(UPDATE_INSTALLER_STANDIN).c_str(), path.c_str(), FALSE))
        return false;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // CreateProcessW may write into the command line it is given, so the line is kept in a string
    // of its own and passed as a writable buffer.
    std::wstring line = L"\"" + path + L"\" --sleep";
    if (!CreateProcessW(path.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Gives the program time to be up before the test goes on.
    Sleep(300);
    return true;
}

} // namespace

// The player stopped it: not a failure. The client was ended first; the registration stays so
// the uninstall can be run again.
TEST(AssistantUninstall, CancelledUninstallAnswersZeroEndsTheClientAndKeepsTheRegistration)
{
    TestProduct p;
    Install(p);
    // The many files give the uninstall enough work for the cancel to arrive before it is
    // finished.
    for (int i = 0; i < 300; ++i)
        WriteTextFile(p.folder + L"\\file" + std::to_wstring(i) + L".dat", "data");
    PROCESS_INFORMATION client = {};
    ASSERT_TRUE(StartSleeper(p.folder + L"\\client.exe", client));
    CLauncherHarness harness;
    AssistantCommandRecord record = p.Record(eLauncherCmd_Uninstall);
    // No icons are passed with this command, so the record must not announce any.
    record.nIconCount = 0;
    // The last argument makes this the cancelled run; the answer is 0 as for a finished one, so
    // only the state left behind tells the two apart.
    EXPECT_EQ(harness.RunCommand(eLauncherCmd_Uninstall, &record, {}, 60000, true), 0);
    // The wait succeeds only if the assistant ended the client. The TerminateProcess after it is
    // for the case that this check failed, so that no sleeper is left over.
    EXPECT_EQ(WaitForSingleObject(client.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    TerminateProcess(client.hProcess, 0);
    CloseHandle(client.hProcess);
    CloseHandle(client.hThread);
    EXPECT_TRUE(MachineKeyExists(p.UninstallKey(0)));
    // Both the entry and the listed folder must remain, since an uninstall of an unregistered
    // folder is refused.
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), p.folder);
    EXPECT_TRUE(PathExists(p.folder + L"\\Launcher.exe"));
}

// Nothing is locked and no launcher is nested here, so in contrast to the first test the folder
// itself must go as well, and the uninstall must stop there and not climb to its parent.
TEST(AssistantUninstall, CleanUninstallRemovesTheInstallationFolder)
{
    TestProduct p;
    Install(p);
    CreateDirectoryW((p.folder + L"\\data").c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\data\\level.dat", "level"));
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\client.exe", "MZ client"));
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    EXPECT_FALSE(PathExists(p.folder)) << "the emptied installation folder is left behind";
    EXPECT_TRUE(PathExists(p.root)) << "the folder above stays";
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
}

// An entry in the seven-value form of older installs (no "ProductKey", no final path) is
// registered by its listing and its InstallLocation when the launcher in its folder carries the
// product key in its configuration (the entry then gets both values); where the product key is
// named it must be this one. Tests of older entries that do not count: AssistantAttack.
TEST(AssistantRegistration, EntriesWithoutProductKeyAreRegisteredInstallations)
{
    // One command run against a freshly installed product whose entry was turned into the older
    // form. With a productKey that value is added to the entry before the run.
    struct Row {
        const char* what;
        int32_t command;
        const wchar_t* productKey; // nullptr: no value
        int expected;
    };
    const Row rows[] = {
        {"uninstall", eLauncherCmd_Uninstall, nullptr, 0},
        {"rights", eLauncherCmd_GetRights, nullptr, 0},
        {"icon update", eLauncherCmd_IconUpdate, nullptr, 0},
        {"rename", eLauncherCmd_SetLongName, nullptr, 0},
        {"uninstall, entry of another key", eLauncherCmd_Uninstall, L"SOFTWARE\\Elsewhere",
         RefusedTarget},
        {"rights, entry of another key", eLauncherCmd_GetRights, L"SOFTWARE\\Elsewhere",
         RefusedTarget},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestProduct p;
        Install(p);
        // Replaces the plain text that Install wrote with a launcher that carries the product key,
        // without which the older entry would not count.
        ASSERT_TRUE(WriteLauncherImage(p.folder + L"\\Launcher.exe", p.regPath));
        ASSERT_TRUE(MakeOlderEntry(p.UninstallKey(0)));
        // Set after the conversion, so that the entry is the older form plus this single value,
        // here naming a different product.
        if (row.productKey)
            ASSERT_TRUE(SetMachineString(p.UninstallKey(0), L"ProductKey", row.productKey));
        // Install has already made the shortcuts. They are removed so that a Tool.lnk found later
        // can only come from the icon update.
        ASSERT_TRUE(RemoveTree(p.ProgramsFolder()));
        AssistantCommandRecord record = p.Record(row.command);
        std::wstring renamed = p.root + L"\\Renamed";
        if (row.command == eLauncherCmd_SetLongName)
            SetText(record.chTemp, RenameArgument(renamed, p));
        EXPECT_EQ(RunAssistant(row.command, record, p.Icons()), row.expected);
        // The checks below serve both outcomes. For an expected 0, done is true and an uninstall
        // must have removed folder and entry; for RefusedTarget it is false and both must still be
        // there.
        bool done = row.expected == 0;
        switch (row.command) {
        case eLauncherCmd_Uninstall:
            EXPECT_EQ(PathExists(p.folder), !done);
            EXPECT_EQ(MachineKeyExists(p.UninstallKey(0)), !done);
            break;
        case eLauncherCmd_IconUpdate:
            EXPECT_EQ(PathExists(p.ProgramsFolder() + L"\\Tool.lnk"), done);
            break;
        case eLauncherCmd_SetLongName:
            EXPECT_EQ(PathExists(renamed + L"\\Launcher.exe"), done);
            // The listed folder has to follow the files: the new folder after a rename that was
            // done, the old one otherwise.
            EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"),
                      done ? renamed : p.folder);
            break;
        // For the rights command only the answer is checked.
        default:
            break;
        }
    }
}

// Windows does not delete the file of a running program, so the client has to be ended before the
// files are removed. The missing client.exe afterwards depends on that order.
TEST(AssistantUninstall, EndsTheClientInsideTheInstallation)
{
    TestProduct p;
    Install(p);
    std::wstring client = p.folder + L"\\client.exe";
    ASSERT_TRUE(CopyFileW(UnixToWinePath(UPDATE_INSTALLER_STANDIN).c_str(), client.c_str(), FALSE));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring line = L"\"" + client + L"\" --sleep";
    ASSERT_TRUE(CreateProcessW(client.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    Sleep(300);
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    // The process handle stays valid after the program has ended, so the wait can tell that it
    // did.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 5000), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_FALSE(PathExists(client));
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

// The client's program as configured need not be a plain path inside the folder: the
// uninstall then ends no process and still removes the installation.
TEST(AssistantUninstall, ClientPathOutsideTheFolderIsNotEndedButTheUninstallGoesOn)
{
    // The first path stays inside the folder but has a forward slash. The second climbs out at
    // once; the third goes into bin and then up two levels, which ends beside the installation
    // folder.
    const wchar_t* clients[] = {L"\\bin/game.exe", L"\\..\\game.exe", L"\\bin\\..\\..\\x.exe"};
    for (const wchar_t* client : clients) {
        SCOPED_TRACE(Narrow(client));
        TestProduct p;
        Install(p);
        AssistantCommandRecord record = p.Record(eLauncherCmd_Uninstall);
        SetText(record.chTemp, p.folder + client);
        // The harness is used directly because the log is read afterwards.
        CLauncherHarness harness;
        record.nIconCount = 0;
        EXPECT_EQ(harness.RunCommand(eLauncherCmd_Uninstall, &record), 0);
        EXPECT_FALSE(PathExists(p.folder));
        EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
        // The log names the path as it was configured, not a resolved form of it.
        EXPECT_NE(harness.ReadLog().find("Uninstall: no process ended, the client is not a path "
                                         "in the folder: " +
                                         Narrow(p.folder + client)),
                  std::string::npos);
    }
}

// The uninstall no longer refuses a client path outside the folder: a program running there
// is not ended by it.
TEST(AssistantUninstall, ProgramOutsideTheFolderNamedAsTheClientKeepsRunning)
{
    TestProduct p;
    Install(p);
    // Beside the installation folder, under the same root, so that the second spelling below
    // reaches it with one step up.
    std::wstring outside = p.root + L"\\Elsewhere\\client.exe";
    SHCreateDirectoryExW(nullptr, (p.root + L"\\Elsewhere").c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileW(UnixToWinePath(UPDATE_INSTALLER_STANDIN).c_str(), outside.c_str(), FALSE));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::wstring line = L"\"" + outside + L"\" --sleep";
    ASSERT_TRUE(CreateProcessW(outside.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    Sleep(300);
    // Two spellings of the same file. The first is plainly outside; the second begins with the
    // installation folder and leaves it through "..", so comparing only the beginning of the path
    // would take it for the client.
    for (const std::wstring& client : {outside, p.folder + L"\\..\\Elsewhere\\client.exe"}) {
        SCOPED_TRACE(Narrow(client));
        AssistantCommandRecord record = p.Record(eLauncherCmd_Uninstall);
        SetText(record.chTemp, client);
        EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, record, {}), 0);
        // A limit of 0 only asks for the state: WAIT_TIMEOUT means the program is still running.
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the program outside the folder was ended";
        // The uninstall has just removed the product. Without a new installation the second pass
        // would be refused as unregistered.
        Install(p);
    }
    TerminateProcess(process.hProcess, 0);
    // TerminateProcess returns before the program is gone, and until then its file cannot be
    // deleted.
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
}

// A rename remakes the applications' menu shortcuts in the new folder; shortcuts into another
// folder whose name only begins like the old one's stay as they are.
TEST(AssistantRename, ApplicationShortcutsFollowTheFolder)
{
    TestProduct p;
    AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
    // Makes the install place the shortcuts in the common start menu too, besides the product's
    // programs folder.
    record.bIconStartMenu = 1;
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), 0);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\Launcher.exe", "MZ launcher"));
    std::wstring startMenu = SpecialFolderPath(CSIDL_COMMON_STARTMENU);
    ASSERT_TRUE(PathExists(p.ProgramsFolder() + L"\\Tool.lnk"));
    ASSERT_TRUE(PathExists(startMenu + L"\\Tool.lnk"));
    // Another program beside the installation, in a folder named like it.
    std::wstring sibling = p.root + L"\\Game2\\other.exe";
    CoInitialize(nullptr);
    IShellLinkW* link = CreateShellLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = nullptr;
    // The target need not exist to be stored in the shortcut, so other.exe is never created.
    ASSERT_TRUE(SUCCEEDED(link->SetPath(sibling.c_str())));
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    std::wstring foreign = startMenu + L"\\Other " + p.id + L".lnk";
    ASSERT_TRUE(SUCCEEDED(file->Save(foreign.c_str(), TRUE)));
    // Both interfaces are released before CoUninitialize, as COM requires.
    file->Release();
    link->Release();
    CoUninitialize();

    std::wstring newFolder = p.root + L"\\Renamed";
    // The record is the one used for the install, so its own command number has to be changed
    // along with the command that is sent.
    record.nCommand = eLauncherCmd_SetLongName;
    SetText(record.chTemp, RenameArgument(newFolder, p));
    EXPECT_EQ(RunAssistant(eLauncherCmd_SetLongName, record, p.Icons()), 0);
    for (const std::wstring& path :
         {p.ProgramsFolder() + L"\\Tool.lnk", startMenu + L"\\Tool.lnk"}) {
        HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(opened, INVALID_HANDLE_VALUE) << Narrow(path);
        // The shortcut being present is not enough, since the old one had the same path. Its
        // content must point into the new folder.
        EXPECT_TRUE(IsShortcutOfInstallation(opened, newFolder)) << Narrow(path);
        CloseHandle(opened);
    }
    EXPECT_TRUE(PathExists(foreign)) << "another program's shortcut is left alone";
    // The common start menu belongs to the whole machine, so the test removes what was put there,
    // including the foreign shortcut.
    for (const wchar_t* name : {L"\\Tool.lnk", L"\\Kelvash Game.lnk"})
        DeleteFileW((startMenu + name).c_str());
    DeleteFileW(foreign.c_str());
}

TEST(AssistantRename, EqualRegistryPathsKeepTheSlotUnderTheNewName)
{
    TestProduct p;
    Install(p);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\client.dat", "client"));
    std::wstring newFolder = p.root + L"\\Renamed";
    AssistantCommandRecord record = p.Record(eLauncherCmd_SetLongName);
    SetText(record.chTemp, RenameArgument(newFolder, p));
    // Folder and full name change together while the registry path stays the same.
    std::wstring newName = p.fullName + L" Deluxe";
    SetText(record.chFullName, newName);
    std::vector<int> progress;
    EXPECT_EQ(RunAssistant(eLauncherCmd_SetLongName, record, p.Icons(), &progress), 0);
    EXPECT_EQ(progress.back(), 100);

    EXPECT_FALSE(PathExists(p.folder));
    EXPECT_TRUE(PathExists(newFolder + L"\\client.dat"));
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), newFolder);
    // The entry's key is the full name plus the slot number, so slot 0 is kept and only the name
    // in front of it changes.
    std::wstring newKey =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + newName + L" 0";
    EXPECT_EQ(MachineString(newKey, L"InstallLocation"), newFolder);
    EXPECT_EQ(MachineString(newKey, L"DisplayName"), newName);
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0))) << "the entry under the old name is gone";
    // The product object still has the old name, so the entry and the programs folder under the
    // new name are removed here by hand.
    DeleteMachineTree(newKey);
    RemoveTree(SpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"\\" + newName);
}

TEST(AssistantRename, DifferentRegistryPathsMoveTheRegistration)
{
    TestProduct p;
    Install(p);
    TestProduct target; // the new product key and names
    std::wstring newFolder = p.root + L"\\Moved";
    // The record describes the new product, but its install folder is the old one, because that is
    // where the files still are. The old registration is named by the rename argument.
    AssistantCommandRecord record = target.Record(eLauncherCmd_SetLongName);
    SetText(record.chInstallFolder, p.folder);
    SetText(record.chTemp, RenameArgument(newFolder, p));
    EXPECT_EQ(RunAssistant(eLauncherCmd_SetLongName, record, target.Icons()), 0);

    EXPECT_TRUE(PathExists(newFolder + L"\\Launcher.exe"));
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    // The old product must lose both its entry and its listed folder, and the new one must gain
    // both, pointing to the new folder.
    EXPECT_EQ(MachineString(p.regPath + L"\\Install", L"Directory"), L"");
    EXPECT_EQ(MachineString(target.regPath + L"\\Install", L"Directory"), newFolder);
    EXPECT_EQ(MachineString(target.UninstallKey(0), L"InstallLocation"), newFolder);
}

TEST(AssistantRename, RefusedTargetsLeaveEverythingInPlace)
{
    TestProduct p;
    Install(p);
    std::wstring occupied = p.root + L"\\Occupied";
    CreateDirectoryW(occupied.c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(occupied + L"\\keep.txt", "keep"));
    // An occupied destination is a failed move (1); a target elsewhere is refused.
    const std::pair<std::wstring, int> targets[] = {
        {occupied, CntCreateDir},
        {L"C:\\KelvashElsewhere\\Game", RefusedTarget},
        {p.root + L"\\..\\Escape", RefusedTarget},
    };
    for (const auto& target : targets) {
        AssistantCommandRecord record = p.Record(eLauncherCmd_SetLongName);
        SetText(record.chTemp, RenameArgument(target.first, p));
        EXPECT_EQ(RunAssistant(eLauncherCmd_SetLongName, record, {}), target.second)
            << Narrow(target.first);
        // Checked after each target, which also makes sure that the next pass starts from the same
        // untouched installation.
        EXPECT_TRUE(PathExists(p.folder + L"\\Launcher.exe"));
        EXPECT_TRUE(PathExists(occupied + L"\\keep.txt"));
        EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), p.folder);
    }
    // The refusal has to come before any folder is created for the target.
    EXPECT_FALSE(PathExists(L"C:\\KelvashElsewhere"));
}

TEST(AssistantRename, CaseOnlyChangeMovesNothingButReRegisters)
{
    TestProduct p;
    Install(p);
    // Windows treats this as the same folder as the installed one. Taken for a separate
    // destination it would count as occupied and give CntCreateDir, as in the test above, so the
    // rename has to notice that old and new are equal.
    std::wstring sameFolder = p.root + L"\\GAME";
    AssistantCommandRecord record = p.Record(eLauncherCmd_SetLongName);
    SetText(record.chTemp, RenameArgument(sameFolder, p));
    EXPECT_EQ(RunAssistant(eLauncherCmd_SetLongName, record, p.Icons()), 0);
    EXPECT_TRUE(PathExists(p.folder + L"\\Launcher.exe"));
    EXPECT_TRUE(MachineKeyExists(p.UninstallKey(0)));
}

// Run by the outside checks after they placed a Unix symbolic link to a folder outside the
// installation inside it (Wine cannot make links itself); skipped otherwise.
TEST(AssistantUninstall, LinksInsideTheInstallationAreRemovedNotFollowed)
{
    // With no buffer the call returns the size it would need, and 0 when the variable is not set.
    if (GetEnvironmentVariableW(L"KELVASH_REUSE_ID", nullptr, 0) == 0)
        GTEST_SKIP() << "needs a link placed from the Unix side by outside_checks.py";
    TestProduct p;
    // Install is not called first: the installation with the link inside must already be there, or
    // the uninstall would not answer 0.
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    // The victim folder lies outside the installation. Its file would be gone if the removal had
    // gone through the link.
    EXPECT_TRUE(PathExists(p.root + L"\\victim\\keep.txt"));
    // Wine cannot remove a Unix link to a folder (RemoveDirectoryW and DeleteFileW both fail),
    // so whether the link itself goes is not checked here.
}

// The install could not put the folder into the list (the list key lets nobody change it): the
// uninstall entry and the shortcuts stay, as the system's program list shows. That entry alone is
// enough for the installation to keep working and to be uninstalled.
TEST(AssistantUninstall, InstallationLeftOutOfTheListStillWorksAndUninstalls)
{
    TestProduct p;
    std::wstring listKey = p.regPath + L"\\Install";
    HKEY created = nullptr;
    // The key is made before the install so that its access list is already in force when the
    // assistant tries to write the folder into it.
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, listKey.c_str(), &created), ERROR_SUCCESS);
    RegCloseKey(created);
    // The list grants everyone read access and nothing more, and P keeps rights from being
    // inherited from the key above, so writing a value fails even for an administrator.
    ASSERT_TRUE(SetMachineKeyDacl(listKey, L"D:P(A;OICI;KR;;;WD)"));
    // The command is run directly because Install asserts an answer of 0. This error is reported
    // although the rest of the installation has been made and stays.
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()),
              CntPutInstDirToReg);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\Launcher.exe", "MZ launcher"));
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\client.dat", "client"));
    EXPECT_EQ(MachineString(listKey, L"Directory"), L"");
    EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), p.folder);
    // The key may be changed again later (the rights step sets it); the folder stays unlisted.
    ASSERT_TRUE(SetMachineKeyDacl(listKey, L"D:(A;OICI;KA;;;WD)"));

    EXPECT_EQ(RunAssistant(eLauncherCmd_GetRights, p.Record(eLauncherCmd_GetRights), {}), 0);
    // Removed so that its return after the icon update shows that the command did its work and was
    // not merely accepted.
    ASSERT_TRUE(DeleteFileW((p.ProgramsFolder() + L"\\Tool.lnk").c_str()));
    EXPECT_EQ(RunAssistant(eLauncherCmd_IconUpdate, p.Record(eLauncherCmd_IconUpdate), p.Icons()),
              0);
    EXPECT_TRUE(PathExists(p.ProgramsFolder() + L"\\Tool.lnk")) << "the icon update made it";

    // The uninstall, too, has to accept the folder on the strength of the uninstall entry, as the
    // list is still without it.
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    EXPECT_FALSE(PathExists(p.folder + L"\\client.dat"));
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Kelvash Game.lnk"));
}
