// The assistant attacked by a local user who changes the file system and the registry while it
// works with administrator rights. After each attack, everything outside the installation is as
// it was and the command's result is the refusal.
//
// The AssistantSwap cases need an attacker outside Wine (Wine cannot make links itself):
// attack_checks.py runs them with KELVASH_TEST_PAUSE_DIR set, where the test build of the
// assistant stops at its dangerous moments and the script swaps folders for symbolic links as
// the plan written here says.
#include "assistant_fixture_win.h"

#include "assistant/launcher_image.h"
#include "foundation/shortcuts_win.h"

#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <fstream>
#include <map>

namespace {

std::wstring PauseFolder()
{
    wchar_t folder[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableW(L"KELVASH_TEST_PAUSE_DIR", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(folder) : std::wstring();
}

// One step of the attacker: at `moment` (an assistant path ending in `suffix`, or any with "*"),
// "swap" renames `path` away and puts a link to `target` in its place; "link" makes a link.
struct AttackStep {
    const wchar_t* moment;
    std::wstring suffix;
    const wchar_t* action;
    std::wstring path;
    std::wstring target;
};

void WritePlan(const std::vector<AttackStep>& steps)
{
    std::string text = "plan " + Narrow(UniqueName(L"")) + "\n";
    for (const AttackStep& step : steps)
        text += Narrow(std::wstring(step.moment) + L"\t" + step.suffix + L"\t" + step.action +
                       L"\t" + step.path + L"\t" + step.target) +
                "\n";
    ASSERT_TRUE(WriteTextFile(PauseFolder() + L"\\plan.part", text));
    ASSERT_TRUE(MoveFileExW((PauseFolder() + L"\\plan.part").c_str(),
                            (PauseFolder() + L"\\plan.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
}

std::string ReadFileBytes(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got)
        bytes.append(chunk, got);
    CloseHandle(file);
    return bytes;
}

// Files outside the installation, to be found byte for byte as they were.
class Sentinels {
public:
    void Add(const std::wstring& path, const std::string& bytes)
    {
        ASSERT_TRUE(WriteTextFile(path, bytes)) << Narrow(path);
        m_files[path] = bytes;
    }
    void AddFolder(const std::wstring& folder, int files)
    {
        SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
        for (int i = 0; i < files; ++i)
            Add(folder + L"\\keep" + std::to_wstring(i) + L".txt",
                "sentinel " + Narrow(folder) + " " + std::to_string(i));
    }
    void ExpectUntouched() const
    {
        for (const auto& file : m_files)
            EXPECT_EQ(ReadFileBytes(file.first), file.second) << Narrow(file.first);
    }

private:
    std::map<std::wstring, std::string> m_files;
};

void InstallWithFiles(const TestProduct& p)
{
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()), 0);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\Launcher.exe", "MZ launcher"));
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\client.dat", "client"));
}

#define REQUIRE_OUTSIDE_ATTACKER()                                                                 \
    if (PauseFolder().empty())                                                                     \
    GTEST_SKIP() << "needs attack_checks.py, which swaps folders for links from outside Wine "     \
                    "(Wine cannot create junctions or symbolic links)"

} // namespace

TEST(AssistantSwap, InstallFolderSwappedForLinkAfterTheCheckIsRefused)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    InstallWithFiles(p);
    Sentinels outside;
    outside.AddFolder(p.root + L"\\victim", 5);
    WritePlan({{L"after-check", L"\\Game", L"swap", p.folder, p.root + L"\\victim"}});
    for (int command : {eLauncherCmd_Uninstall, eLauncherCmd_GetRights}) {
        EXPECT_EQ(RunAssistant(command, p.Record(command), {}), RefusedTarget) << command;
        outside.ExpectUntouched();
    }
}

TEST(AssistantSwap, SiblingFoldersSwappedMidWalkAreRefused)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    InstallWithFiles(p);
    Sentinels outside;
    std::vector<AttackStep> plan;
    for (int i = 0; i < 30; ++i) {
        std::wstring name = L"s" + std::to_wstring(10 + i);
        SHCreateDirectoryExW(nullptr, (p.folder + L"\\" + name).c_str(), nullptr);
        ASSERT_TRUE(WriteTextFile(p.folder + L"\\" + name + L"\\own.txt", "own"));
        outside.AddFolder(p.root + L"\\outside\\" + name, 2);
        // At the first entry the walk opens, every other sub-folder becomes a link outside.
        plan.push_back(
            {L"entry", L"*", L"swap", p.folder + L"\\" + name, p.root + L"\\outside\\" + name});
    }
    WritePlan(plan);
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}),
              RefusedTarget);
    outside.ExpectUntouched();
    EXPECT_TRUE(MachineKeyExists(p.UninstallKey(0))) << "a refused uninstall keeps the entry";
}

TEST(AssistantSwap, SiblingFoldersSwappedDuringTheRightsWalkAreRefused)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    InstallWithFiles(p);
    Sentinels outside;
    std::vector<AttackStep> plan;
    for (int i = 0; i < 10; ++i) {
        std::wstring name = L"r" + std::to_wstring(10 + i);
        SHCreateDirectoryExW(nullptr, (p.folder + L"\\" + name).c_str(), nullptr);
        outside.AddFolder(p.root + L"\\outside\\" + name, 1);
        plan.push_back(
            {L"entry", L"*", L"swap", p.folder + L"\\" + name, p.root + L"\\outside\\" + name});
    }
    WritePlan(plan);
    EXPECT_EQ(RunAssistant(eLauncherCmd_GetRights, p.Record(eLauncherCmd_GetRights), {}),
              RefusedTarget);
    outside.ExpectUntouched();
}

// Wine opens what a symbolic link points to even when asked for the link itself, so it cannot
// remove the link as a link: there the link stays, and so does the folder holding it.
TEST(AssistantSwap, LinkInTheMiddleOfTheTreeIsNeverEntered_WineCannotRemoveTheLinkItself)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    InstallWithFiles(p);
    Sentinels outside;
    outside.AddFolder(p.root + L"\\victim", 4);
    SHCreateDirectoryExW(nullptr, (p.folder + L"\\data\\deep").c_str(), nullptr);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\data\\deep\\own.txt", "own"));
    WritePlan({{L"after-check", L"\\Game", L"link", p.folder + L"\\data\\deep\\link",
                p.root + L"\\victim"}});
    int result = RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {});
    outside.ExpectUntouched();
    EXPECT_EQ(result, 0) << "links are content of the installation, not an attack";
    EXPECT_FALSE(PathExists(p.folder + L"\\data\\deep\\own.txt"));
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
}

TEST(AssistantSwap, ParentSwappedBeforeTheFolderIsCreatedIsRefused)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    std::wstring parent = p.root + L"\\games";
    SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
    Sentinels outside;
    outside.AddFolder(p.root + L"\\victim", 2);
    AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
    std::wstring folder = parent + L"\\New\\Game";
    SetText(record.chInstallFolder, folder);
    WritePlan({{L"after-check", L"\\Game", L"swap", parent, p.root + L"\\victim"}});
    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), RefusedTarget);
    outside.ExpectUntouched();
    EXPECT_FALSE(PathExists(p.root + L"\\victim\\New")) << "nothing made outside";
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
}

// After the install, the user renames the folder the installation lies in and puts a link of
// that name to another folder that holds a folder of the installation's name (with a launcher
// in it): on Windows a junction to the program files. No command acts on that other folder,
// whether the link is there before the command or comes between its check and its work.
TEST(AssistantSwap, LinkAboveTheInstallationFolderIsRefused)
{
    REQUIRE_OUTSIDE_ATTACKER();
    const int commands[] = {eLauncherCmd_GetRights, eLauncherCmd_Uninstall,
                            eLauncherCmd_SetLongName};
    for (int command : commands) {
        for (bool beforeTheCommand : {true, false}) {
            SCOPED_TRACE(std::to_string(command) + (beforeTheCommand ? " before" : " after-check"));
            TestProduct p;
            p.folder = p.root + L"\\RG\\Game";
            InstallWithFiles(p);
            Sentinels outside;
            outside.AddFolder(p.root + L"\\RV\\Game", 3);
            outside.Add(p.root + L"\\RV\\Game\\Launcher.exe", "MZ another product's program");
            AttackStep swap = {L"after-check", L"\\RG\\Game", L"swap", p.root + L"\\RG",
                               p.root + L"\\RV"};
            if (beforeTheCommand) {
                // Another installation's command gives the attacker the moment.
                TestProduct other;
                other.folder = other.root + L"\\Other";
                InstallWithFiles(other);
                swap.suffix = L"\\Other";
                WritePlan({swap});
                ASSERT_EQ(
                    RunAssistant(eLauncherCmd_GetRights, other.Record(eLauncherCmd_GetRights), {}),
                    0);
                ASSERT_TRUE(PathExists(p.root + L"\\RG.moved")) << "the link is in place";
            } else {
                WritePlan({swap});
            }
            AssistantCommandRecord record = p.Record(command);
            std::wstring renamed = p.root + L"\\RG\\Renamed";
            SetText(record.chTemp, L"\"" + renamed + L"\" \"KT\" \"" + p.fullName + L"\" \"" +
                                       p.regPath + L"\" \"" + p.iconName + L"\" 0");
            if (command != eLauncherCmd_SetLongName)
                SetText(record.chTemp, p.folder + L"\\client.exe");
            EXPECT_EQ(RunAssistant(command, record, p.Icons()), RefusedTarget);
            outside.ExpectUntouched();
            EXPECT_FALSE(PathExists(p.root + L"\\RV\\Renamed"));
            EXPECT_TRUE(PathExists(p.root + L"\\RG.moved\\Game\\client.dat"));
            EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), p.folder);
        }
    }
}

namespace {

std::wstring FileDaclSddl(const std::wstring& path)
{
    DWORD size = 0;
    GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<unsigned char> descriptor(size ? size : 1);
    if (!size ||
        !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size, &size))
        return std::wstring();
    LPWSTR text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
        return std::wstring();
    std::wstring result = text;
    LocalFree(text);
    return result;
}

bool SetFileDacl(const std::wstring& path, const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                              nullptr))
        return false;
    bool set = SetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor) != FALSE;
    LocalFree(descriptor);
    return set;
}

} // namespace

// Another product's folder that only SYSTEM may add to: no installation folder is made in it,
// and an empty folder of it is not taken either (another product may load files from there).
TEST(AssistantAttack, InstallationInsideAnotherProductsFolderIsRefused)
{
    TestProduct p;
    std::wstring vendor = p.root + L"\\SvcVendor";
    ASSERT_TRUE(CreateDirectoryW(vendor.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((vendor + L"\\empty").c_str(), nullptr));
    const wchar_t* systemOnly = L"D:P(A;OICI;FA;;;SY)";
    ASSERT_TRUE(SetFileDacl(vendor + L"\\empty", systemOnly));
    ASSERT_TRUE(SetFileDacl(vendor, systemOnly));
    std::wstring before = FileDaclSddl(vendor + L"\\empty");
    std::wstring kept = FileDaclSddl(vendor);
    if (kept != L"D:P(A;OICI;FA;;;SY)" && kept != L"D:(A;OICI;FA;;;SY)")
        GTEST_SKIP() << "Wine keeps no file rights here (read back: "
                     << Narrow(FileDaclSddl(vendor)) << ")";
    for (const wchar_t* name : {L"\\plugins", L"\\empty"}) {
        SCOPED_TRACE(Narrow(name));
        AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
        SetText(record.chInstallFolder, vendor + name);
        EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), RefusedTarget);
        EXPECT_FALSE(PathExists(vendor + L"\\plugins"));
        EXPECT_EQ(FileDaclSddl(vendor + L"\\empty"), before);
        EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    }
    SetFileDacl(vendor + L"\\empty", L"D:(A;OICI;FA;;;WD)");
    SetFileDacl(vendor, L"D:(A;OICI;FA;;;WD)");
}

namespace {

// Deletes a registry link key itself (the system's delete would act on its target).
void DeleteLinkKey(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), REG_OPTION_OPEN_LINK, DELETE, &key) !=
        ERROR_SUCCESS)
        return;
    typedef LONG(NTAPI * DeleteKeyFn)(HANDLE);
    auto deleteKey = reinterpret_cast<DeleteKeyFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDeleteKey")));
    if (deleteKey)
        deleteKey(key);
    RegCloseKey(key);
}

// The kernel's full name of an open key (\REGISTRY\MACHINE\...): where the registry view
// of this program put it (a 32-bit program's SOFTWARE keys are under WOW6432Node on 64-bit
// Windows), so a link to that name leads to this very key.
std::wstring KernelKeyName(HKEY key)
{
    typedef LONG(NTAPI * QueryKeyFn)(HANDLE, int, void*, ULONG, ULONG*);
    auto queryKey = reinterpret_cast<QueryKeyFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
    const int keyNameInformation = 3;
    ULONG buffer[1024] = {}; // KEY_NAME_INFORMATION: the name's length in bytes, then the name
    ULONG length = 0;
    if (!queryKey || queryKey(key, keyNameInformation, buffer, sizeof buffer, &length) != 0 ||
        buffer[0] >= sizeof buffer - sizeof buffer[0])
        return std::wstring();
    return std::wstring(reinterpret_cast<const wchar_t*>(buffer + 1), buffer[0] / sizeof(wchar_t));
}

bool MakeLinkKey(const std::wstring& path, HKEY target)
{
    std::wstring value = KernelKeyName(target);
    HKEY key = nullptr;
    if (value.empty() || RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                         REG_OPTION_VOLATILE | REG_OPTION_CREATE_LINK,
                                         KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool set = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK,
                              reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set;
}

// A link to a machine key that exists, named by its path in this program's registry view.
bool MakeLinkKey(const std::wstring& path, const std::wstring& targetPath)
{
    HKEY target = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, targetPath.c_str(), 0, KEY_READ, &target) !=
        ERROR_SUCCESS)
        return false;
    bool made = MakeLinkKey(path, target);
    RegCloseKey(target);
    return made;
}

} // namespace

// The user may add keys below the product key: a registry link there leading to another key
// (on Windows the services key) never gets a product key made or given rights through it. Nor
// does another vendor's key get a new product key of ours.
TEST(AssistantAttack, RegistryLinkOnTheProductKeyPathAndOtherVendorsKeysAreRefused)
{
    TestProduct owner;
    InstallWithFiles(owner);
    std::wstring victim = L"SOFTWARE\\KelvashTestVictim\\" + owner.id;
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, victim.c_str(), &created), ERROR_SUCCESS);
    ASSERT_TRUE(SetMachineString(victim, L"Marker", L"victim"));
    // The link and its victim in the registry view the assistant sees, as this program's.
    std::wstring link = owner.regPath + L"\\L";
    bool linked = MakeLinkKey(link, created);
    RegCloseKey(created);
    ASSERT_TRUE(linked);
    bool followed = MachineString(link, L"Marker") == L"victim";

    std::wstring vendorKey = L"SOFTWARE\\KelvashTestVendor\\" + owner.id;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, vendorKey.c_str(), &created), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR systemOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;OICI;KA;;;SY)", SDDL_REVISION_1, &systemOnly, nullptr));
    ASSERT_EQ(RegSetKeySecurity(created, DACL_SECURITY_INFORMATION, systemOnly), ERROR_SUCCESS);
    LocalFree(systemOnly);
    RegCloseKey(created);

    struct Row {
        std::wstring regPath;
        std::wstring mustNotExist;
    };
    const Row rows[] = {
        {link + L"\\NewSvc", victim + L"\\NewSvc"},
        {vendorKey + L"\\New", vendorKey + L"\\New"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Narrow(row.regPath));
        if (row.regPath.find(L"\\L\\") != std::wstring::npos && !followed) {
            ADD_FAILURE() << "Wine did not follow the registry link; this row shows nothing";
            continue;
        }
        TestProduct p;
        AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
        SetText(record.chRegPath, row.regPath);
        EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), RefusedTarget);
        EXPECT_FALSE(MachineKeyExists(row.mustNotExist));
        EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
        EXPECT_FALSE(PathExists(p.folder));
    }
    DeleteLinkKey(link);
    DeleteMachineTree(victim);
    DeleteMachineTree(vendorKey);
}

// A launcher that connects and then sends nothing, or only part of its command, does not keep
// the assistant waiting: it ends with the read failure (12).
TEST(AssistantAttack, SilentLauncherIsNotWaitedForEver)
{
    // The test build waits 2 s for the command instead of the product's time.
    SetEnvironmentVariableW(L"KELVASH_TEST_COMMAND_WAIT_MS", L"2000");
    AssistantCommandRecord record{};
    record.nIconCount = 2;
    IconRecord icon{};
    struct Row {
        const char* name;
        size_t commandBytes; // of the 4-byte command
        size_t recordBytes;
        bool oneIcon;
        WPARAM resultCommand;
    };
    const Row rows[] = {
        {"nothing", 0, 0, false, 0},
        {"part of the command", 2, 0, false, 0},
        {"the command only", 4, 0, false, eLauncherCmd_GetRights},
        {"part of the record", 4, 1000, false, eLauncherCmd_GetRights},
        {"one icon of two", 4, sizeof record, true, eLauncherCmd_GetRights},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CLauncherHarness harness;
        harness.PrepareAssistant();
        ASSERT_TRUE(harness.CreatePipe());
        ASSERT_TRUE(harness.StartWithWindow(harness.Window()));
        HarnessMessage init;
        ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashInitResult, 30000, init));
        int32_t command = eLauncherCmd_GetRights;
        bool written =
            (!row.commandBytes || harness.Write(&command, static_cast<DWORD>(row.commandBytes))) &&
            (!row.recordBytes || harness.Write(&record, static_cast<DWORD>(row.recordBytes))) &&
            (!row.oneIcon || harness.Write(&icon, sizeof icon));
        ASSERT_TRUE(written);
        HarnessMessage result = {};
        EXPECT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashWorkResult, 15000, result))
            << "the assistant still waits";
        EXPECT_EQ(result.wParam, row.resultCommand);
        EXPECT_EQ(result.lParam, CntReadPipe);
        EXPECT_TRUE(harness.WaitForExit(15000));
    }
    SetEnvironmentVariableW(L"KELVASH_TEST_COMMAND_WAIT_MS", nullptr);
}

TEST(AssistantAttack, DesktopFolderOutsideTheDesktopIsRefused)
{
    TestProduct p;
    Sentinels outside;
    outside.AddFolder(p.root + L"\\victim", 1);
    AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
    SetText(record.chLnkDesctopIcon, p.root + L"\\victim");
    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), RefusedTarget);
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));

    // An entry whose shortcut lies outside the desktops (written by an older build, or by hand):
    // the uninstall leaves that folder's shortcuts alone.
    InstallWithFiles(p);
    outside.Add(p.root + L"\\victim\\Tool.lnk", "not a shortcut of ours");
    outside.Add(p.root + L"\\victim\\Kelvash Game.lnk", "not a shortcut of ours either");
    std::string applist(652, '\0');
    applist[0] = 'T', applist[2] = 'o', applist[4] = 'o', applist[6] = 'l';
    applist[130] = 'x', applist[132] = '.', applist[134] = 'e', applist[136] = 'x',
    applist[138] = 'e';
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\applist.dat", applist));
    ASSERT_TRUE(SetMachineString(p.UninstallKey(0), L"UninstallString",
                                 L"\"" + p.folder + L"\\Launcher.exe\" /uninstall \"" + p.root +
                                     L"\\victim\\Kelvash Game.lnk\""));
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    outside.ExpectUntouched();
}

TEST(AssistantAttack, AnotherProductsEntryWithAUserWrittenListIsRefused)
{
    TestProduct other; // installed by its own launcher
    InstallWithFiles(other);
    Sentinels outside;
    outside.Add(other.folder + L"\\save.dat", "the other product's data");
    TestProduct p; // the attacker's own installation, whose list the user may write
    InstallWithFiles(p);
    AssistantCommandRecord record = p.Record(eLauncherCmd_Uninstall);
    SetText(record.chInstallFolder, other.folder);
    SetText(record.chFullName, other.fullName);
    SetText(record.chTemp, other.folder + L"\\client.exe");
    std::wstring otherKeyDacl = KeyDaclSddl(other.regPath);
    // Listed in another slot, in the slot of the other product's entry, or not listed at all (an
    // entry alone registers only a folder of its own product key).
    const wchar_t* lists[][2] = {{other.folder.c_str(), L""},
                                 {p.folder.c_str(), other.folder.c_str()},
                                 {p.folder.c_str(), L""}};
    for (const auto& list : lists) {
        ASSERT_TRUE(SetMachineString(p.regPath + L"\\Install", L"Directory1", list[0]));
        ASSERT_TRUE(SetMachineString(p.regPath + L"\\Install", L"Directory", list[1]));
        for (int command :
             {eLauncherCmd_Uninstall, eLauncherCmd_GetRights, eLauncherCmd_KillProcess}) {
            record.nCommand = command;
            EXPECT_EQ(RunAssistant(command, record, {}), RefusedTarget) << command;
            outside.ExpectUntouched();
            EXPECT_EQ(MachineString(other.UninstallKey(0), L"InstallLocation"), other.folder);
            EXPECT_EQ(KeyDaclSddl(other.regPath), otherKeyDacl);
        }
    }
}

// Under Wine the user is an administrator, so the vendor's key is one only SYSTEM may change.
TEST(AssistantAttack, AnotherVendorsSystemOnlyKeyKeepsItsRights)
{
    TestProduct p;
    std::wstring vendorKey = L"SOFTWARE\\KelvashTestVendor\\" + p.id;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, vendorKey.c_str(), &key), ERROR_SUCCESS);
    PSECURITY_DESCRIPTOR adminOnly = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;OICI;KA;;;SY)", SDDL_REVISION_1, &adminOnly, nullptr));
    ASSERT_EQ(RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, adminOnly), ERROR_SUCCESS);
    LocalFree(adminOnly);
    RegCloseKey(key);
    std::wstring before = KeyDaclSddl(vendorKey);
    ASSERT_FALSE(before.empty());

    AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
    SetText(record.chRegPath, vendorKey);
    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), RefusedTarget);
    EXPECT_EQ(KeyDaclSddl(vendorKey), before);
    EXPECT_FALSE(MachineKeyExists(vendorKey + L"\\Install"));
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    DeleteMachineTree(L"SOFTWARE\\KelvashTestVendor\\" + p.id);
}

namespace {

// A shortcut of another program, at path, pointing at target.
void MakeForeignShortcut(const std::wstring& path, const std::wstring& target)
{
    SHCreateDirectoryExW(nullptr, path.substr(0, path.rfind(L'\\')).c_str(), nullptr);
    CoInitialize(nullptr);
    IShellLinkW* link = CreateShellLink();
    ASSERT_NE(link, nullptr);
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->SetPath(target.c_str())));
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    EXPECT_TRUE(SUCCEEDED(file->Save(path.c_str(), TRUE))) << Narrow(path);
    file->Release();
    link->Release();
    CoUninitialize();
}

} // namespace

// Another product's uninstall entry of the same name: its values stay as they are.
TEST(AssistantAttack, AnotherProductsUninstallEntryIsNotReplaced)
{
    struct Row {
        const char* what;
        const wchar_t* productKey;
    };
    for (const Row& row :
         {Row{"older entry", nullptr}, Row{"entry of another key", L"SOFTWARE\\Other"}}) {
        SCOPED_TRACE(row.what);
        TestProduct p;
        std::wstring key = p.UninstallKey(0);
        ASSERT_TRUE(SetMachineString(key, L"DisplayName", L"Other Product"));
        ASSERT_TRUE(SetMachineString(key, L"UninstallString", L"C:\\Other\\remove.exe"));
        ASSERT_TRUE(SetMachineString(key, L"InstallLocation", L"C:\\Other"));
        if (row.productKey)
            ASSERT_TRUE(SetMachineString(key, L"ProductKey", row.productKey));
        EXPECT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()),
                  RefusedTarget);
        EXPECT_EQ(MachineString(key, L"UninstallString"), L"C:\\Other\\remove.exe");
        EXPECT_EQ(MachineString(key, L"InstallLocation"), L"C:\\Other");
        EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Tool.lnk"));
    }
}

// A Programs folder of the same name that holds another program's shortcut is not this
// product's: the install is refused and the shortcut is left as it was.
TEST(AssistantAttack, AnotherProductsProgramsFolderIsRefused)
{
    TestProduct p;
    Sentinels outside;
    outside.AddFolder(p.root + L"\\other", 0);
    std::wstring foreign = p.ProgramsFolder() + L"\\Tool.lnk";
    MakeForeignShortcut(foreign, p.root + L"\\other\\tool.exe");
    std::string before = ReadFileBytes(foreign);
    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()),
              RefusedTarget);
    EXPECT_EQ(ReadFileBytes(foreign), before);
    EXPECT_FALSE(PathExists(p.ProgramsFolder() + L"\\Kelvash Game.lnk"));
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
}

// Shortcuts of other programs with this installation's names, in the start menu, the Programs
// folder and on the desktop: an icon update does not replace them and an uninstall does not
// delete them; the installation's own shortcuts go.
TEST(AssistantAttack, OtherProgramsShortcutsOfTheSameNameAreNeitherReplacedNorDeleted)
{
    TestProduct p;
    AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
    record.bIconStartMenu = 1;
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), 0);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\Launcher.exe", "MZ launcher"));
    std::wstring victim = p.root + L"\\victim\\program.exe";
    std::wstring startMenu = SpecialFolderPath(CSIDL_COMMON_STARTMENU) + L"\\Tool.lnk";
    std::wstring programs = p.ProgramsFolder() + L"\\Tool.lnk";
    std::wstring desktop = SpecialFolderPath(CSIDL_DESKTOPDIRECTORY) + L"\\Tool.lnk";
    std::wstring ownDesktop = SpecialFolderPath(CSIDL_DESKTOPDIRECTORY) + L"\\Kelvash Game.lnk";
    ASSERT_TRUE(DeleteFileW(startMenu.c_str()));
    for (const std::wstring& path : {startMenu, programs, desktop})
        MakeForeignShortcut(path, victim);
    MakeForeignShortcut(ownDesktop, p.folder + L"\\Launcher.exe");
    std::map<std::wstring, std::string> before;
    for (const std::wstring& path : {startMenu, programs, desktop})
        before[path] = ReadFileBytes(path);

    record.nCommand = eLauncherCmd_IconUpdate;
    EXPECT_EQ(RunAssistant(eLauncherCmd_IconUpdate, record, p.Icons()), 0);
    for (const auto& file : before)
        EXPECT_EQ(ReadFileBytes(file.first), file.second) << "replaced: " << Narrow(file.first);

    std::string applist(652, '\0');
    applist[0] = 'T', applist[2] = 'o', applist[4] = 'o', applist[6] = 'l';
    applist[130] = 'b', applist[132] = '\\', applist[134] = 't', applist[136] = '.',
    applist[138] = 'e';
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\applist.dat", applist));
    record.nCommand = eLauncherCmd_Uninstall;
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, record, {}), 0);
    for (const auto& file : before)
        EXPECT_EQ(ReadFileBytes(file.first), file.second) << "deleted: " << Narrow(file.first);
    EXPECT_FALSE(PathExists(ownDesktop)) << "the installation's own desktop shortcut goes";
    for (const std::wstring& path : {startMenu, desktop})
        DeleteFileW(path.c_str());
}

// The desktop named in the uninstall entry is replaced by a link to another folder after the
// check: the shortcut of that name there is not deleted, although it points into the
// installation.
TEST(AssistantSwap, DesktopSwappedForALinkKeepsTheShortcutsWhereItLeads)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    InstallWithFiles(p);
    std::wstring desktop = SpecialFolderPath(CSIDL_DESKTOPDIRECTORY);
    std::wstring victim = p.root + L"\\victimdesk";
    SHCreateDirectoryExW(nullptr, victim.c_str(), nullptr);
    MakeForeignShortcut(victim + L"\\Kelvash Game.lnk", p.folder + L"\\Launcher.exe");
    std::string before = ReadFileBytes(victim + L"\\Kelvash Game.lnk");
    WritePlan({{L"after-check", L"\\Game", L"swap", desktop, victim}});
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    EXPECT_EQ(ReadFileBytes(victim + L"\\Kelvash Game.lnk"), before);
}

// Another product's Programs folder for all users: its shortcut and its folder icon stay as
// they are, whichever command names it (an install that writes no menu shortcut and a later
// icon update, or a rename to that product's name), and also when it holds nothing but its
// "Desktop.ini".
TEST(AssistantAttack, AnotherProductsProgramsFolderIsNeverWritten)
{
    struct Row {
        const char* what;
        bool onlyFolderIcon; // the folder holds its "Desktop.ini" alone
        int32_t command; // after an install of the foreign name without menu shortcuts
    };
    const Row rows[] = {
        {"icon update", false, eLauncherCmd_IconUpdate},
        {"icon update, folder icon only", true, eLauncherCmd_IconUpdate},
        {"rename", false, eLauncherCmd_SetLongName},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TestProduct p;
        std::wstring otherName = L"KelvashTest Other " + p.id;
        std::wstring otherFolder = SpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"\\" + otherName;
        Sentinels outside;
        outside.AddFolder(p.root + L"\\other", 0);
        SHCreateDirectoryExW(nullptr, otherFolder.c_str(), nullptr);
        if (!row.onlyFolderIcon)
            MakeForeignShortcut(otherFolder + L"\\Other Tool.lnk", p.root + L"\\other\\tool.exe");
        outside.Add(otherFolder + L"\\desktop.ini",
                    "[.ShellClassInfo]\r\nIconResource=C:\\Other\\other.exe,0\r\n");
        std::string shortcut = ReadFileBytes(otherFolder + L"\\Other Tool.lnk");

        AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
        if (row.command == eLauncherCmd_SetLongName) {
            ASSERT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), 0);
            ASSERT_TRUE(WriteTextFile(p.folder + L"\\Launcher.exe", "MZ launcher"));
            record.nCommand = eLauncherCmd_SetLongName;
            SetText(record.chTemp, L"\"" + p.root + L"\\Renamed\" \"KT\" \"" + p.fullName +
                                       L"\" \"" + p.regPath + L"\" \"" + p.iconName + L"\" 0");
        } else {
            SetText(record.chFullName, otherName);
            record.bIconPrograms = 0;
            ASSERT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), 0);
            record.nCommand = row.command;
            record.bIconPrograms = 1;
        }
        SetText(record.chFullName, otherName);
        EXPECT_EQ(RunAssistant(row.command, record, p.Icons()), 0);
        outside.ExpectUntouched();
        EXPECT_EQ(ReadFileBytes(otherFolder + L"\\Other Tool.lnk"), shortcut);
        EXPECT_FALSE(PathExists(otherFolder + L"\\Tool.lnk"));
        EXPECT_FALSE(PathExists(otherFolder + L"\\Kelvash Game.lnk"));
        for (int slot = 0; slot < 2; ++slot)
            DeleteMachineTree(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                              otherName + L" " + std::to_wstring(slot));
        SetFileAttributesW((otherFolder + L"\\desktop.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveTree(otherFolder);
    }
}

// An install refused after it made the installation folder takes back the folders it made,
// and nothing else: the existing folder above them keeps what it holds.
TEST(AssistantAttack, RefusedInstallRemovesOnlyTheFoldersItMade)
{
    const char* refusals[] = {"another product's uninstall entry",
                              "another product's Programs folder"};
    for (const char* refusal : refusals) {
        SCOPED_TRACE(refusal);
        TestProduct p;
        Sentinels outside;
        outside.AddFolder(p.root + L"\\Kept", 1);
        std::wstring key = p.UninstallKey(0);
        if (refusal == refusals[0]) {
            ASSERT_TRUE(SetMachineString(key, L"DisplayName", L"Other Product"));
            ASSERT_TRUE(SetMachineString(key, L"InstallLocation", L"C:\\Other"));
            ASSERT_TRUE(SetMachineString(key, L"ProductKey", L"SOFTWARE\\Other"));
        } else {
            MakeForeignShortcut(p.ProgramsFolder() + L"\\Tool.lnk", p.root + L"\\other\\tool.exe");
        }
        AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
        SetText(record.chInstallFolder, p.root + L"\\Kept\\New\\Game");
        EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), RefusedTarget);
        EXPECT_FALSE(PathExists(p.root + L"\\Kept\\New")) << "the folders made are gone";
        EXPECT_TRUE(PathExists(p.root + L"\\Kept"));
        outside.ExpectUntouched();
    }
}

namespace {

// Asks the outside attacker to carry out the plan's steps of `moment` now, as the assistant's
// own pauses do, and waits until it has.
bool AttackNow(const wchar_t* moment)
{
    std::wstring name = PauseFolder() + L"\\" + UniqueName(L"test");
    if (!WriteTextFile(name + L".part", Narrow(std::wstring(moment) + L"\n" + name)) ||
        !MoveFileExW((name + L".part").c_str(), (name + L".reached").c_str(), 0))
        return false;
    for (int waited = 0; waited < 20000; waited += 50) {
        if (PathExists(name + L".go"))
            return true;
        Sleep(50);
    }
    return false;
}

} // namespace

namespace {

AssistantCommandRecord RecordFor(const TestProduct& attacker, const TestProduct& target,
                                 int command)
{
    AssistantCommandRecord record = attacker.Record(command);
    SetText(record.chInstallFolder, target.folder);
    SetText(record.chFullName, target.fullName);
    SetText(record.chLauncherName, target.launcherName);
    SetText(record.chTemp, target.folder + L"\\client.exe");
    return record;
}

} // namespace

// While the assistant waits for its command, the user swaps its folder for a link to a folder
// with another update package: the package the assistant was started beside is the only one
// it takes, and nothing of the other folder is run or deleted.
TEST(AssistantSwap, AssistantFolderSwappedBeforeTheUpdateRunsNoOtherPackage)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    std::wstring installer = p.root + L"\\installer\\installer.exe";
    SHCreateDirectoryExW(nullptr, (p.root + L"\\installer").c_str(), nullptr);
    ASSERT_TRUE(
        CopyFileW(UnixToWinePath(UPDATE_INSTALLER_STANDIN).c_str(), installer.c_str(), FALSE));
    Sentinels outside;
    outside.AddFolder(p.root + L"\\victim", 1);
    outside.Add(p.root + L"\\victim\\KB2999226.msu", "exit=7");

    CLauncherHarness harness;
    harness.PrepareAssistant();
    ASSERT_TRUE(WriteTextFile(harness.RunFolder() + L"\\KB2999226.msu", "exit=0"));
    WritePlan({{L"test", L"*", L"swap", harness.RunFolder(), p.root + L"\\victim"}});
    SetEnvironmentVariableW(L"KELVASH_TEST_UPDATE_INSTALLER", installer.c_str());
    ASSERT_TRUE(harness.CreatePipe());
    ASSERT_TRUE(harness.StartWithWindow(harness.Window()));
    SetEnvironmentVariableW(L"KELVASH_TEST_UPDATE_INSTALLER", nullptr);
    HarnessMessage init;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashInitResult, 30000, init));
    ASSERT_TRUE(AttackNow(L"test"));
    int32_t command = eLauncherCmd_InstallKB;
    ASSERT_TRUE(harness.Write(&command, sizeof command));
    HarnessMessage result = {};
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashWorkResult, 60000, result));
    harness.WaitForExit(30000);
    EXPECT_EQ(result.lParam, CntRunKB);
    outside.ExpectUntouched();
    std::string ran = ReadFileBytes(p.root + L"\\installer\\update_installer_standin.log");
    EXPECT_EQ(ran, "<missing>") << "the installer ran: " << ran;
}

// A refused install takes back the folder it made: the user swaps that folder for a link to an
// empty folder of someone else's just before, and the other folder stays.
TEST(AssistantSwap, FolderSwappedBeforeARefusedInstallTakesItBackStays)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct p;
    SHCreateDirectoryExW(nullptr, (p.root + L"\\Kept").c_str(), nullptr);
    SHCreateDirectoryExW(nullptr, (p.root + L"\\victim").c_str(), nullptr);
    std::wstring key = p.UninstallKey(0);
    ASSERT_TRUE(SetMachineString(key, L"DisplayName", L"Other Product"));
    ASSERT_TRUE(SetMachineString(key, L"InstallLocation", L"C:\\Other"));
    ASSERT_TRUE(SetMachineString(key, L"ProductKey", L"SOFTWARE\\Other"));
    std::wstring folder = p.root + L"\\Kept\\New\\Game";
    WritePlan({{L"undo", L"\\New\\Game", L"swap", folder, p.root + L"\\victim"}});
    AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
    SetText(record.chInstallFolder, folder);
    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), RefusedTarget);
    EXPECT_TRUE(PathExists(p.root + L"\\victim")) << "the other folder was removed";
    EXPECT_TRUE(PathExists(p.root + L"\\Kept\\New\\Game.moved")) << "the attack did not happen";
}

// Uninstall entries written before entries named their product key, and a list the user writes
// (under their own product key) that names their folders: such an entry counts only in the form
// the installer writes and with a launcher in its folder that carries the product key. Another
// vendor's folder and another product's installation are left alone; the user's own older
// installation still works, and its entry gets its product key and final path.
TEST(AssistantAttack, OlderEntriesCountOnlyWithALauncherOfTheProductKey)
{
    const int commands[] = {eLauncherCmd_GetRights, eLauncherCmd_Uninstall};
    {
        SCOPED_TRACE("another vendor's entry");
        TestProduct p;
        TestProduct vendor;
        vendor.folder = vendor.root + L"\\VendorTool";
        vendor.fullName = L"KelvashTest Vendor " + vendor.id;
        vendor.launcherName = L"tool.exe";
        Sentinels outside;
        outside.AddFolder(vendor.folder, 2);
        outside.Add(vendor.folder + L"\\tool.exe", "MZ another vendor's program");
        ASSERT_TRUE(SetMachineString(vendor.UninstallKey(1), L"DisplayName", L"Vendor Tool"));
        ASSERT_TRUE(SetMachineString(vendor.UninstallKey(1), L"InstallLocation", vendor.folder));
        ASSERT_TRUE(SetMachineString(p.regPath + L"\\Install", L"Directory1", vendor.folder));
        for (int command : commands) {
            EXPECT_EQ(RunAssistant(command, RecordFor(p, vendor, command), {}), RefusedTarget)
                << command;
            outside.ExpectUntouched();
            EXPECT_EQ(MachineString(vendor.UninstallKey(1), L"InstallLocation"), vendor.folder);
            EXPECT_FALSE(MachineString(vendor.UninstallKey(1), L"ProductKey").size());
        }
    }
    {
        SCOPED_TRACE("an older entry of another product of this program");
        TestProduct other;
        InstallWithFiles(other);
        ASSERT_TRUE(WriteLauncherImage(other.folder + L"\\Launcher.exe", other.regPath));
        ASSERT_TRUE(MakeOlderEntry(other.UninstallKey(0)));
        Sentinels outside;
        outside.Add(other.folder + L"\\save.dat", "the other product's data");
        TestProduct p;
        ASSERT_TRUE(SetMachineString(p.regPath + L"\\Install", L"Directory", other.folder));
        std::wstring otherKeyDacl = KeyDaclSddl(other.regPath);
        for (int command : commands) {
            EXPECT_EQ(RunAssistant(command, RecordFor(p, other, command), {}), RefusedTarget)
                << command;
            outside.ExpectUntouched();
            EXPECT_TRUE(PathExists(other.folder + L"\\Launcher.exe"));
            EXPECT_EQ(MachineString(other.UninstallKey(0), L"InstallLocation"), other.folder);
            EXPECT_FALSE(MachineString(other.UninstallKey(0), L"ProductKey").size());
            EXPECT_EQ(KeyDaclSddl(other.regPath), otherKeyDacl);
        }
    }
    {
        SCOPED_TRACE("the user's own older entry");
        TestProduct p;
        InstallWithFiles(p);
        ASSERT_TRUE(WriteLauncherImage(p.folder + L"\\Launcher.exe", p.regPath));
        ASSERT_TRUE(MakeOlderEntry(p.UninstallKey(0)));
        EXPECT_EQ(RunAssistant(eLauncherCmd_GetRights, p.Record(eLauncherCmd_GetRights), {}), 0);
        EXPECT_EQ(MachineString(p.UninstallKey(0), L"ProductKey"), p.regPath);
        EXPECT_EQ(lstrcmpiW(MachineString(p.UninstallKey(0), L"InstallFinalPath").c_str(),
                            p.folder.c_str()),
                  0);
        EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
        EXPECT_FALSE(PathExists(p.folder + L"\\client.dat"));
        EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
    }
}

// The launcher as the build makes it (the sample theme) names its product key as the assistant
// reads it from the program file.
TEST(AssistantRegistration, TheBuiltLauncherNamesItsProductKey)
{
    std::string image = ReadFileBytes(UnixToWinePath(LAUNCHER_EXE));
    ASSERT_GT(image.size(), 4096u);
    EXPECT_EQ(LauncherImageRegPaths(image),
              std::vector<std::string>{"Software\\Kelvash Games\\Kelvash Launcher"});
}

namespace {

// The user's product key: the user may replace its keys with registry links.
struct LinkedList {
    std::wstring link;
    std::wstring target;
    ~LinkedList()
    {
        DeleteLinkKey(link);
        DeleteMachineTree(target);
    }
};

} // namespace

// The install-folder list is replaced by a registry link to another key that names the folder:
// the list is neither read nor written through it. The install reports the list failure, the
// other key keeps its values, and the installation (registered by its entry) still uninstalls.
TEST(AssistantAttack, InstallFolderListThroughARegistryLinkIsNotUsed)
{
    TestProduct p;
    LinkedList list = {p.regPath + L"\\Install", L"SOFTWARE\\KelvashTestVictim\\" + p.id};
    ASSERT_TRUE(SetMachineString(list.target, L"Directory", p.folder));
    ASSERT_TRUE(SetMachineString(list.target, L"Directory1", L"C:\\Elsewhere"));
    ASSERT_TRUE(MakeLinkKey(list.link, list.target));
    if (MachineString(list.link, L"Directory") != p.folder)
        GTEST_SKIP() << "Wine did not follow the registry link; this case shows nothing";

    EXPECT_EQ(RunAssistant(eLauncherCmd_Install, p.Record(eLauncherCmd_Install), p.Icons()),
              CntPutInstDirToReg);
    EXPECT_EQ(MachineString(list.target, L"Directory"), p.folder);
    EXPECT_EQ(MachineString(list.target, L"Directory1"), L"C:\\Elsewhere");
    EXPECT_EQ(MachineString(list.target, L"Directory2"), L"");
    EXPECT_EQ(MachineString(p.UninstallKey(0), L"InstallLocation"), p.folder);
    ASSERT_TRUE(WriteTextFile(p.folder + L"\\Launcher.exe", "MZ launcher"));
    EXPECT_EQ(RunAssistant(eLauncherCmd_Uninstall, p.Record(eLauncherCmd_Uninstall), {}), 0);
    EXPECT_FALSE(MachineKeyExists(p.UninstallKey(0)));
}

// A new product key right in SOFTWARE (a name another vendor may use later): the user gets full
// control of the key itself and its list, but a key an administrator's installer makes below it
// later does not inherit the user's control. Wine gives a new key no inherited entries at all,
// so there the product key's own entries (the user's not inheritable) are what shows it.
TEST(AssistantAttack, NewProductKeyRightInSoftwareHandsNoRightsDownToLaterKeys)
{
    TestProduct p;
    std::wstring productKey = L"SOFTWARE\\KelvashTestNew" + p.id;
    AssistantCommandRecord record = p.Record(eLauncherCmd_Install);
    SetText(record.chRegPath, productKey);
    ASSERT_EQ(RunAssistant(eLauncherCmd_Install, record, p.Icons()), 0);
    std::wstring user = CurrentUserSidString();
    std::wstring ownEntry = L"(A;;GA;;;" + user + L")";
    EXPECT_NE(KeyDaclSddl(productKey).find(ownEntry), std::wstring::npos)
        << Narrow(KeyDaclSddl(productKey));
    EXPECT_NE(KeyDaclSddl(productKey + L"\\Install").find(ownEntry), std::wstring::npos);

    std::wstring later = productKey + L"\\LaterInstaller";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, later.c_str(), &key), ERROR_SUCCESS);
    RegCloseKey(key);
    std::wstring laterDacl = KeyDaclSddl(later);
    EXPECT_EQ(laterDacl.find(user), std::wstring::npos) << Narrow(laterDacl);
    DeleteMachineTree(productKey);
}

// Another product's older installation lies in a folder whose parent the user may rename: the
// user puts a link there to a folder of their own holding a launcher that carries their product
// key, and has their list name the older installation's folder. The launcher is read only in
// the folder where the entry says it is, so the link leads nowhere.
TEST(AssistantSwap, OlderEntryBehindALinkIsNotRecognised)
{
    REQUIRE_OUTSIDE_ATTACKER();
    TestProduct other;
    other.folder = other.root + L"\\RG\\Game";
    InstallWithFiles(other);
    ASSERT_TRUE(WriteLauncherImage(other.folder + L"\\Launcher.exe", other.regPath));
    ASSERT_TRUE(MakeOlderEntry(other.UninstallKey(0)));
    TestProduct p;
    SHCreateDirectoryExW(nullptr, (other.root + L"\\RV\\Game").c_str(), nullptr);
    ASSERT_TRUE(WriteLauncherImage(other.root + L"\\RV\\Game\\Launcher.exe", p.regPath));
    ASSERT_TRUE(SetMachineString(p.regPath + L"\\Install", L"Directory", other.folder));
    Sentinels outside;
    outside.Add(other.folder + L"\\save.dat", "the other product's data");
    outside.Add(other.root + L"\\RV\\Game\\mine.dat", "the user's own file");
    // Another installation's command gives the attacker the moment to put the link in place.
    TestProduct bystander;
    bystander.folder = bystander.root + L"\\Other";
    InstallWithFiles(bystander);
    WritePlan({{L"after-check", L"\\Other", L"swap", other.root + L"\\RG", other.root + L"\\RV"}});
    ASSERT_EQ(RunAssistant(eLauncherCmd_GetRights, bystander.Record(eLauncherCmd_GetRights), {}),
              0);
    ASSERT_TRUE(PathExists(other.root + L"\\RG.moved")) << "the link is in place";

    for (int command : {eLauncherCmd_GetRights, eLauncherCmd_Uninstall}) {
        EXPECT_EQ(RunAssistant(command, RecordFor(p, other, command), {}), RefusedTarget)
            << command;
        EXPECT_TRUE(PathExists(other.root + L"\\RG.moved\\Game\\save.dat"));
        EXPECT_TRUE(PathExists(other.root + L"\\RV\\Game\\mine.dat"));
        EXPECT_EQ(MachineString(other.UninstallKey(0), L"ProductKey"), L"");
        EXPECT_TRUE(MachineKeyExists(other.UninstallKey(0)));
    }
}
