/*
 * Prepares and starts the renaming of an older installation: it picks the migration entry that
 * matches the program's folder, moves that entry's preferences to the new short name, and starts a
 * copy of the program with the renaming command line. A guest.dat beside the program limits this
 * to moving preferences. Resource extraction stands apart from that path and writes a single
 * archive entry to disk.
 */
#include <windows.h>

#include <vector>

#include "foundation/install_dirs_win.h"
#include "update/actions/actions_applier_win.h"
#include "update/actions/command_line.h"
#include "update/actions/confined_path.h"
#include "update/actions/confined_path_win.h"
#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"

#include "update/archive/rar_reader.h"
#include "update/archive/simple_mem_read_stream.h"

bool ExtractResourceFile(const std::string& entry, const std::wstring& target, const wchar_t* type,
                         int id)
{
    // CREATE_ALWAYS empties an existing target at once, so its old content is gone even when the
    // entry is not found later.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const void* data = nullptr;
    DWORD size = 0;
    HMODULE self = GetModuleHandleW(nullptr);
    if (HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(id), type)) {
        if (HGLOBAL loaded = LoadResource(self, found)) {
            data = LockResource(loaded);
            size = data ? SizeofResource(self, found) : 0;
        }
    }
    // When the resource is missing, the reader gets a valid address with a length of zero instead
    // of a null pointer.
    static const uint8_t kNothing = 0;
    RarReader reader;
    bool ok =
        reader.Open(std::make_unique<CSimpleMemReadStream>(data ? data : &kNothing, int32_t(size)));
    CBuffer* bytes = ok ? reader.FindFile(entry) : nullptr;
    ok = bytes != nullptr;
    if (ok && bytes->Size()) {
        DWORD wrote = 0;
        ok = WriteFile(file, bytes->Data(), bytes->Size(), &wrote, nullptr) &&
             wrote == bytes->Size();
    }
    if (!ok) {
        // Cuts the file back to zero bytes, so a failed write leaves an empty file and not a
        // partial one.
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        SetEndOfFile(file);
    }
    CloseHandle(file);
    return ok;
}

bool IsInInstallList(const std::string& regPath, const std::wstring& folder)
{
    CInstallDirs dirs;
    // An entry without a registry path does not match here; only a caller's isRegistered function
    // can accept one.
    return !regPath.empty() && dirs.Open(Utf8ToWide(regPath)) && dirs.Find(folder) >= 0;
}

void CopyPrefsFile(const std::string& shortName, const MigrationEntry& migration)
{
    const std::wstring folder = GetDirectoryPart(GetModuleFilePath());
    const std::wstring oldShort = Utf8ToWide(migration.shortName);
    const std::wstring newShort = Utf8ToWide(shortName);
    // Both names become folder names below the program's folder, so one that is not a single path
    // component ends the copy before a path is built from it.
    if (!IsSinglePathComponent(Utf16(oldShort)) || !IsSinglePathComponent(Utf16(newShort)))
        return;
    const std::wstring source = folder + L"\\" + oldShort + L"\\preferences\\prefs.cs";
    if (!FileExists(source))
        return;
    std::wstring targetFolder = folder + L"\\" + newShort + L"\\preferences";
    if (!CreateDirectoryPath(targetFolder))
        return;
    const std::wstring target = targetFolder + L"\\prefs.cs";
    // CopyFileW is told to fail if the target exists, so the target has to go first. The source is
    // deleted only after a successful copy, so a failed copy does not lose it.
    DeleteFileForce(target);
    if (CopyFileW(source.c_str(), target.c_str(), TRUE))
        DeleteFileForce(source);
}

bool StartSetLongName(const std::string& shortName, const std::string& fullName,
                      const std::vector<MigrationEntry>& migrations,
                      const InstallRegisteredFn& isRegistered, const ProcessStarter& start)
{
    const std::wstring folder = GetDirectoryPart(GetModuleFilePath());
    if (FileExists(folder + L"\\guest.dat")) {
        // All entries are tried here, so when several have preferences the last one copied stays.
        // The false result means that no process was started.
        for (const MigrationEntry& m : migrations)
            CopyPrefsFile(shortName, m);
        return false;
    }
    const MigrationEntry* chosen = nullptr;
    for (const MigrationEntry& m : migrations) {
        // The first match in list order wins; the install list is consulted only when the caller
        // passed no function.
        if (isRegistered ? isRegistered(m.regPath, folder) : IsInInstallList(m.regPath, folder)) {
            chosen = &m;
            break;
        }
    }
    if (!chosen)
        return false;
    CopyPrefsFile(shortName, *chosen);
    const std::wstring copy = MakeRenamingCopy();
    if (copy.empty())
        return false;
    const size_t sep = folder.find_last_of(L'\\');
    if (sep == std::wstring::npos)
        return false;
    SetLongNameArguments args;
    args.folder = Utf16(folder);
    // Keeps the parent with its separator and replaces the last part: C:\Games\Old with the full
    // name New gives C:\Games\New.
    args.newFolder = Utf16(folder.substr(0, sep + 1) + Utf8ToWide(fullName));
    args.oldShortName = Utf16(Utf8ToWide(chosen->shortName));
    args.oldLongName = Utf16(Utf8ToWide(chosen->fullName));
    args.oldRegPath = Utf16(Utf8ToWide(chosen->regPath));
    args.oldIconName = Utf16(Utf8ToWide(chosen->iconName));
    // RecordActionId and IsActionApplicable both treat 0 as no id.
    args.id = 0;
    std::u16string commandLine;
    if (!BuildSetLongNameCommandLine(Utf16(copy), args, commandLine))
        return false;
    // The conditional yields a temporary ProcessStarter, and binding it to this reference keeps it
    // alive until the function returns.
    const ProcessStarter& starter = start ? start : ProcessStarter(StartDetachedProcess);
    return starter(copy, Wide(commandLine), GetTempDirectory());
}
