/*
 * Creates a throwaway product for the assistant tests, together with the records, launcher images
 * and registry states they need. One id yields the product's folder, registry path and names, so
 * products with different ids keep apart. RunAssistant sends a record and its icons through a new
 * harness, and the destructor removes the product's keys and folders. Two environment variables
 * change this for outside checks: one keeps the state and writes down its names, the other takes
 * up an earlier id.
 */
#include "assistant_fixture_win.h"

#include "tools/rar4_writer.h"

#include <sddl.h>
#include <shlobj.h>

void SetField(char16_t* field, size_t capacity, const std::wstring& text)
{
    for (size_t i = 0; i < capacity; ++i)
        field[i] = 0;
    // The text needs room for a terminator. A field of 4 takes "abc", while "abcd" leaves it all
    // zero instead of cut short.
    if (text.size() >= capacity)
        return;
    for (size_t i = 0; i < text.size(); ++i)
        field[i] = static_cast<char16_t>(text[i]);
}

TestProduct::TestProduct()
{
    id = UniqueName(L"p");
    // The outside checks hand back the product an earlier run kept.
    wchar_t reuse[64] = {};
    DWORD length = GetEnvironmentVariableW(L"KELVASH_REUSE_ID", reuse, 64);
    // When the buffer is too small the call returns the size it needs, so 64 or more means that
    // reuse holds no usable id. The unique id then stays.
    if (length > 0 && length < 64)
        id = reuse;
    // Everything below is built from id, so it must be final by now. Only root is created; the
    // Game folder is left to the test.
    root = L"C:\\KelvashTests\\" + id;
    folder = root + L"\\Game";
    regPath = L"SOFTWARE\\KelvashTest\\" + id;
    fullName = L"KelvashTest " + id;
    SHCreateDirectoryExW(nullptr, root.c_str(), nullptr);
}

TestProduct::~TestProduct()
{
    // The outside checks read what a run left behind; they name a file for the product's names.
    wchar_t keep[MAX_PATH] = {};
    if (GetEnvironmentVariableW(L"KELVASH_KEEP_STATE", keep, MAX_PATH) > 0) {
        // Writes five lines, the id first; that line is the value KELVASH_REUSE_ID takes to arrive
        // at the same paths again. The return leaves keys and folders in place.
        WriteTextFile(keep, Narrow(id + L"\n" + folder + L"\n" + regPath + L"\n" + fullName +
                                   L"\n" + ProgramsFolder() + L"\n"));
        return;
    }
    // The fixture does not know which slot a test was given, so it goes through the keys of slots
    // 0 to 9.
    for (int slot = 0; slot < 10; ++slot)
        DeleteMachineTree(UninstallKey(slot));
    DeleteMachineTree(regPath);
    RemoveTree(ProgramsFolder());
    // Takes the Game folder along, as it lies below root.
    RemoveTree(root);
}

std::wstring TestProduct::UninstallKey(int slot) const
{
    // With id "p1" and slot 2 the key name is "KelvashTest p1 2".
    return L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + fullName + L" " +
           std::to_wstring(slot);
}

std::wstring TestProduct::ProgramsFolder() const
{
    return SpecialFolderPath(CSIDL_COMMON_PROGRAMS) + L"\\" + fullName;
}

AssistantCommandRecord TestProduct::Record(int32_t command) const
{
    // Starts from zeros, so fields that are not set below are sent empty.
    AssistantCommandRecord record{};
    record.nCommand = command;
    SetText(record.chInstallFolder, folder);
    SetText(record.chUserName, CurrentUserSamName());
    SetText(record.chShortName, L"KT");
    SetText(record.chFullName, fullName);
    SetText(record.chIconName, iconName);
    SetText(record.chRegPath, regPath);
    SetText(record.chHelpLink, L"https://example.invalid/help");
    SetText(record.chUrlInfoAbout, L"https://example.invalid/about");
    SetText(record.chUrlUpdateInfo, L"https://example.invalid/update");
    SetText(record.chLnkDesctopIcon, SpecialFolderPath(CSIDL_DESKTOPDIRECTORY));
    SetText(record.chLauncherName, launcherName);
    SetText(record.chTemp, folder + L"\\client.exe");
    record.bIconPrograms = 1;
    record.bIconProgramsFolder = 1;
    record.bIconStartMenu = 0;
    record.nIconCount = static_cast<int32_t>(Icons().size());
    return record;
}

IconRecord MakeIcon(const std::wstring& name, const std::wstring& exec, bool add)
{
    IconRecord icon{};
    SetText(icon.Name, name);
    SetText(icon.Exec, exec);
    icon.Action = add ? 1 : 0;
    return icon;
}

std::vector<IconRecord> TestProduct::Icons() const
{
    // The second icon stands for the launcher itself and uses the same name and program as
    // chIconName and chLauncherName in Record.
    return {MakeIcon(L"Tool", L"bin\\tool.exe", true), MakeIcon(iconName, launcherName, true)};
}

int RunAssistant(int32_t command, const AssistantCommandRecord& record,
                 const std::vector<IconRecord>& icons, std::vector<int>* progress)
{
    CLauncherHarness harness;
    AssistantCommandRecord sent = record;
    // The count follows the list really passed, whatever the caller's record says; the change is
    // made in a copy.
    sent.nIconCount = static_cast<int32_t>(icons.size());
    int result = harness.RunCommand(command, &sent, icons);
    EXPECT_TRUE(harness.PeerEndedPipe()) << "the assistant leaves its pipe end open";
    if (progress)
        *progress = harness.Progress();
    return result;
}

std::wstring CurrentUserSidString()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return std::wstring();
    // The SID is stored behind the TOKEN_USER in the same buffer. A SID takes at most 68 bytes, so
    // 512 is ample.
    unsigned char buffer[512];
    DWORD size = 0;
    std::wstring result;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
        LPWSTR text = nullptr;
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
            result = text;
            // ConvertSidToStringSidW allocates the text, which must be freed with LocalFree once
            // it is copied.
            LocalFree(text);
        }
    }
    CloseHandle(token);
    return result;
}

bool WriteLauncherImage(const std::wstring& path, const std::wstring& regPath)
{
    if (!CopyFileW(UnixToWinePath(KELVASH_EXE).c_str(), path.c_str(), FALSE))
        return false;
    // regPath goes into the XML as it is, so it must not contain markup characters such as "&" or
    // "<".
    std::string config = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Launcher>\n<common>\n"
                         "<regPath>" +
                         Narrow(regPath) + "</regPath>\n</common>\n</Launcher>\n";
    Rar4StoreWriter writer;
    if (!writer.AddFile("config.xml", std::vector<uint8_t>(config.begin(), config.end())))
        return false;
    std::vector<uint8_t> archive = writer.Finish();
    // FALSE keeps the program's other resources; only the "ZIP" resource 130 is added or replaced.
    HANDLE update = BeginUpdateResourceW(path.c_str(), FALSE);
    if (!update)
        return false;
    bool updated = UpdateResourceW(update, L"ZIP", MAKEINTRESOURCEW(130),
                                   MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), archive.data(),
                                   static_cast<DWORD>(archive.size())) != FALSE;
    // The second argument means discard. A failed update is dropped and its handle still closed,
    // and the function returns false even if that closing succeeds.
    return EndUpdateResourceW(update, !updated) && updated;
}

bool MakeOlderEntry(const std::wstring& keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // The results are ignored because a value that is already absent is what an older entry looks
    // like. Only a key that cannot be opened gives false.
    RegDeleteValueW(key, L"ProductKey");
    RegDeleteValueW(key, L"InstallFinalPath");
    RegCloseKey(key);
    return true;
}
